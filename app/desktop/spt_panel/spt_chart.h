#pragma once
// What the SPT chart draws, gathered from a hole's records: the SPT readings in depth
// order, the groundwater depths and the depth scale, with the chart's geometry (depth
// and N to pixels, the marker of each reading, picking near a marker) and the number
// formats of the working.

#include "app/log/spt.h"
#include "core/src/json_fwd.h"

#include <QPointF>
#include <QRectF>
#include <optional>
#include <vector>

namespace drelk {

struct SptChart {
    std::vector<SptReading> readings; // shallowest first
    std::vector<double> waterDepths;
    double scale = 1.0;               // metres

    // Readings of "tests", water of "groundwater" (not "not_encountered"); the scale is
    // the largest of 1 m, the final depth and every reading's end depth.
    static SptChart gather(const kit::Json& records, double finalDepth);

    // 1 m up to a 12 m scale, 2 m up to 30 m, else 5 m.
    double step() const;
    // Left 64, top 22, right W − 14, bottom H − 10.
    static QRectF plot(double width, double height);
    double y(const QRectF& plot, double depth) const;
    // N above 50 sits on the right edge.
    static double x(const QRectF& plot, double n);
    // A refusal on the right edge, else at its N.
    QPointF marker(const QRectF& plot, const SptReading& reading) const;
    // The index of the reading whose marker is nearest the point and less than 18 px
    // away (the shallower of two as near), or none.
    std::optional<size_t> pick(const QRectF& plot, const QPointF& point) const;
};

// Whole values without decimals (60, 1), others with two decimals less one trailing zero
// (1.05, 1.2). A text is read as a number; one that does not read gives 0.
QString sptFactorText(const kit::Json& value);
// One decimal when N60 has a fraction (10.2), none when whole (12).
QString n60Text(double n60);

} // namespace drelk

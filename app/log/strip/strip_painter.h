#pragma once
// The strip log of one hole: header titles, depth ruler, hatched strata with class codes
// and descriptions, water marks, boring methods, samples, tests, comments, moisture and
// consistency, or for holes with rock records the core, defect, strength, weathering
// and spacing columns, and the foot with the final depth. Painted at `scale` pixels a
// metre into any width; the same geometry answers what lies under a pointer.
//
// One painter serves one build of a view and never changes; its column layout follows
// from whether the data has rock records.

#include "app/log/strip/strip_boundary.h"
#include "app/log/strip/strip_colours.h"
#include "app/log/strip/strip_data.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QPainter;
class QRectF;
class QPen;

namespace drelk {

class StripDrawing;
class StripGeometry;
class StripLayout;

class StripPainter {
public:
    // Throws std::invalid_argument when the scale is not above 0.
    StripPainter(StripData data, StripColours colours, double scale, std::optional<QString> selected = std::nullopt,
                 std::optional<double> marker = std::nullopt);

    const StripData& data() const { return data_; }
    const StripColours& colours() const { return colours_; }
    double scale() const { return scale_; }
    // Uuid of the record outlined as selected.
    const std::optional<QString>& selected() const { return selected_; }
    // A depth shown as a dashed line with its value (the drop depth of a dragged boundary).
    std::optional<double> marker() const { return marker_; }
    const StripLayout& layout() const { return *layout_; }

    // Paints into the rectangle of `size` at the origin. Texts take the family of the
    // painter's font (the view's theme font); their sizes are fixed by the strip.
    void paint(QPainter& painter, QSizeF size) const;
    // Other data or colours, another scale, selection or marker.
    bool shouldRepaint(const StripPainter& previous) const;
    // The height a view gives the painter: the shown depth × scale, header and foot.
    static double heightFor(const StripData& data, double scale);

    // --- what lies under a pointer, in the painter's own coordinates ---
    // The depth at y, clamped to the log.
    double depthAt(double y) const;
    // The column whose span holds x; none outside the width.
    std::optional<QString> columnAt(double x, double width) const;
    // The first interval of the column's table that holds the depth, else the nearest
    // record within 8 pixels (the earlier at equal distance; samples before tests).
    std::optional<StripRecordHit> hitRecord(QPointF point, double width) const;
    // The stratum whose interval holds the depth at y.
    std::optional<QString> hitStratum(QPointF point) const;
    // The base of an interval record within 5 pixels of the point, in the column's table,
    // with the limits a drag of it keeps to.
    std::optional<StripBoundary> boundaryAt(QPointF point, double width) const;

private:
    StripGeometry geometry(double width) const;
    void paintColumns(QPainter& p, StripDrawing& draw, const StripGeometry& g) const;
    void paintRuler(QPainter& p, StripDrawing& draw, const StripGeometry& g, QSizeF size) const;
    void paintStrata(QPainter& p, StripDrawing& draw, const StripGeometry& g) const;
    void paintSoilBands(QPainter& p, StripDrawing& draw, const StripGeometry& g) const;
    void paintMethodsAndWater(QPainter& p, StripDrawing& draw, const StripGeometry& g) const;
    void paintSamplesAndTests(QPainter& p, StripDrawing& draw, const StripGeometry& g) const;
    void paintRock(QPainter& p, StripDrawing& draw, const StripGeometry& g, const QPen& inkLine) const;
    // Calls `mark` with the outline box, in its table's column, of each record `chosen` takes.
    void eachInColumn(const StripGeometry& g, const std::function<bool(const kit::Json&)>& chosen,
                      const std::function<void(const QRectF&)>& mark) const;
    void paintSelection(QPainter& p, const StripGeometry& g) const;
    void paintReview(QPainter& p, StripDrawing& draw, const StripGeometry& g) const;
    void paintMarker(QPainter& p, StripDrawing& draw, const StripGeometry& g) const;
    void outline(QPainter& p, double left, double top, double right, double bottom) const;
    bool isSelected(const kit::Json& record) const;

    StripData data_;
    StripColours colours_;
    double scale_;
    std::optional<QString> selected_;
    std::optional<double> marker_;
    const StripLayout* layout_;
};

} // namespace drelk

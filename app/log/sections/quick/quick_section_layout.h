#pragma once
// The geometry of a quick section sheet, in points: the plotting rectangle above the
// band of legend, notes and title block, the chainage at its left edge and the RL at its
// top, the scale factors, whether the holes fit, and scales fitted to the sheet.

#include "app/log/sections/quick/quick_section_settings.h"
#include "app/log/sections/section_stick.h"

#include <QPointF>
#include <QRectF>
#include <vector>

namespace drelk {

class QuickSectionLayout {
public:
    static constexpr double pointsPerMm = 2.834645669291339;
    static constexpr double pointsPerMetre = 2834.645669291339;

    QuickSectionLayout(QuickSectionSettings settings, std::vector<SectionStick> sticks, int extraLegends);

    const QRectF& plot() const { return plot_; }
    double start() const { return start_; }
    double top() const { return top_; }
    double xFactor() const;
    double yFactor() const;
    double end() const;
    double bottom() const;
    QPointF point(double chainage, double rl) const;
    // Some stick's collar lies within 7 pt of a side, above the top, or its base below
    // the bottom.
    bool clips() const;
    // The map with scales that fit every stick and automatic start and top.
    kit::Json fitted() const;
    // The first of 1, 2, 2.5, 5 and 10 times a power of ten at or above x.
    static double nice(double x);
    // The height of the bottom band, millimetres.
    static double bandMm(int legendEntries);

private:
    QuickSectionSettings settings_;
    std::vector<SectionStick> sticks_;
    QRectF plot_;
    double start_ = 0;
    double top_ = 0;
};

} // namespace drelk

/*
 * Derives the plotting rectangle and its origin once, in the constructor; scale factors, far edges
 * and point positions are then worked out from these on demand. An explicit start or top in the
 * settings wins over the one taken from the holes. The fitting code uses the same paper margins as
 * the automatic origin, so the two must change together.
 */
#include "app/log/sections/quick/quick_section_layout.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace drelk {

using kit::Json;

double QuickSectionLayout::bandMm(int legendEntries)
{
    // Legend entries stand three to a row of 7.5 mm. Nine entries need 53.5 mm and get the minimum
    // of 58; ten start a fourth row and get 61.
    return std::max(58.0, 31 + 7.5 * std::ceil(legendEntries / 3.0));
}

QuickSectionLayout::QuickSectionLayout(QuickSectionSettings settings, std::vector<SectionStick> sticks, int extraLegends)
    : settings_(std::move(settings))
    , sticks_(std::move(sticks))
{
    // Strata without a pattern share one entry, as in the painter's legend; a different count here
    // would give the band the wrong height.
    QSet<QString> patterns;
    for (const SectionStick& stick : sticks_)
        for (const SectionStratum& stratum : stick.strata)
            patterns.insert(stratum.graphicPattern.value_or(QStringLiteral("unknown")));
    const int entries = static_cast<int>(patterns.size()) + extraLegends;
    const QSizeF page = settings_.page();
    plot_ = QRectF(QPointF(25 * pointsPerMm, 34 * pointsPerMm),
                   QPointF(page.width() - 19 * pointsPerMm, page.height() - bandMm(entries) * pointsPerMm));
    // These values stand for a sheet without holes; otherwise the first stick replaces them.
    double lowest = 0, highest = 10;
    if (!sticks_.empty()) {
        lowest = sticks_.front().chainage;
        highest = sticks_.front().collarRl;
        for (const SectionStick& stick : sticks_) {
            lowest = std::min(lowest, stick.chainage);
            highest = std::max(highest, stick.collarRl);
        }
    }
    // The automatic origin leaves 8 mm of paper left of the first hole and 7 mm above the highest
    // collar; at 1:500 the 8 mm are 4 m of chainage.
    start_ = settings_.start().value_or(lowest - settings_.horizontal() * 8 / 1000);
    top_ = settings_.top().value_or(highest + settings_.vertical() * 7 / 1000);
}

double QuickSectionLayout::xFactor() const { return pointsPerMetre / settings_.horizontal(); }
double QuickSectionLayout::yFactor() const { return pointsPerMetre / settings_.vertical(); }
double QuickSectionLayout::end() const { return start_ + plot_.width() / xFactor(); }
double QuickSectionLayout::bottom() const { return top_ - plot_.height() / yFactor(); }

QPointF QuickSectionLayout::point(double chainage, double rl) const
{
    // RL grows upwards and the page's y downwards, hence the swapped difference.
    return {plot_.left() + (chainage - start_) * xFactor(), plot_.top() + (top_ - rl) * yFactor()};
}

bool QuickSectionLayout::clips() const
{
    return std::any_of(sticks_.begin(), sticks_.end(), [&](const SectionStick& stick) {
        const QPointF collar = point(stick.chainage, stick.collarRl);
        return collar.x() < plot_.left() + 7 || collar.x() > plot_.right() - 7 || stick.collarRl > top_
               || stick.baseRl < bottom();
    });
}

Json QuickSectionLayout::fitted() const
{
    if (sticks_.empty())
        return settings_.map();
    double left = sticks_.front().chainage, right = left;
    double high = sticks_.front().collarRl, low = sticks_.front().baseRl;
    for (const SectionStick& stick : sticks_) {
        left = std::min(left, stick.chainage);
        right = std::max(right, stick.chainage);
        high = std::max(high, stick.collarRl);
        low = std::min(low, stick.baseRl);
    }
    const double widthMm = plot_.width() / pointsPerMm, heightMm = plot_.height() / pointsPerMm;
    Json map = settings_.map();
    // The 16 and 14 mm are the automatic margins counted on both sides. A span of 400 m on a plot
    // 376 mm wide gives 1111 and so 1:2000. A single hole spans no chainage, and the floor of 1
    // keeps the logarithm in nice finite.
    map["horizontal_scale"] = nice(std::max(1.0, (right - left) * 1000 / (widthMm - 16)));
    map["vertical_scale"] = nice(std::max(1.0, (high - low) * 1000 / (heightMm - 14)));
    // Clearing both lets the layout place the origin anew for the fitted scales.
    map["start"] = nullptr;
    map["top"] = nullptr;
    return map;
}

double QuickSectionLayout::nice(double x)
{
    const double p = std::pow(10.0, std::floor(std::log(x) / 2.302585092994046));
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * p >= x)
            return m * p;
    // Reached for x above 5p, as 700 with p = 100 gives 1000. It also catches a power of ten whose
    // logarithm rounds to just below a whole number: p is then ten times too small and 10p is x
    // again.
    return 10 * p;
}

} // namespace drelk

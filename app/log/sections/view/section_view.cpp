/*
 * Maps section points to canvas pixels and back, and derives the views that fitting, zooming,
 * panning and a new exaggeration lead to. RL grows upwards but screen y downwards, so the vertical
 * term changes sign in both transforms. They undo each other, which needs a scale and exaggeration
 * other than zero.
 */
#include "app/log/sections/view/section_view.h"

#include "app/log/sections/section_stick.h"

#include <algorithm>

namespace drelk {

QPointF SectionView::toScreen(QPointF point, QSizeF size) const
{
    // With centre (0, 100), scale 4, exaggeration 5 and a canvas of 800 by 600, the point (10,
    // 102) lands at (440, 260).
    return {(point.x() - centre.x()) * scale + size.width() / 2,
            (centre.y() - point.y()) * scale * exaggeration + size.height() / 2};
}

QPointF SectionView::toSection(QPointF screen, QSizeF size) const
{
    return {centre.x() + (screen.x() - size.width() / 2) / scale,
            centre.y() - (screen.y() - size.height() / 2) / (scale * exaggeration)};
}

SectionView SectionView::fit(const std::vector<SectionStick>& sticks, QSizeF size, double exaggeration)
{
    if (sticks.empty() || size.width() <= 0 || size.height() <= 0)
        return {.centre = {0, 0}, .scale = 4, .exaggeration = exaggeration};
    const bool anyLevel = std::any_of(sticks.begin(), sticks.end(), [](const SectionStick& s) { return s.standsOnGround(); });
    double left = sticks.front().chainage, right = left;
    double bottom = 0, top = 0;
    bool first = true;
    for (const SectionStick& stick : sticks) {
        const double b = stick.xAt(stick.baseRl);
        left = std::min({left, stick.chainage, b});
        right = std::max({right, stick.chainage, b});
        if (anyLevel && !stick.standsOnGround())
            continue;
        // The first stick counted sets both extents; comparing it with the initial 0 would pull RL
        // 0 into the view.
        bottom = first ? stick.baseRl : std::min(bottom, stick.baseRl);
        top = first ? stick.collarRl : std::max(top, stick.collarRl);
        first = false;
    }
    // These floors keep a single vertical hole, whose width is 0, from dividing by zero below.
    const double across = std::max(right - left, 10.0);
    const double up = std::max(top - bottom, 2.0);
    // The tighter direction wins: 100 m across and 20 m up at exaggeration 5 on 940 by 610 give
    // min(8, 5) = 5. A canvas smaller than its margins gives a negative value, which minScale
    // replaces.
    const double scale = std::max(std::min((size.width() - 140) / across, (size.height() - 110) / (up * exaggeration)),
                                  minScale);
    return {.centre = {(left + right) / 2, (bottom + top) / 2}, .scale = scale, .exaggeration = exaggeration};
}

SectionView SectionView::zoom(QPointF anchor, QSizeF size, double factor) const
{
    const QPointF p = toSection(anchor, size);
    SectionView next = *this;
    next.scale = std::clamp(scale * factor, minScale, maxScale);
    const QPointF q = next.toSection(anchor, size);
    // Shifts the centre by as much as the anchor's section point slid. At a scale limit p equals
    // q, so the view stays put.
    next.centre = centre + (p - q);
    return next;
}

SectionView SectionView::pan(QPointF delta) const
{
    SectionView next = *this;
    // The content follows the drag: moving right lowers the centre's chainage, moving down raises
    // its RL.
    next.centre = {centre.x() - delta.x() / scale, centre.y() + delta.y() / (scale * exaggeration)};
    return next;
}

SectionView SectionView::withExaggeration(double value) const
{
    SectionView next = *this;
    next.exaggeration = value;
    return next;
}

} // namespace drelk

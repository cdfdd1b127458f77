#pragma once
// The transform between section points (chainage, RL) and canvas pixels: one metre of
// chainage is `scale` pixels across, one metre of RL `scale` × `exaggeration` pixels up.
// Immutable; every operation gives a new view.

#include <QPointF>
#include <QSizeF>
#include <vector>

namespace drelk {

struct SectionStick;

struct SectionView {
    static constexpr double minScale = 0.2;
    static constexpr double maxScale = 2000;

    QPointF centre;
    double scale = 4;
    double exaggeration = 5;

    QPointF toScreen(QPointF point, QSizeF size) const;
    QPointF toSection(QPointF screen, QSizeF size) const;

    // All the sticks with margins of 70 px across and 55 px down on each side. The RL
    // extents come from the sticks that have a ground level (from all when none has),
    // since one without would stretch the view down to RL 0.
    static SectionView fit(const std::vector<SectionStick>& sticks, QSizeF size, double exaggeration);
    // Scaled by the factor about the anchor, which keeps the section point under it.
    SectionView zoom(QPointF anchor, QSizeF size, double factor) const;
    SectionView pan(QPointF delta) const;
    SectionView withExaggeration(double value) const;
};

} // namespace drelk

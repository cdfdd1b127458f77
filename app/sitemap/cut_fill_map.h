#pragma once
// The cut/fill map of a grid of level differences: up to five classes a side coloured by
// depth, cells within 50 mm of zero left clear, and an image of one pixel per cell with
// the grid's northern row at the top.

#include "app/log/geometry/volumes.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

// Cut classes have positive limits with `from` below `to`; fill classes negative limits
// with `from` nearer to zero.
struct CutFillClass {
    QColor colour{};
    double from = 0;
    double to = 0;
    bool operator==(const CutFillClass&) const = default;
};

// Deepest fill first, deepest cut last; none when no difference passes 50 mm. Each side
// starts at its first class whose upper limit passes 50 mm, keeping its colours.
std::vector<CutFillClass> cutFillClasses(const CutFillGrid& grid);

// The class of a value; none in the dead band or without classes. A value beyond every
// class takes the deepest class of its side.
std::optional<CutFillClass> cutFillClassOf(const std::vector<CutFillClass>& classes, double value);

// At least 1 × 1 pixels, clear where a cell has no value or no class.
QImage cutFillImage(const CutFillGrid& grid, const std::vector<CutFillClass>& classes);

struct CutFillMap {
    QString title{};
    CutFillGrid grid{};
    QImage image{};
    std::vector<CutFillClass> classes{};
    std::optional<std::vector<QPointF>> boundary{}; // none when the whole overlap was compared

    static CutFillMap build(std::optional<std::vector<QPointF>> boundary, CutFillGrid grid, QString title);
};

} // namespace drelk

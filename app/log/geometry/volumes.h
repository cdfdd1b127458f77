#pragma once
// Earthworks figures: the grid of differences between an existing and a proposed
// surface (existing minus proposed: positive is cut, negative fill), its totals, the
// plan shares and layer figures of a triangulated model, and the CSV of the results.
// Surfaces and regions come in as functions of a plan point.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

using LevelFunction = std::function<std::optional<double>(QPointF)>;
using InsideFunction = std::function<bool(QPointF)>;

// Cells row by row from the south, west to east; none where a surface has no level or
// the cell centre is outside the region. Bounds: left = west, top = south, right =
// east, bottom = north.
struct CutFillGrid {
    QRectF bounds;
    int columns = 0;
    int rows = 0;
    std::vector<std::optional<double>> cells;

    double dx() const { return columns > 0 ? bounds.width() / columns : 0; }
    double dy() const { return rows > 0 ? bounds.height() / rows : 0; }
    // (largest cut, largest fill), each at least 0.
    std::pair<double, double> extremes() const;
    static const CutFillGrid& empty();
};

// The totals of a grid; all zero stands for nothing compared.
struct CutFill {
    double cut = 0;
    double fill = 0;
    double area = 0;
    double cutArea = 0;
    double fillArea = 0;
    double spacing = 0;
};

// About 120000 cells over the bounds (cell at least 1 mm); empty for empty or inverted
// bounds. `inside` may be empty (no region).
CutFillGrid cutFillGrid(const LevelFunction& existing, const InsideFunction& inside, const LevelFunction& proposed,
                        const QRectF& bounds);

CutFill cutFillOf(const CutFillGrid& grid);

// The plan area of each triangle, within the region when `inside` is given: the area
// times the share of four sample points (the centroid and the three points halfway
// between it and each corner) that lie inside.
std::vector<double> triangleShares(const std::vector<QPointF>& nodes, const std::vector<std::array<int, 3>>& triangles,
                                   const InsideFunction& inside);

// The sum of the shares.
double modelArea(const std::vector<QPointF>& nodes, const std::vector<std::array<int, 3>>& triangles,
                 const InsideFunction& inside);

// Figures of one layer of a triangulated model.
struct LayerFigures {
    double area = 0;   // plan area where the mean thickness is above 0, m²
    double inCut = 0;  // volume above the proposed level, m³
    double volume = 0; // volume in the model, m³
};

// The figures of a layer given its top at each node (none where it is absent), its
// bottom at each node and the proposed level at each node (none where there is none).
LayerFigures layerFigures(const std::vector<std::array<int, 3>>& triangles, const std::vector<double>& shares,
                          const std::vector<std::optional<double>>& tops, const std::vector<double>& bottoms,
                          const std::vector<std::optional<double>>& proposed);

// One unit line of the volumes CSV.
struct UnitVolumeLine {
    QString name;
    double volume = 0;
    double area = 0;
    double inCut = 0;
};

// The CSV text of a volumes result, one line feed after each line. Names with a double
// quote, comma or line feed are quoted; names a spreadsheet would take for a formula
// (beginning "=", "+", "-" or "@") are prefixed with an apostrophe.
QString volumesCsv(const CutFill& totals, const QString& existingName, const QString& proposedName,
                   const std::vector<UnitVolumeLine>& units, const std::optional<QString>& regionName);

} // namespace drelk

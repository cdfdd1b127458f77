/*
 * Turns two level functions into cut and fill by sampling their difference at the centres of a
 * regular grid and summing the cells. A second path works on a triangulated model: each triangle
 * gets a plan area weighted by how much of it lies in the region, and these shares turn levels at
 * the nodes into layer areas and volumes. The shares are matched to the triangles by index, so
 * both must come from the same list in the same order. The results end up as CSV text.
 */
#include "app/log/geometry/volumes.h"

#include <algorithm>
#include <cmath>

namespace drelk {
namespace {

// Works on its own copy of the name. The apostrophe goes in before the quoting so that it lands
// inside the quotes: =A,"B" comes out as "'=A,""B""".
QString csvName(QString name)
{
    if (!name.isEmpty() && QStringLiteral("=+-@").contains(name[0]))
        name.prepend(u'\'');
    if (name.contains(u'"') || name.contains(u',') || name.contains(u'\n'))
        return u'"' + name.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return name;
}

// QString::number writes in the C locale, so the decimal mark is a point and cannot split a CSV
// field.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

} // namespace

std::pair<double, double> CutFillGrid::extremes() const
{
    // Fill cells are stored negative and negated here, so cells of 2, -3 and none give (2, 3).
    double cut = 0, fill = 0;
    for (const auto& v : cells) {
        if (v) {
            cut = std::max(cut, *v);
            fill = std::max(fill, -*v);
        }
    }
    return {cut, fill};
}

const CutFillGrid& CutFillGrid::empty()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const CutFillGrid grid{.bounds = QRectF(0, 0, 0, 0), .columns = 0, .rows = 0, .cells = {}};
    return grid;
}

CutFillGrid cutFillGrid(const LevelFunction& existing, const InsideFunction& inside, const LevelFunction& proposed,
                        const QRectF& bounds)
{
    const double width = bounds.right() - bounds.left();
    const double height = bounds.bottom() - bounds.top();
    // The comparisons are negated so that NaN bounds, for which every comparison is false, are
    // turned away too.
    if (!(bounds.left() < bounds.right()) || !(bounds.top() < bounds.bottom()) || !(width > 0) || !(height > 0))
        return CutFillGrid::empty();
    // The side of a square cell that splits the area into 120000: 400 m by 300 m gives 1 m, hence
    // 400 columns and 300 rows. Below 0.12 m² the 1 mm floor takes over and there are fewer cells.
    const double cell = std::max(std::sqrt(width * height / 120000.0), 0.001);
    CutFillGrid grid{.bounds = bounds,
                     .columns = std::max(1, int(std::ceil(width / cell))),
                     .rows = std::max(1, int(std::ceil(height / cell))),
                     .cells = {}};
    grid.cells.reserve(size_t(grid.columns) * size_t(grid.rows));
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            // Steps by width / columns rather than by the cell side, because rounding the counts
            // up makes the real cells slightly smaller; this way they fill the bounds exactly.
            const QPointF centre(bounds.left() + (column + 0.5) * width / grid.columns,
                                 bounds.top() + (row + 0.5) * height / grid.rows);
            std::optional<double> value;
            // The region is asked first, so no level is worked out for a centre outside it.
            if (!inside || inside(centre)) {
                if (const auto e = existing(centre))
                    if (const auto p = proposed(centre))
                        value = *e - *p;
            }
            // Cells without a value are stored as well, which keeps a cell at index row * columns
            // + column.
            grid.cells.push_back(value);
        }
    }
    return grid;
}

CutFill cutFillOf(const CutFillGrid& grid)
{
    CutFill totals;
    if (grid.columns == 0)
        return totals;
    const double cellArea = grid.dx() * grid.dy();
    for (const auto& v : grid.cells) {
        if (!v)
            continue;
        // Cells where the surfaces agree count here but in neither part, so the area can exceed
        // cutArea plus fillArea.
        totals.area += cellArea;
        if (*v > 0) {
            totals.cut += *v * cellArea;
            totals.cutArea += cellArea;
        } else if (*v < 0) {
            totals.fill += -*v * cellArea;
            totals.fillArea += cellArea;
        }
    }
    totals.spacing = std::max(grid.dx(), grid.dy());
    return totals;
}

std::vector<double> triangleShares(const std::vector<QPointF>& nodes, const std::vector<std::array<int, 3>>& triangles,
                                   const InsideFunction& inside)
{
    std::vector<double> shares;
    shares.reserve(triangles.size());
    for (const auto& t : triangles) {
        const QPointF a = nodes[size_t(t[0])], b = nodes[size_t(t[1])], c = nodes[size_t(t[2])];
        // Half the cross product of two edges; its sign depends on the corner order, hence the
        // absolute value.
        const double area = std::abs((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x())) / 2;
        if (!inside) {
            shares.push_back(area);
            continue;
        }
        int count = 0;
        // Apart from the centroid, each sample lies halfway between a corner and the middle of the
        // opposite side. With three of the four inside, a triangle of 12 m² contributes 9 m².
        for (const QPointF& sample : {(a + b + c) / 3, (2 * a + b + c) / 4, (a + 2 * b + c) / 4, (a + b + 2 * c) / 4})
            count += inside(sample) ? 1 : 0;
        shares.push_back(area * count / 4);
    }
    return shares;
}

double modelArea(const std::vector<QPointF>& nodes, const std::vector<std::array<int, 3>>& triangles,
                 const InsideFunction& inside)
{
    double sum = 0;
    for (double share : triangleShares(nodes, triangles, inside))
        sum += share;
    return sum;
}

// Tops, bottoms and proposed levels are indexed by node, shares by triangle.
LayerFigures layerFigures(const std::vector<std::array<int, 3>>& triangles, const std::vector<double>& shares,
                          const std::vector<std::optional<double>>& tops, const std::vector<double>& bottoms,
                          const std::vector<std::optional<double>>& proposed)
{
    const size_t nodes = tops.size();
    std::vector<std::optional<double>> thickness(nodes), inCut(nodes);
    for (size_t i = 0; i < nodes; ++i) {
        if (!tops[i])
            continue;
        // A bottom above the top counts as zero thickness, not as negative volume.
        thickness[i] = std::max(*tops[i] - bottoms[i], 0.0);
        // The cut stops at the proposed level or the layer's bottom, whichever is higher. For top
        // 10 and bottom 6, a proposed level of 8 gives 2, one of 4 gives the full 4 and one of 12
        // gives 0.
        if (proposed[i])
            inCut[i] = std::max(*tops[i] - std::max(bottoms[i], *proposed[i]), 0.0);
    }
    LayerFigures figures;
    for (size_t k = 0; k < triangles.size(); ++k) {
        const auto& t = triangles[k];
        const auto& ta = thickness[size_t(t[0])];
        const auto& tb = thickness[size_t(t[1])];
        const auto& tc = thickness[size_t(t[2])];
        // A layer absent at one corner is left out of the whole triangle; its edge is not
        // interpolated.
        if (!ta || !tb || !tc || shares[k] == 0)
            continue;
        const double mean = (*ta + *tb + *tc) / 3;
        if (mean > 0)
            figures.area += shares[k];
        figures.volume += shares[k] * mean;
        // A proposed level missing at one corner drops only the cut part; the triangle's volume is
        // already counted.
        const auto& ca = inCut[size_t(t[0])];
        const auto& cb = inCut[size_t(t[1])];
        const auto& cc = inCut[size_t(t[2])];
        if (ca && cb && cc)
            figures.inCut += shares[k] * (*ca + *cb + *cc) / 3;
    }
    return figures;
}

QString volumesCsv(const CutFill& totals, const QString& existingName, const QString& proposedName,
                   const std::vector<UnitVolumeLine>& units, const std::optional<QString>& regionName)
{
    QStringList lines{QStringLiteral("Existing,") + csvName(existingName),
                      QStringLiteral("Proposed,") + csvName(proposedName)};
    if (regionName)
        lines << QStringLiteral("Within,") + csvName(*regionName);
    lines << QStringLiteral("Area compared (m²),") + fixed(totals.area, 1)
          << QStringLiteral("Cut (m³),") + fixed(totals.cut, 1) << QStringLiteral("Fill (m³),") + fixed(totals.fill, 1)
          << QStringLiteral("Net (fill \u2212 cut) (m³),") + fixed(totals.fill - totals.cut, 1)
          << QStringLiteral("Grid spacing (m),") + fixed(totals.spacing, 2);
    if (!units.empty()) {
        // The empty string gives a blank line between the totals and the unit table.
        lines << QString() << QStringLiteral("Unit,Volume in model (m³),Plan area (m²),In cut (m³)");
        for (const UnitVolumeLine& u : units)
            lines << QStringList{csvName(u.name), fixed(u.volume, 1), fixed(u.area, 1), fixed(u.inCut, 1)}
                         .join(u',');
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace drelk

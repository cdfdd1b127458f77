/*
 * Checks cut and fill arithmetic against cases whose answers can be worked out by hand. Two level
 * functions and an optional region become a grid of cells, which is then summed into volumes and
 * areas; existing above proposed counts as cut, below as fill. Unit volumes take another path:
 * plan area is first shared out per triangle, then combined with top, bottom and proposed levels
 * at the nodes. The last case fixes the exact CSV text written from such figures.
 */
#include "app/log/geometry/site_boundary.h"
#include "app/log/geometry/volumes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace drelk;

namespace {

LevelFunction level(double z)
{
    return [z](QPointF) { return std::optional<double>(z); };
}

// A square pyramid of height 30 over the base [-50, 50] x [-50, 50], volume 100000 m³.
std::optional<double> pyramid(QPointF p) { return 30 * (1 - std::max(std::abs(p.x()), std::abs(p.y())) / 50); }

// The region comes last here so that it can be left out, while the grid takes it between the two
// surfaces. An empty function puts no limit on the area.
CutFill totals(const LevelFunction& existing, const LevelFunction& proposed, const QRectF& bounds,
               const InsideFunction& inside = {})
{
    return cutFillOf(cutFillGrid(existing, inside, proposed, bounds));
}

} // namespace

TEST(Volumes, GridSizes)
{
    // A box of zero width has no cells, and its totals must still come out as zeros, spacing
    // included.
    const CutFillGrid flat = cutFillGrid(level(1), {}, level(0), QRectF(0, 0, 0, 10));
    EXPECT_EQ(flat.columns, 0);
    EXPECT_TRUE(flat.cells.empty());
    const CutFill zero = cutFillOf(flat);
    EXPECT_EQ(zero.area, 0);
    EXPECT_EQ(zero.spacing, 0);
    // The corners are swapped in x, so the width is -1; this too gives an empty grid.
    EXPECT_EQ(cutFillGrid(level(1), {}, level(0), QRectF(QPointF(5, 5), QPointF(4, 6))).columns, 0);

    const CutFillGrid big = cutFillGrid(level(1), {}, level(0), QRectF(1000, 2000, 300, 400));
    EXPECT_EQ(big.columns, 300);
    EXPECT_EQ(big.rows, 400);
    EXPECT_EQ(big.dx(), 1);
    // A box of a millimetre still gets one cell, and the spacing shrinks to the box side.
    const CutFillGrid tiny = cutFillGrid(level(1), {}, level(0), QRectF(0, 0, 0.001, 0.001));
    EXPECT_EQ(tiny.columns, 1);
    EXPECT_EQ(tiny.rows, 1);
    EXPECT_EQ(cutFillOf(tiny).spacing, 0.001);
}

TEST(Volumes, AnalyticalCasesWithinATenthOfAPercent)
{
    const QRectF box(0, 0, 200, 150);
    // Plane above plane everywhere: difference 15 + 0.005 x + 0.02 y.
    const CutFill above = totals([](QPointF p) { return std::optional<double>(20 + 0.01 * p.x() + 0.02 * p.y()); },
                                 [](QPointF p) { return std::optional<double>(5 + 0.005 * p.x()); }, box);
    // The mean difference is the one at the box centre (100, 75): 15 + 0.005 * 100 + 0.02 * 75 =
    // 17 m, over 30000 m² 510000 m³.
    EXPECT_NEAR(above.cut, 30000 * (15 + 0.5 + 1.5), 510000 * 1e-3);
    EXPECT_EQ(above.fill, 0);
    EXPECT_NEAR(above.area, 30000, 1e-6);
    EXPECT_NEAR(above.cutArea, 30000, 1e-6);

    // A plane crossing a level: half in cut, half in fill, 75000 m³ each.
    const CutFill tilted =
        totals([](QPointF p) { return std::optional<double>(12 + 0.1 * (p.x() - 100)); }, level(12), box);
    // Each half covers 15000 m² and its difference runs from 0 to 10 m, so the mean of 5 m gives
    // 75000 m³.
    EXPECT_NEAR(tilted.cut, 75000, 75);
    EXPECT_NEAR(tilted.fill, 75000, 75);
    EXPECT_NEAR(tilted.cutArea + tilted.fillArea, 30000, 1e-6);

    const QRectF base(-50, -50, 100, 100);
    EXPECT_NEAR(totals(pyramid, level(0), base).cut, 100000, 100);
    const CutFill half = totals(pyramid, level(15), base);
    // Above level 15 stands a pyramid of half size: 50 * 50 * 15 / 3 = 12500 m³. The slab up to 15
    // holds 150000 m³, of which the pyramid fills 87500, leaving 62500 to fill.
    EXPECT_NEAR(half.cut, 12500, 12.5);
    EXPECT_NEAR(half.fill, 62500, 62.5);

    // Within a region: the triangle (0, 0), (200, 0), (0, 150) of a uniform 2 m cut.
    const std::vector<QPointF> region{{0, 0}, {200, 0}, {0, 150}};
    const CutFill within = totals(level(2), level(0), box, [&](QPointF p) { return polygonContains(region, p); });
    EXPECT_NEAR(within.area, 15000, 15);
    EXPECT_NEAR(within.cut, 30000, 30);
}

TEST(Volumes, CellsWithoutLevelsAndEqualLevels)
{
    // Existing only on the west half, proposed equal to existing on the south half.
    const LevelFunction existing = [](QPointF p) { return p.x() < 150 ? std::optional<double>(10) : std::nullopt; };
    const LevelFunction proposed = [](QPointF p) { return std::optional<double>(p.y() < 200 ? 10 : 13); };
    const CutFillGrid grid = cutFillGrid(existing, {}, proposed, QRectF(0, 0, 300, 400));
    const CutFill t = cutFillOf(grid);
    // Cells with equal levels count in the compared area but in neither cut nor fill: 150 * 400 =
    // 60000 m² compared, 150 * 200 = 30000 m² filled by 3 m.
    EXPECT_EQ(t.area, 60000);
    EXPECT_EQ(t.fillArea, 30000);
    EXPECT_EQ(t.cutArea, 0);
    EXPECT_EQ(t.fill, 90000);
    EXPECT_EQ(grid.extremes(), std::make_pair(0.0, 3.0));
    // The last cell lies in the east half, where existing has no level, so it stays empty rather
    // than zero.
    EXPECT_FALSE(grid.cells.back());
}

TEST(Volumes, TriangleSharesAndLayerFigures)
{
    const std::vector<QPointF> nodes{{0, 0}, {4, 0}, {0, 4}, {4, 4}};
    const std::vector<std::array<int, 3>> triangles{{0, 1, 2}, {1, 3, 2}};
    EXPECT_EQ(triangleShares(nodes, triangles, {}), (std::vector<double>{8, 8}));
    // x < 1.5 holds the samples (1.5, 1), (1, 1) and (1, 2) of the first triangle but not (2, 1).
    const InsideFunction west = [](QPointF p) { return p.x() < 1.6; };
    // Three of four samples pass, so the first triangle keeps 8 * 3 / 4 = 6 m²; the second keeps
    // nothing.
    EXPECT_EQ(triangleShares(nodes, triangles, west), (std::vector<double>{6, 0}));
    EXPECT_EQ(modelArea(nodes, triangles, west), 6);

    const std::vector<double> shares{8, 8};
    const std::vector<double> bottoms{0, 0, 0, 0};
    const std::vector<std::optional<double>> tops{3.0, 3.0, 3.0, 3.0};
    // Proposed below the bottom: all of the unit is in cut; above the top: none.
    const LayerFigures below = layerFigures(triangles, shares, tops, bottoms, {-1.0, -1.0, -1.0, -1.0});
    EXPECT_EQ(below.volume, 48);
    EXPECT_EQ(below.inCut, 48);
    EXPECT_EQ(below.area, 16);
    EXPECT_EQ(layerFigures(triangles, shares, tops, bottoms, {5.0, 5.0, 5.0, 5.0}).inCut, 0);
    // Proposed at 1.5 under one triangle's corners; none at node 3 leaves the other out of cut.
    const LayerFigures partly = layerFigures(triangles, shares, tops, bottoms, {1.5, 1.5, 1.5, std::nullopt});
    // The unit is cut from its top at 3 down to 1.5: 1.5 m * 8 m² = 12 m³.
    EXPECT_EQ(partly.inCut, 12);

    // Zero thickness adds nothing; a corner without a top drops the triangle.
    const LayerFigures thin = layerFigures(triangles, shares, {0.0, 0.0, 0.0, 2.0}, bottoms, {0.0, 0.0, 0.0, 0.0});
    // Only node 3 has thickness, so the second triangle averages 2 / 3 m over its 8 m². The first
    // is left out of the area as well as the volume.
    EXPECT_EQ(thin.volume, 8 * 2.0 / 3);
    EXPECT_EQ(thin.area, 8);
    const LayerFigures missing =
        layerFigures(triangles, shares, {3.0, 3.0, 3.0, std::nullopt}, bottoms, {0.0, 0.0, 0.0, 0.0});
    EXPECT_EQ(missing.volume, 24);
    EXPECT_EQ(missing.area, 8);
}

TEST(Volumes, CsvLinesAndQuoting)
{
    const CutFill t{.cut = 1234.56, .fill = 100.04, .area = 5000.25, .cutArea = 3000, .fillArea = 2000, .spacing = 0.2041};
    // Figures get one decimal and the spacing two; 5000.25, an exact tie in binary, must round up.
    // The net value keeps a plain hyphen, though its label has a typographic minus.
    EXPECT_EQ(volumesCsv(t, "Existing ground", "Design, stage 2", {}, std::nullopt),
              QString::fromUtf8("Existing,Existing ground\n"
                                "Proposed,\"Design, stage 2\"\n"
                                "Area compared (m²),5000.3\n"
                                "Cut (m³),1234.6\n"
                                "Fill (m³),100.0\n"
                                "Net (fill \u2212 cut) (m³),-1134.5\n"
                                "Grid spacing (m),0.20\n"));
    EXPECT_EQ(volumesCsv(t, "A", "B", {}, std::nullopt).count(u'\n'), 7);

    const QString withUnits =
        volumesCsv(t, "Say \"hi\"", "=HYPERLINK(\"x\")", {{.name = "Fill", .volume = 10.25, .area = 4, .inCut = 0},
                                                          {.name = "-1 clay", .volume = 0, .area = 0, .inCut = 2.06},
                                                          {.name = "+x", .volume = 1, .area = 1, .inCut = 1},
                                                          {.name = "@sand", .volume = 1, .area = 1, .inCut = 1}},
                   QString("Lot 1\nEast"));
    // The line break inside the quoted region name splits it over two entries, which moves each
    // later index up by one.
    const QStringList lines = withUnits.split(u'\n');
    EXPECT_EQ(lines[0], "Existing,\"Say \"\"hi\"\"\"");
    // A leading =, +, - or @ gets an apostrophe so that a spreadsheet reads the name as text. The
    // quotes around this field come from the quotes inside it; the unit names below need none.
    EXPECT_EQ(lines[1], "Proposed,\"'=HYPERLINK(\"\"x\"\")\"");
    EXPECT_EQ(lines[2], "Within,\"Lot 1");
    EXPECT_EQ(lines[3], "East\"");
    EXPECT_EQ(lines[9], "");
    EXPECT_EQ(lines[10], QString::fromUtf8("Unit,Volume in model (m³),Plan area (m²),In cut (m³)"));
    EXPECT_EQ(lines[11], "Fill,10.3,4.0,0.0");
    EXPECT_EQ(lines[12], "'-1 clay,0.0,0.0,2.1");
    EXPECT_EQ(lines[13], "'+x,1.0,1.0,1.0");
    EXPECT_EQ(lines[14], "'@sand,1.0,1.0,1.0");
    EXPECT_EQ(lines[15], "");
    EXPECT_EQ(lines.size(), 16);
}

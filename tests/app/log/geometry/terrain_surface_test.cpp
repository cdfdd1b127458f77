/*
 * Pins a surface stored either as a network of triangles or as a regular grid with gaps, and the
 * ways from one form to the other. Scattered points become a network up to 2500 and a grid beyond,
 * a network of more than 25,000 points is resampled to a grid, and mesh() turns either form into
 * triangles for use elsewhere. Most levels lie on planes, so the expected value at any place can
 * be worked out by hand. Reading and writing documents is tested for both forms, with rounding and
 * with damaged input.
 */
#include "app/log/geometry/terrain_surface.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QRandomGenerator>
#include <cmath>

using namespace drelk;
using kit::Json;

namespace {

// A tin over a lattice of columns x rows points at 1 m, two triangles per cell, with the
// level of the plane 10 + 0.5 x - 0.25 y.
TerrainSurface latticeTin(int columns, int rows)
{
    std::vector<QPointF> points;
    std::vector<double> values;
    std::vector<Triangle> triangles;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            points.emplace_back(i, j);
            values.push_back(10 + 0.5 * i - 0.25 * j);
        }
    // Points are numbered along the rows, and both triangles of a cell share the diagonal from its
    // lower left to its upper right. With 3 columns the first cell gives {0, 1, 4} and {0, 4, 3}.
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < columns; ++i) {
            const int a = j * columns + i;
            triangles.push_back({a, a + 1, a + columns + 1});
            triangles.push_back({a, a + columns + 1, a + columns});
        }
    return TerrainSurface(QStringLiteral("u1"), QStringLiteral("Lattice"), SurfaceRole::ground, points, values,
                          triangles);
}

TerrainSurface smallGrid()
{
    // 3 x 2 nodes at cell 2 from (100, 200); node (1, 1) is a gap.
    return TerrainSurface::grid(QStringLiteral("g1"), QStringLiteral("Grid"), SurfaceRole::design, {100, 200}, 2, 3, 2,
                                {1.0, 2.0, 3.0, 4.0, std::nullopt, 6.0}, QStringLiteral("from survey"));
}

} // namespace

TEST(TerrainSurface, DocumentsRoundTripWithKeysInOrderAndMillimetres)
{
    // The level is written as the third number of its point and rounded like the coordinates,
    // 1.23456 to 1.235.
    const TerrainSurface tin(QStringLiteral("u"), QStringLiteral("n"), SurfaceRole::other,
                             {{0.0005, -0.0005}, {10.12345, 0}, {0, 10}}, {1.23456, 2, 3}, {{0, 1, 2}});
    EXPECT_EQ(kit::dumpJson(tin.toDocument()),
              R"({"schema":"corvek.surface.v1","role":"other","format":"tin",)"
              R"("points":[[0.001,-0.001,1.235],[10.123,0.0,2.0],[0.0,10.0,3.0]],"triangles":[[0,1,2]]})");
    const TerrainSurface tinBack = TerrainSurface::fromDocument("u2", "back", tin.toDocument());
    EXPECT_EQ(tinBack.uuid, "u2");
    EXPECT_EQ(tinBack.name, "back");
    EXPECT_EQ(tinBack.triangles, tin.triangles);
    EXPECT_EQ(tinBack.points[1], QPointF(10.123, 0));
    // Documents are compared here because the surface itself changed by rounding; a second writing
    // must change nothing more.
    EXPECT_EQ(tinBack.toDocument(), tin.toDocument());

    const TerrainSurface grid = smallGrid();
    EXPECT_EQ(kit::dumpJson(grid.toDocument()),
              R"({"schema":"corvek.surface.v1","role":"design","format":"grid","note":"from survey",)"
              R"("origin":[100.0,200.0],"cell":2.0,"nx":3,"ny":2,"grid":[1.0,2.0,3.0,4.0,null,6.0]})");
    // The note travels in the document, unlike the uuid and name, which are the caller's. A gap is
    // written as null and keeps its place, since a node is known only by its position in the list.
    const TerrainSurface gridBack = TerrainSurface::fromDocument("g", "G", grid.toDocument());
    EXPECT_EQ(gridBack.gridValues, grid.gridValues);
    EXPECT_EQ(gridBack.note, grid.note);
    EXPECT_EQ(gridBack.role, SurfaceRole::design);
    EXPECT_EQ(gridBack.toDocument(), grid.toDocument());
    EXPECT_EQ(grid.documentBytes(), qsizetype(kit::dumpJson(grid.toDocument()).size()));
}

TEST(TerrainSurface, ReadsLenientlyAndMendsBadTrianglesAndShortGrids)
{
    // Role and format are matched with their case: "Ground" falls back to other, and "GRID" is
    // read as a network.
    EXPECT_EQ(TerrainSurface::fromDocument("", "", Json{{"role", "Ground"}}).role, SurfaceRole::other);
    EXPECT_EQ(TerrainSurface::fromDocument("", "", Json::object()).role, SurfaceRole::other);
    EXPECT_FALSE(TerrainSurface::fromDocument("", "", Json{{"format", "GRID"}}).isGrid());

    // [5,5] and "x" are dropped and the triangles are read against the three points left, without
    // renumbering; index 3 would have existed in the raw list. Fractions are cut off, so
    // [0.9,1.2,2.7] becomes a second {0, 1, 2}, and duplicates are kept.
    const TerrainSurface tin = TerrainSurface::fromDocument(
        "", "", kit::parseJson(R"({"points":[[0,0,1],[5,5],[1,0,2],"x",[0,1,3,9]],)"
                               R"("triangles":[[0,1,2],[0,1,3],[2,1,-1],[0,1],[0.9,1.2,2.7]]})"));
    EXPECT_EQ(tin.points, (std::vector<QPointF>{{0, 0}, {1, 0}, {0, 1}}));
    // [0, 1, 3] and [2, 1, -1] name points that are not there and are dropped.
    EXPECT_EQ(tin.triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 1, 2}}));
    // The corners (0, 0), (1, 0) and (0, 1) carry 1, 2 and 3, which gives 1 + 0.25 x 1 + 0.25 x 2.
    EXPECT_DOUBLE_EQ(*tin.valueAt({0.25, 0.25}), 1.75);

    // 3.9 is cut to 3 columns, so 3 x 2 = 6 nodes are needed. Entries that are not numbers become
    // gaps in place, the missing sixth is filled with a gap, and the absent cell size becomes 1.
    const TerrainSurface grid = TerrainSurface::fromDocument(
        "", "", kit::parseJson(R"({"format":"grid","nx":3.9,"ny":2,"grid":[1,"a",[2],null,5]})"));
    EXPECT_EQ(grid.nx, 3);
    EXPECT_EQ(grid.cell, 1.0);
    EXPECT_EQ(grid.gridValues, (std::vector<std::optional<double>>{1.0, std::nullopt, std::nullopt, std::nullopt,
                                                                      5.0, std::nullopt}));
    EXPECT_FALSE(grid.valueAt({2, 1}));
    EXPECT_EQ(kit::dumpJson(grid.toDocument()["grid"]), "[1.0,null,null,null,5.0,null]");

    // A bad entry in the grid list only makes a gap, but a wrong type for the cell, the role, the
    // whole list of points, or a number within a complete point or triangle fails the read.
    for (const char* bad : {R"({"format":"grid","cell":"2"})", R"({"points":{"a":1}})", R"({"points":[[0,"1",2]]})",
                            R"({"role":3})", R"({"triangles":[[0,1,"2"]]})"})
        EXPECT_THROW(TerrainSurface::fromDocument("", "", kit::parseJson(bad)), kit::JsonFormatError) << bad;
}

TEST(TerrainSurface, BoundsOutlineAndRange)
{
    const TerrainSurface empty;
    EXPECT_EQ(empty.bounds(), QRectF(0, 0, 0, 0));
    // With no values the lower end is above the upper one, so that a minimum and maximum taken
    // over it accept the first real level.
    EXPECT_EQ(empty.range(), std::make_pair(HUGE_VAL, -HUGE_VAL));

    const TerrainSurface grid = smallGrid();
    // Three columns and two rows have two steps and one between them: 2 x 2 = 4 wide and 1 x 2 = 2
    // high.
    EXPECT_EQ(grid.bounds(), QRectF(100, 200, 4, 2));
    // A grid's outline starts at the upper left and runs clockwise, while that of the network
    // below starts at the lower left and runs the other way.
    EXPECT_EQ(grid.outline(), (std::vector<QPointF>{{100, 202}, {104, 202}, {104, 200}, {100, 200}}));
    EXPECT_EQ(grid.range(), std::make_pair(1.0, 6.0));
    // Eight points lie on the edge of this lattice; the four in the middle of a side are left out.
    EXPECT_EQ(latticeTin(3, 3).outline(), (std::vector<QPointF>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
}

TEST(TerrainSurface, ValueAtOnGrids)
{
    // Levels of the plane 1 + 2 i + 3 j at nodes of a 4 x 3 grid of cell 0.5.
    std::vector<std::optional<double>> values;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 4; ++i)
            values.push_back(1 + 2 * i + 3 * j);
    const TerrainSurface plane = TerrainSurface::grid("", "", SurfaceRole::ground, {10, 20}, 0.5, 4, 3, values);
    // The place is (1.2, 0.6) in cells from the origin, giving 1 + 2.4 + 1.8 = 5.2.
    EXPECT_DOUBLE_EQ(*plane.valueAt({10.6, 20.3}), 1 + 2 * 1.2 + 3 * 0.6);
    EXPECT_DOUBLE_EQ(*plane.valueAt({11.5, 21}), 1 + 6 + 6); // the last node, from the last cell
    // The edge has a small slack against rounding in the caller's coordinates: half a nanometre
    // outside still counts, a micrometre does not.
    EXPECT_TRUE(plane.valueAt({11.5 + 0.5e-9, 21}));
    EXPECT_FALSE(plane.valueAt({11.5 + 1e-6, 21}));
    EXPECT_FALSE(plane.valueAt({10 - 1e-6, 20}));

    // A gap at (0, 1): the lower-right half of cell (0, 0) still has a value, the other not.
    const TerrainSurface gapped = TerrainSurface::grid("", "", SurfaceRole::ground, {0, 0}, 1, 2, 2,
                                                       {1.0, 2.0, std::nullopt, 4.0});
    // The half cell with corners 1, 2 and 4 climbs 1 along x and 4 - 2 = 2 along y. The other half
    // needs the missing node.
    EXPECT_DOUBLE_EQ(*gapped.valueAt({0.7, 0.2}), 1 + 0.7 + 2 * 0.2);
    EXPECT_FALSE(gapped.valueAt({0.2, 0.7}));

    const TerrainSurface column = TerrainSurface::grid("", "", SurfaceRole::ground, {0, 0}, 1, 1, 3, {1.0, 2.0, 3.0});
    // One column makes no cell, so even a place exactly on a node has no value.
    EXPECT_FALSE(column.valueAt({0, 1}));
    EXPECT_FALSE(column.valueAt({0, 0.5}));
}

TEST(TerrainSurface, ValueAtOnNetworksMatchesAScanOfEveryTriangle)
{
    const TerrainSurface lattice = latticeTin(30, 20);
    EXPECT_DOUBLE_EQ(*lattice.valueAt({12.3, 7.9}), 10 + 0.5 * 12.3 - 0.25 * 7.9);
    // The farthest corner belongs to the surface, though no cell begins there.
    EXPECT_DOUBLE_EQ(*lattice.valueAt({29, 19}), 10 + 14.5 - 4.75);
    EXPECT_FALSE(lattice.valueAt({29.1, 5}));
    EXPECT_FALSE(lattice.valueAt({-0.1, 5}));

    // The fixed seed repeats the same sequence of numbers on each run, so a mismatch can be
    // reproduced.
    QRandomGenerator rng(7);
    std::vector<QPointF> points;
    std::vector<double> levels;
    for (int i = 0; i < 400; ++i) {
        points.emplace_back(5000 + rng.generateDouble() * 300, 8000 + rng.generateDouble() * 100);
        levels.push_back(rng.generateDouble() * 20);
    }
    const TerrainSurface tin = TerrainSurface::fromPoints(points, levels, "Scattered");
    // The same points and triangles without the faster lookup serve as the reference for valueAt.
    const Surface scan{.points = tin.points, .values = tin.values, .triangles = tin.triangles};
    int inside = 0;
    for (int i = 0; i < 3000; ++i) {
        // The queries reach 10 m past the points on every side, so places outside the network are
        // compared too.
        const QPointF p(4990 + rng.generateDouble() * 320, 7990 + rng.generateDouble() * 120);
        const auto fast = tin.valueAt(p);
        const auto slow = scan.valueAt(p);
        ASSERT_EQ(fast.has_value(), slow.has_value()) << p.x() << " " << p.y();
        if (fast) {
            EXPECT_NEAR(*fast, *slow, 1e-9);
            ++inside;
        }
    }
    // About 30,000 of 38,400 square metres lie inside, or some 2340 of 3000 queries. The floor of
    // 2000 keeps the test from passing on places that merely have no value in both.
    EXPECT_GT(inside, 2000);
}

TEST(TerrainSurface, FittedResamplesOnlyTinsOfMoreThan25000Points)
{
    TerrainSurface tin = latticeTin(125, 200);
    ASSERT_EQ(tin.points.size(), 25000u);
    EXPECT_FALSE(tin.fitted().isGrid());

    // The extra point belongs to no triangle and only raises the count to 25,001. Its level is
    // added as well, because points and values are matched by index.
    tin.points.emplace_back(50, 50);
    tin.values.push_back(0);
    const TerrainSurface fitted = tin.fitted();
    ASSERT_TRUE(fitted.isGrid());
    // The spacing spreads about 180,000 cells over the 124 x 199 m extent, and the 1.01 makes room
    // for the extra node each way. It gives 0.374 m and 332 x 533 = 176,956 nodes; without the
    // factor there would be 335 x 538 = 180,230.
    const double spacing = std::sqrt(124.0 * 199.0 / 180000.0) * 1.01;
    EXPECT_DOUBLE_EQ(fitted.cell, spacing);
    EXPECT_EQ(fitted.nx, int(std::floor(124 / spacing)) + 1);
    EXPECT_EQ(fitted.ny, int(std::floor(199 / spacing)) + 1);
    EXPECT_EQ(fitted.note, "resampled to a 0.37 m grid");
    EXPECT_EQ(fitted.uuid, tin.uuid);
    EXPECT_NEAR(*fitted.valueAt({60, 100}), 10 + 30 - 25, 1e-9);
}

TEST(TerrainSurface, FromPointsTriangulatesUpTo2500AndGridsBeyond)
{
    QRandomGenerator rng(3);
    std::vector<QPointF> points;
    std::vector<double> levels;
    for (int i = 0; i < 2501; ++i) {
        points.emplace_back(rng.generateDouble() * 2000, rng.generateDouble() * 1500);
        levels.push_back(i % 7);
    }
    // Leaving out the last point gives exactly 2500, the largest count that is still triangulated.
    const TerrainSurface tin = TerrainSurface::fromPoints({points.begin(), points.end() - 1},
                                                          {levels.begin(), levels.end() - 1}, "Survey");
    EXPECT_FALSE(tin.isGrid());
    EXPECT_EQ(tin.points.size(), 2500u);
    EXPECT_EQ(tin.role, SurfaceRole::ground);
    EXPECT_EQ(tin.name, "Survey");
    EXPECT_FALSE(tin.note);
    EXPECT_EQ(tin.uuid.size(), 36);

    const TerrainSurface grid = TerrainSurface::fromPoints(points, levels, "Survey");
    EXPECT_TRUE(grid.isGrid());
    // The points fill nearly 2000 x 1500 m, so the cell has to be at least 4.08 m.
    EXPECT_GE(grid.cell, std::sqrt(3000000.0 / 180000.0));
    EXPECT_TRUE(grid.note->startsWith("2501 points averaged onto a "));
    EXPECT_NE(grid.uuid, tin.uuid);
}

TEST(TerrainSurface, FromPointsKeepsTheSpacingOfALattice)
{
    std::vector<QPointF> points;
    std::vector<double> levels;
    for (int j = 0; j < 61; ++j)
        for (int i = 0; i < 41; ++i) {
            // 41 x 61 = 2501 points are just enough for a grid. The large coordinates check that
            // the even spacing is still recognised when it is small beside them.
            points.emplace_back(300000 + i, 6000000 + j);
            levels.push_back(i + 100.0 * j);
        }
    // A second point at node (3, 2), 0.2 m off it: the node takes the mean.
    points.emplace_back(300003.2, 6000002);
    levels.push_back(203 + 10);
    const TerrainSurface grid = TerrainSurface::fromPoints(points, levels, "Lattice");
    ASSERT_TRUE(grid.isGrid());
    EXPECT_EQ(grid.nx, 41);
    EXPECT_EQ(grid.ny, 61);
    // The extent alone would give a spacing near sqrt(40 x 60 / 180000) = 0.12 m; the 1 m of the
    // lattice is kept instead, so that its points fall on nodes.
    EXPECT_EQ(grid.cell, 1.0);
    EXPECT_EQ(grid.origin, QPointF(300000, 6000000));
    EXPECT_EQ(grid.note, "2502 points averaged onto a 1.00 m grid");
    // The lattice point has 3 + 200 = 203 and the added one 213, which average to 208.
    EXPECT_EQ(grid.node(3, 2), 208.0);
    EXPECT_EQ(grid.node(40, 60), 40 + 6000.0);
}

TEST(TerrainSurface, PointsInALineAreRefusedAtAnyCount)
{
    // 2500 and 2501 lie on either side of the change from triangles to a grid, so both ways have
    // to refuse the line.
    for (const int count : {3, 2500, 2501, 100000}) {
        std::vector<QPointF> points;
        for (int i = 0; i < count; ++i)
            points.emplace_back(1000 + i * 0.01, 500);
        try {
            TerrainSurface::fromPoints(points, std::vector<double>(size_t(count), 1.0), "Line");
            // Reached only if no exception was thrown; without it a surface made from the line
            // would pass unnoticed.
            ADD_FAILURE() << count << " points in a line made a surface";
        } catch (const SurfaceFileException& e) {
            EXPECT_EQ(e.message(), "The points are all in a line.") << count;
        }
    }
}

TEST(TerrainSurface, MeshResampleAndCopy)
{
    const TerrainSurface tin = latticeTin(30, 20);
    const SurfaceMesh same = tin.mesh();
    EXPECT_EQ(same.triangles, tin.triangles);
    EXPECT_EQ(same.points, tin.points);

    // A 500 x 500 grid strides by ceil(sqrt(500 * 2 * 500 / 20000)) = 5: 99 x 99 cells.
    const TerrainSurface big = TerrainSurface::grid("", "", SurfaceRole::ground, {0, 0}, 1, 500, 500,
                                                    std::vector<std::optional<double>>(250000, 1.0));
    const SurfaceMesh strided = big.mesh();
    // Each side uses nodes 0, 5, up to 495, which makes 100 nodes and 99 cells, and 19,602
    // triangles in all.
    EXPECT_EQ(strided.triangles.size(), 2u * 99u * 99u);
    EXPECT_EQ(strided.points.size(), 100u * 100u);
    EXPECT_EQ(strided.points[1], QPointF(5, 0));

    // Gaps leave their triangles out; points are numbered in the order first looked up.
    const SurfaceMesh gapped = smallGrid().mesh();
    // The first cell lacks its upper right corner, which both of its triangles need. In the
    // second, 2, 3 and 6 are present and form the one triangle. Nodes 1 and 4 were looked up for
    // the first cell and stay in the list although no triangle uses them.
    EXPECT_EQ(gapped.triangles, (std::vector<Triangle>{{1, 3, 4}}));
    EXPECT_EQ(gapped.values, (std::vector<double>{1, 2, 4, 3, 6}));
    const SurfaceMesh meshed =
        TerrainSurface::grid("", "", SurfaceRole::ground, {0, 0}, 1, 2, 2, {1.0, 2.0, 3.0, 4.0}).mesh();
    // The corners are looked up lower left, lower right, upper right, upper left, so the levels
    // come out as 1, 2, 4, 3 and not in row order.
    EXPECT_EQ(meshed.triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));
    EXPECT_EQ(meshed.values, (std::vector<double>{1, 2, 4, 3}));

    const TerrainSurface tiny = TerrainSurface::grid("", "", SurfaceRole::ground, {0, 0}, 0.001, 3, 3,
                                                     std::vector<std::optional<double>>(9, 2.0));
    // A spacing of 0 would need endless nodes, so the request is raised to a millimetre, which the
    // note's two decimals show as 0.00.
    const TerrainSurface zero = tiny.resampled(0);
    EXPECT_EQ(zero.cell, 0.001);
    EXPECT_EQ(zero.note, "resampled to a 0.00 m grid");
    // At 12 m the note has no decimals, where 0.37 and 1.00 above show two.
    EXPECT_EQ(tin.resampled(12).note, "resampled to a 12 m grid");

    const TerrainSurface renamed = smallGrid().copyWith("Design B", SurfaceRole::other);
    EXPECT_EQ(renamed.name, "Design B");
    EXPECT_EQ(renamed.role, SurfaceRole::other);
    // The copy keeps the uuid, so it still counts as the same surface under a new name and role.
    EXPECT_EQ(renamed.uuid, "g1");
    EXPECT_EQ(renamed.gridValues, smallGrid().gridValues);
}

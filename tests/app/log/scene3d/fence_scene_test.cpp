/*
 * Checks what the builder makes of holes, sections and settings: which triangles and labels exist,
 * where the frame's origin lies and how high things reach. Scene coordinates are relative to that
 * origin and heights are multiplied by the exaggeration, 5 by default, so an expected height reads
 * (level - origin.z) * 5. Most tests vary one setting on the shared fixture; the later ones use
 * tiny inputs whose triangles can be counted by hand.
 */
#include "app/log/scene3d/fence_scene_builder.h"

#include "fence_fixture.h"

#include <gtest/gtest.h>

using namespace drelk;
using namespace drelk::test;

namespace {

// An empty id counts every triangle of the kind.
int countKind(const FenceScene& scene, const QString& kind, const QString& id = {})
{
    return static_cast<int>(std::count_if(scene.triangles.begin(), scene.triangles.end(), [&](const auto& t) {
        return t.kind == kind && (id.isEmpty() || t.id == id);
    }));
}

double maxZ(const FenceScene& scene, const QString& kind)
{
    // Without a triangle of the kind this start value is returned, which lies below any limit
    // tested here.
    double z = -1e300;
    for (const auto& t : scene.triangles)
        if (t.kind == kind)
            z = std::max({z, t.a.z, t.b.z, t.c.z});
    return z;
}

} // namespace

TEST(FenceScene, Empty)
{
    const FenceScene scene = buildFenceScene({}, {}, {});
    EXPECT_TRUE(scene.triangles.empty());
    EXPECT_TRUE(scene.labels.empty());
    EXPECT_EQ(scene.origin, (Vec3{}));
    // With nothing to show, the box defaults to 10 × 10 × 2, whose diagonal is √204 = 14.28. The
    // camera stands 1.5 diagonals away.
    EXPECT_EQ(scene.min, (Vec3{-5, -5, -1}));
    EXPECT_EQ(scene.max, (Vec3{5, 5, 1}));
    EXPECT_DOUBLE_EQ(scene.size(), 14.2828568570857);
    EXPECT_DOUBLE_EQ(fitCamera(scene).distance, 21.42428528562855);
    EXPECT_EQ(fitCamera(scene).pitch, 0.5);
    EXPECT_EQ(fitCamera(scene).yaw, -0.6);
}

TEST(FenceScene, FullFence)
{
    const FenceScene scene = buildFenceScene(fenceHoles(), fenceSections(), FenceSettings{.water = true});
    // Both sections bring the same three units; the list names each once, in order of first
    // appearance.
    EXPECT_EQ(scene.units, (QStringList{"FILL", "CLAY", "SAND"}));
    // In plan the origin is the middle of the holes' extent, x from 0 to 80 and y from -30 to 40.
    // Its height is the mean collar, 100.24.
    EXPECT_DOUBLE_EQ(scene.origin.x, 40);
    EXPECT_DOUBLE_EQ(scene.origin.y, 5);
    EXPECT_DOUBLE_EQ(scene.origin.z, (100 + 101 + 99.5 + 100.5 + 100.2) / 5);
    EXPECT_GT(countKind(scene, "panel", "s1"), 0);
    EXPECT_GT(countKind(scene, "panel", "s2"), 0);
    EXPECT_GT(countKind(scene, "ground"), 0);
    EXPECT_GT(countKind(scene, "water"), 0);
    EXPECT_EQ(scene.labels.size(), 5u);
    // Every edge is within the limit: extent 80 / 12.
    for (const auto& t : scene.triangles)
        EXPECT_LE(std::max({(t.a - t.b).length(), (t.b - t.c).length(), (t.c - t.a).length()}), 80.0 / 12 + 1e-9);
    // A panel across the bend at chainage 50 is cut into slabs: no panel triangle of s1
    // has its uv on both sides of the bend.
    for (const auto& t : scene.triangles)
        if (t.kind == "panel" && t.id == "s1") {
            // On a panel, the x of uv is the chainage along the section line.
            const double lo = std::min({(*t.uv)[0].x(), (*t.uv)[1].x(), (*t.uv)[2].x()});
            const double hi = std::max({(*t.uv)[0].x(), (*t.uv)[1].x(), (*t.uv)[2].x()});
            EXPECT_FALSE(lo < 50 - 1e-9 && hi > 50 + 1e-9);
        }
}

TEST(FenceScene, ShownHolesAndHiddenUnits)
{
    auto holes = fenceHoles();
    // This hole is on no section, so it appears only when allHoles is set.
    holes.push_back(holeAt("far", {200, 200}, 120, {110}));
    const auto sections = fenceSections();
    const FenceScene off = buildFenceScene(holes, sections, FenceSettings{.water = true});
    EXPECT_EQ(countKind(off, "stick", "far"), 0);
    EXPECT_EQ(off.labels.size(), 5u);
    // The far hole is not shown: it neither moves the frame nor carries the surfaces.
    EXPECT_DOUBLE_EQ(off.origin.x, 40);
    EXPECT_DOUBLE_EQ(off.origin.z, (100 + 101 + 99.5 + 100.5 + 100.2) / 5);
    // The highest collar on a section is bh2's: (101 - 100.24) * 5 = 3.8. The far hole's 120 would
    // have raised it.
    EXPECT_NEAR(maxZ(off, "ground"), (101 - off.origin.z) * 5, 1e-9);
    EXPECT_NEAR(maxZ(off, "water"), (97.5 - off.origin.z) * 5, 1e-9);
    const FenceScene on = buildFenceScene(holes, sections, FenceSettings{.allHoles = true});
    EXPECT_EQ(countKind(on, "stick", "far") > 0, true);
    EXPECT_EQ(on.labels.size(), 6u);

    // Hiding goes by geology name and removes the unit from panels and sticks alike, but the unit
    // stays in the list and the labels stay too.
    const FenceScene hidden = buildFenceScene(holes, sections, FenceSettings{.hidden = {"CLAY"}});
    EXPECT_EQ(hidden.units, (QStringList{"FILL", "CLAY", "SAND"}));
    for (const auto& t : hidden.triangles)
        EXPECT_NE(t.unit, QString("CLAY"));
    EXPECT_EQ(hidden.labels.size(), 5u);

    auto flagged = fenceSections();
    // Index 2 is SAND. The flag belongs to one section's document, so s2 may still show its sand.
    flagged[0].document.data["units"][2]["hidden"] = true;
    const FenceScene sandOff = buildFenceScene({}, flagged, {});
    EXPECT_EQ(sandOff.units, (QStringList{"FILL", "CLAY", "SAND"}));
    for (const auto& t : sandOff.triangles)
        EXPECT_FALSE(t.id == "s1" && t.unit == QString("SAND"));
}

// A short section through a row of close holes in a project kilometres wide: the fence is
// its panels between those holes, with thin columns, framed to them, ground on or off;
// without a section, the site.
TEST(FenceScene, ShortSectionInAWideProjectIsFramedToItsHoles)
{
    std::vector<FenceHole> holes;
    std::vector<SectionStick> onLine;
    for (int i = 0; i < 16; ++i) {
        const QString uuid = QStringLiteral("row%1").arg(i);
        // Sixteen holes 6.4 m apart run from 1000 to 1096, hence the middle at 1048 expected
        // below.
        holes.push_back(holeAt(qPrintable(uuid), {1000 + 6.4 * i, 500}, 100, {97}));
        onLine.push_back(holes.back().stick);
    }
    for (int i = 0; i < 200; ++i)
        holes.push_back(
            holeAt(qPrintable(QStringLiteral("far%1").arg(i)), {-20000 + 200.0 * i, 3000.0 * (i % 7)}, 60 + i % 40));
    const std::vector<FenceSection> sections{
        {.document = SectionDocument(sectionJson({{{1000, 500}}, {{1096, 500}}}, 96)), .sticks = onLine, .uuid = "s"}};
    for (const bool ground : {false, true}) {
        const FenceScene scene = buildFenceScene(holes, sections, FenceSettings{.ground = ground, .water = true});
        EXPECT_NEAR(scene.origin.x, 1048, 1e-9) << ground;
        EXPECT_NEAR(scene.origin.y, 500, 1e-9) << ground;
        EXPECT_DOUBLE_EQ(scene.origin.z, 100) << ground;
        EXPECT_LT(scene.max.x - scene.min.x, 100) << ground;
        EXPECT_LT(scene.max.y - scene.min.y, 2) << ground; // columns 0.64 m across
        EXPECT_GT(countKind(scene, "panel", "s"), 0);
        EXPECT_EQ(scene.labels.size(), 16u);
        // The box is about 97 × 1 × 60, the 12 m of strata being raised five times, so the camera
        // stands near 171.
        EXPECT_LT(fitCamera(scene).distance, 200) << ground;
    }
    // Before a section is chosen the picture is the whole site's ground.
    const FenceScene none = buildFenceScene(holes, {}, FenceSettings{});
    EXPECT_GT(countKind(none, "ground"), 0);
    EXPECT_GT(none.max.x - none.min.x, 30000);
}

TEST(FenceScene, Cut)
{
    const FenceScene scene =
        buildFenceScene(fenceHoles(), fenceSections(), FenceSettings{.cutAbove = 96.0, .water = true});
    // The cut drops the ground, whose lowest collar is 99.5, but leaves the water surface in place
    // although its levels also reach above 96.
    EXPECT_EQ(countKind(scene, "ground"), 0);
    EXPECT_GT(countKind(scene, "water"), 0);
    const double limit = (96.0 - scene.origin.z) * 5 + 1e-9;
    EXPECT_LE(maxZ(scene, "panel"), limit);
    EXPECT_LE(maxZ(scene, "stick"), limit);
    EXPECT_EQ(scene.labels.size(), 5u);
    // A cut above the ground keeps the columns at their collars.
    const FenceScene high = buildFenceScene(fenceHoles(), fenceSections(), FenceSettings{.cutAbove = 200.0});
    EXPECT_NEAR(maxZ(high, "stick"), (101 - high.origin.z) * 5, 1e-9);
}

TEST(FenceScene, ExplodeLiftsAndLabelHeights)
{
    FenceSettings settings{.exaggeration = 1, .explode = 2};
    const FenceScene scene = buildFenceScene({}, {fenceSections()[0]}, settings);
    std::map<QString, double> top;
    // A missing entry starts at 0, which works because all the tops are positive. The unit can be
    // dereferenced because without holes there are only panels.
    for (const auto& t : scene.triangles)
        top[*t.unit] = std::max({top[*t.unit], t.a.z, t.b.z, t.c.z});
    // Lifts count from the lowest unit: SAND 0, CLAY one step of 2, FILL two steps. Without holes
    // the origin's height is 0, so levels appear unshifted.
    EXPECT_DOUBLE_EQ(top["FILL"], 100 + 4);
    EXPECT_DOUBLE_EQ(top["CLAY"], 98 + 2);
    EXPECT_DOUBLE_EQ(top["SAND"], 94);

    // The only hole sets the origin at its own collar, so z is the label's height above it. That
    // does not shrink in proportion: a hundredth of the exaggeration still leaves 1, not 0.02.
    for (const auto& [ex, z] : std::vector<std::pair<double, double>>{{5, 2}, {0.05, 1}}) {
        const FenceScene one = buildFenceScene({holeAt("h", {0, 0}, 10)}, {}, FenceSettings{.exaggeration = ex,
                                                                                            .allHoles = true});
        ASSERT_EQ(one.labels.size(), 1u);
        EXPECT_NEAR(one.labels[0].at.z, z, 1e-12) << ex;
    }
}

TEST(FenceScene, SticksAndSurfaces)
{
    auto flat = holeAt("flat", {0, 0}, 10);
    // A stratum whose top equals its base has no height and adds no triangles.
    flat.stick.strata = {{.uuid = "x", .topRl = 5, .baseRl = 5, .graphicPattern = {}, .geologyUnit = {}}};
    const FenceScene scene =
        buildFenceScene({flat, holeAt("b", {5, 0}, 10, {8})}, {},
                        FenceSettings{.exaggeration = 0.05, .water = true, .allHoles = true});
    EXPECT_EQ(countKind(scene, "stick", "flat"), 0);
    // Eight triangles for each of the three strata. The low exaggeration leaves them 0.1, 0.2 and
    // 0.3 tall.
    EXPECT_EQ(countKind(scene, "stick", "b"), 3 * 8);
    EXPECT_EQ(countKind(scene, "ground"), 0); // two holes only
    EXPECT_EQ(countKind(scene, "water"), 0);
}

TEST(FenceScene, MalformedUnitsAndPolygonsAreSkipped)
{
    auto sections = fenceSections();
    sections.erase(sections.begin() + 1);
    // Without its id the first unit is dropped, and the polygon that refers to u1 goes with it.
    sections[0].document.data["units"][0].erase("id");
    // A number is no unit id, so this polygon is skipped while CLAY itself stays listed.
    sections[0].document.data["polygons"][1]["unit"] = 7;
    const FenceScene scene = buildFenceScene({}, sections, FenceSettings{});
    EXPECT_EQ(scene.units, (QStringList{"CLAY", "SAND"}));
    for (const auto& t : scene.triangles)
        EXPECT_EQ(t.unit, QString("SAND"));
}

TEST(FenceScene, Subdivide)
{
    const FenceTriangle t{.a = {0, 0, 0}, .b = {2, 0, 0}, .c = {0, 2, 0}, .kind = "panel", .id = "s",
                          .legend = "clay", .colour = {}, .unit = "CLAY",
                          .uv = std::array<QPointF, 3>{QPointF(0, 0), QPointF(2, 0), QPointF(0, 2)}};
    EXPECT_EQ(subdivide({t}, std::sqrt(8.0)).size(), 1u); // the longest edge exactly at the limit
    // The long edge, √8 = 2.83, exceeds 2.5, so the triangle is split at its edge midpoints, uv
    // included. The pieces' longest edge is 1.41, so one round is enough. The middle piece comes
    // last.
    const auto four = subdivide({t}, 2.5);
    ASSERT_EQ(four.size(), 4u);
    EXPECT_EQ(four[0].b, (Vec3{1, 0, 0}));
    EXPECT_EQ((*four[3].uv)[0], QPointF(1, 0));
    EXPECT_EQ(four[3].unit, QString("CLAY"));
    // Splitting stops after four rounds: 4⁴ = 256.
    EXPECT_EQ(subdivide({t}, 1e-6).size(), 256u);
    FenceTriangle bad = t;
    bad.a.x = std::nan("");
    // A length that is not a number counts as too long, and every piece keeps a bad corner, so
    // only the round limit ends this.
    EXPECT_EQ(subdivide({bad}, 100).size(), 256u);
}

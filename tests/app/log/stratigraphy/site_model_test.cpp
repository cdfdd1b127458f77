/*
 * Builds site models from a few synthetic holes and checks the grid and surfaces that come out.
 * The tests hand SiteModel::build the holes, a unit order, an optional ground function and an
 * interpolation method, then read the result by node index: ground, base and the levels of every
 * key run parallel to nodes, so one index addresses the whole column at a plan position. Bands are
 * given as depths while the surfaces are levels, so a deeper top means a lower value. Where holes
 * lack a ground level, SiteModel::hang has to run first, and its holes are what build receives.
 */
#include "app/log/stratigraphy/site_model.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace drelk;
using namespace drelk::test;

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// A right triangle with legs of 100 m and 60 m. The same bands go into all three holes, so the
// surfaces come out flat and can be checked against one number at every node. No ground level is
// passed, and the expected values put these collars at RL 10: a top 2 m down is looked for at RL
// 8.
std::vector<ModelHole> triangleHoles(std::vector<Band> bands = {}, double finalDepth = 0)
{
    return {
        modelHole({.identifier = "1", .plan = QPointF(0, 0), .finalDepth = finalDepth, .bands = bands}),
        modelHole({.identifier = "2", .plan = QPointF(100, 0), .finalDepth = finalDepth, .bands = bands}),
        modelHole({.identifier = "3", .plan = QPointF(0, 60), .finalDepth = finalDepth, .bands = bands}),
    };
}

// Needs a model with nodes: for an empty one it returns 0, which is no valid index. Of equally
// near nodes the first in grid order wins.
int nearestNode(const SiteModel& model, QPointF p)
{
    const auto it = std::min_element(model.nodes.begin(), model.nodes.end(),
                                     [&](QPointF a, QPointF b) { return distance(a, p) < distance(b, p); });
    return int(it - model.nodes.begin());
}

// Ground ≥ each existing top, in column order, ≥ base at every node.
void expectNested(const SiteModel& model)
{
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        // The running ceiling starts at the ground and drops to each top that exists. With ground
        // 10 and tops 8, none and 6 over a base of 5, the checks are 8 ≤ 10, 6 ≤ 8 and 5 ≤ 6; the
        // absent top leaves the ceiling at 8.
        double current = model.ground[i];
        for (const KeyedLevels& key : model.tops)
            if (const std::optional<double>& top = key.levels[i]) {
                EXPECT_LE(*top, current + 1e-9) << key.key.id().toStdString() << " at node " << i;
                current = *top;
            }
        // The base is held against the lowest top present, or against the ground where no key has
        // a top.
        EXPECT_LE(model.base[i], current + 1e-9) << "base at node " << i;
    }
}

} // namespace

TEST(SiteModel, TooFewPlanPointsGiveTheEmptyModel)
{
    const std::vector<ModelHole> one = {modelHole({.identifier = "1", .plan = QPointF(0, 0), .bands = {{"A", 0, 1}}})};
    const SiteModel model = SiteModel::build(one, {}, {}, Interpolation::linear, 10000);
    EXPECT_DOUBLE_EQ(model.spacing, 0);
    EXPECT_TRUE(model.nodes.empty());
    EXPECT_TRUE(model.ground.empty());
    // The key found in the hole still gets its entry, although without nodes it has no levels. The
    // collar is likewise kept as a ground point, so the horizons can be read without a grid.
    ASSERT_EQ(model.tops.size(), 1u);
    EXPECT_TRUE(model.topsOf(unitKey("A")).empty());
    EXPECT_EQ(model.horizons.ground.size(), 1u);
}

TEST(SiteModel, HolesInALineGiveNoNodes)
{
    const std::vector<ModelHole> holes = {
        modelHole({.identifier = "1", .plan = QPointF(0, 0)}),
        modelHole({.identifier = "2", .plan = QPointF(10, 10)}),
        modelHole({.identifier = "3", .plan = QPointF(20, 20)}),
    };
    const SiteModel model = SiteModel::build(holes, {}, {}, Interpolation::linear, 10000);
    // The 20 m by 20 m extent is enough for a spacing, but three points in a line enclose no area,
    // so no node falls between them.
    EXPECT_GT(model.spacing, 0);
    EXPECT_TRUE(model.nodes.empty());
    EXPECT_TRUE(model.triangles.empty());
}

TEST(SiteModel, GridOfTheHundredBySixtySite)
{
    const SiteModel triangle = SiteModel::build(triangleHoles(), {}, {}, Interpolation::linear, 10000);
    // The spacing follows from the bounding rectangle of the holes, 100 × 60 = 6000 m², not from
    // the 3000 m² of the triangle itself: √(6000 / 2500) = √2.4 ≈ 1.549 m.
    EXPECT_NEAR(triangle.spacing, std::sqrt(6000.0 / 2500), 1e-12);
    EXPECT_NEAR(triangle.spacing, 1.549, 5e-4);
    for (QPointF node : triangle.nodes) {
        // Nodes sit on whole multiples of the spacing counted from the corner of the extent, here
        // (0, 0).
        const double column = node.x() / triangle.spacing, row = node.y() / triangle.spacing;
        EXPECT_NEAR(column, std::round(column), 1e-9);
        EXPECT_NEAR(row, std::round(row), 1e-9);
        // The hypotenuse is the line x/100 + y/60 = 1, so nodes beyond it must have been dropped.
        // The tolerance admits nodes that lie on the edge up to rounding.
        EXPECT_LE(node.x() / 100 + node.y() / 60, 1 + 1e-3);
    }

    // The same extent as a rectangle: 66 × 40 grid nodes, of which the last column
    // (100.7 m) and row (60.4 m) lie beyond the holes.
    std::vector<ModelHole> corners = triangleHoles();
    corners.push_back(modelHole({.identifier = "4", .plan = QPointF(100, 60)}));
    const SiteModel rectangle = SiteModel::build(corners, {}, {}, Interpolation::linear, 10000);
    // 100 / 1.549 = 64.55 and 60 / 1.549 = 38.73, so the last column inside has index 64 and the
    // last row index 38, which makes 65 × 39 nodes. They bound 64 × 38 cells of two triangles
    // each.
    EXPECT_EQ(rectangle.nodes.size(), 65u * 39u);
    EXPECT_EQ(rectangle.triangles.size(), 64u * 38u * 2u);
    EXPECT_EQ(rectangle.nodes[1] - rectangle.nodes[0], QPointF(rectangle.spacing, 0));
    // Nodes run along x first, so index 65 opens the second row. The cell at the origin has the
    // corners 0, 1, 66 and 65 and is split along the diagonal from 0 to 66.
    EXPECT_EQ(rectangle.nodes[65], QPointF(0, rectangle.spacing));
    EXPECT_EQ(rectangle.triangles[0], (Triangle{0, 1, 66}));
    EXPECT_EQ(rectangle.triangles[1], (Triangle{0, 66, 65}));
}

TEST(SiteModel, SmoothWidensTheGridByAMargin)
{
    const SiteModel model = SiteModel::build(triangleHoles(), {}, {}, Interpolation::smooth, 10000);
    // Starting from 0, the western and southern edge of the holes, the minima stay at 0 unless the
    // grid really reaches past them.
    double minX = 0, minY = 0;
    for (QPointF node : model.nodes) {
        minX = std::min(minX, node.x());
        minY = std::min(minY, node.y());
    }
    EXPECT_NEAR(minX, -8, 1e-9);
    EXPECT_NEAR(minY, -8, 1e-9);
    // With 8 m added on every side the extent grows from 100 × 60 to 116 × 76, and the spacing is
    // taken from the widened one: √(8816 / 2500) ≈ 1.878 m.
    EXPECT_NEAR(model.spacing, std::sqrt(116.0 * 76.0 / 2500), 1e-12);
}

TEST(SiteModel, LinearTopsFromTwoPointsStayCloseToThem)
{
    // Only holes 1 and 2 reach A; the third stopped above it.
    std::vector<ModelHole> holes = {
        modelHole({.identifier = "1", .plan = QPointF(0, 0), .bands = {{"A", 5, 10}}}),
        modelHole({.identifier = "2", .plan = QPointF(100, 0), .bands = {{"A", 5, 10}}}),
        modelHole({.identifier = "3", .plan = QPointF(0, 60), .finalDepth = 2}),
    };
    const SiteModel model = SiteModel::build(holes, unitList({"A"}), {}, Interpolation::linear, 10000);
    const auto& tops = model.topsOf(unitKey("A"));
    ASSERT_EQ(tops.size(), model.nodes.size());
    int inside = 0;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        // Two points span no triangle, so A is expected only within 50 m of either of them, half
        // the distance between the two. Elsewhere the level must be absent rather than guessed.
        const bool reach = std::min(distance(model.nodes[i], QPointF(0, 0)), distance(model.nodes[i], QPointF(100, 0)))
                           <= 50 + 1e-9;
        EXPECT_EQ(tops[i].has_value(), reach) << i;
        inside += reach;
    }
    // Both outcomes must occur, otherwise the loop above would have tested just one side of the
    // limit.
    EXPECT_GT(inside, 0);
    EXPECT_LT(inside, int(tops.size()));

    // With a single control point only a node on it gets a value.
    holes[1] = modelHole({.identifier = "2", .plan = QPointF(100, 0), .finalDepth = 2});
    const SiteModel single = SiteModel::build(holes, unitList({"A"}), {}, Interpolation::linear, 10000);
    const auto& one = single.topsOf(unitKey("A"));
    // Node 0 lies exactly on hole 1 at (0, 0), the first corner of the grid.
    ASSERT_TRUE(one[0].has_value());
    EXPECT_DOUBLE_EQ(*one[0], 5);
    EXPECT_EQ(std::count_if(one.begin(), one.end(), [](auto v) { return v.has_value(); }), 1);
}

TEST(SiteModel, TopAboveTheBottomOfAShortHoleIsInterpolatedAgain)
{
    // A lies at RL 5 in the corner holes; the middle hole stopped at RL 2 without it.
    std::vector<ModelHole> holes = {
        modelHole({.identifier = "1", .plan = QPointF(0, 0), .finalDepth = 20, .bands = {{"A", 5, 6}}}),
        modelHole({.identifier = "2", .plan = QPointF(100, 0), .finalDepth = 20, .bands = {{"A", 5, 6}}}),
        modelHole({.identifier = "3", .plan = QPointF(0, 100), .finalDepth = 20, .bands = {{"A", 5, 6}}}),
        modelHole({.identifier = "short", .plan = QPointF(30, 30), .finalDepth = 8}),
    };
    const SiteModel model = SiteModel::build(holes, unitList({"A"}), {}, Interpolation::linear, 10000);
    const int middle = nearestNode(model, QPointF(30, 30));
    // The 100 m by 100 m extent gives a spacing of 2 m. This guards the next check, which means
    // something only if the node found is close to the short hole.
    ASSERT_LT(distance(model.nodes[std::size_t(middle)], QPointF(30, 30)), model.spacing);
    // The corners alone would give RL 5 here, 3 m above the bottom of a hole that did not meet A.
    // A value under 2.5 shows that the bottom at RL 2 pulled the surface down, while the corner
    // checked next keeps its 5.
    EXPECT_LT(*model.topsOf(unitKey("A"))[std::size_t(middle)], 2.5);
    EXPECT_NEAR(*model.topsOf(unitKey("A"))[0], 5, 1e-9);
    expectNested(model);
}

TEST(SiteModel, SurfacesNestFromTheGroundDown)
{
    // B is met above A in every hole: against the column A, B it is lowered to A.
    const std::vector<ModelHole> holes = triangleHoles({{"B", 1, 2}, {"A", 2, 3}}, 10);
    const SiteModel model = SiteModel::build(holes, unitList({"A", "B"}), {}, Interpolation::smooth, 10000);
    ASSERT_FALSE(model.nodes.empty());
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        // A is met 2 m down, at RL 8, and B 1 m down, at RL 9. As B comes after A in the column,
        // its 9 is cut to 8 and B fills everything from there to the holes' bottoms at RL 0.
        EXPECT_NEAR(*model.topsOf(unitKey("A"))[i], 8, 1e-9);
        EXPECT_NEAR(*model.topsOf(unitKey("B"))[i], 8, 1e-9);
        EXPECT_NEAR(model.base[i], 0, 1e-9);
        // The bottom of a key is the top of the next one below it, and the model's base for the
        // last key. A thus has no thickness here, from 8 to 8.
        EXPECT_NEAR(model.baseAt(unitKey("A"), int(i)), 8, 1e-9);
        EXPECT_NEAR(model.baseAt(unitKey("B"), int(i)), 0, 1e-9);
        // A key outside the column gets the 8 that both tops share, not the base.
        EXPECT_NEAR(model.baseAt(legendKey("none"), int(i)), 8, 1e-9);
    }

    // A ground surface at RL 7 lowers both tops to it; one at RL -5 takes the base too.
    const SiteModel low = SiteModel::build(holes, unitList({"A", "B"}), [](QPointF) { return 7.0; },
                                           Interpolation::smooth, 10000);
    // Uncapped, A stands at 8 and B at 9. The ground at 7 is the first ceiling in the column, so
    // both end at 7.
    EXPECT_NEAR(low.ground[0], 7, 1e-9);
    EXPECT_NEAR(*low.topsOf(unitKey("A"))[0], 7, 1e-9);
    const SiteModel under = SiteModel::build(holes, unitList({"A", "B"}), [](QPointF) { return -5.0; },
                                             Interpolation::linear, 10000);
    // The holes end at RL 0, above this ground, so the base has to come down with the tops or it
    // would stick out of the ground.
    EXPECT_NEAR(under.base[0], -5, 1e-9);
    EXPECT_NEAR(*under.topsOf(unitKey("B"))[0], -5, 1e-9);
}

TEST(SiteModel, InclinedHolesNestAndKeepTheirGroundOutsideTheCollars)
{
    // Holes inclined 45 degrees to the east reach 28 m beyond the collars, so the model
    // spans nodes outside the collars' triangle. Their ground comes from the collars by
    // inverse distance, never RL 0.
    std::vector<ModelHole> holes;
    const QPointF collars[] = {QPointF(0, 0), QPointF(100, 0), QPointF(0, 60)};
    // The collars rise from RL 50 to 54 and A thickens from 8 m to 10 m, so no surface is flat.
    // Reach to the east is 40 × cos 45° ≈ 28.3 m.
    for (int i = 0; i < 3; ++i)
        holes.push_back(modelHole({.identifier = std::to_string(i), .plan = collars[i], .groundLevel = 50.0 + 2 * i,
                                   .finalDepth = 40, .bands = {{"A", 0, 8.0 + i}, {"B", 8.0 + i, 20}, {"C", 20, 40}},
                                   .plunge = 45, .azimuth = 90}));
    for (Interpolation method : {Interpolation::linear, Interpolation::smooth}) {
        const SiteModel model = SiteModel::build(holes, unitList({"A", "B", "C"}), {}, method, 10000);
        // A separate surface over just the collars tells which nodes lie outside them: it has no
        // value there.
        const Surface collarSurface = triangulate({collars[0], collars[1], collars[2]}, {50, 52, 54});
        int outside = 0;
        for (std::size_t i = 0; i < model.nodes.size(); ++i) {
            outside += !collarSurface.valueAt(model.nodes[i]).has_value();
            // Weighting by inverse distance gives an average of the collar levels, so it cannot
            // leave their range of 50 to 54. A node falling back to RL 0 would fail at once.
            EXPECT_GE(model.ground[i], 50 - 1e-9) << i;
            EXPECT_LE(model.ground[i], 54 + 1e-9) << i;
        }
        // Proves that the range check above really covered a good number of nodes outside the
        // collars.
        EXPECT_GT(outside, 50);
        // The nearest node need not lie on the collar, hence the wide tolerance.
        EXPECT_NEAR(model.ground[std::size_t(nearestNode(model, QPointF(0, 0)))], 50, 1.0);
        expectNested(model);
    }
}

TEST(SiteModel, TopUnderTheBaseIsRaisedToIt)
{
    // A lies 19 m down in the corner holes; the short middle hole ends at RL 9 above it,
    // lifting the base there above A's flat surface at RL -9.
    const std::vector<ModelHole> holes = {
        modelHole({.identifier = "1", .plan = QPointF(0, 0), .finalDepth = 20, .bands = {{"A", 19, 20}}}),
        modelHole({.identifier = "2", .plan = QPointF(100, 0), .finalDepth = 20, .bands = {{"A", 19, 20}}}),
        modelHole({.identifier = "3", .plan = QPointF(0, 100), .finalDepth = 20, .bands = {{"A", 19, 20}}}),
        modelHole({.identifier = "short", .plan = QPointF(30, 30), .finalDepth = 1}),
    };
    const SiteModel model = SiteModel::build(holes, unitList({"A"}), {}, Interpolation::linear, 10000);
    const std::size_t middle = std::size_t(nearestNode(model, QPointF(30, 30)));
    // The holes' bottoms shape the base: RL -10 at the corners but RL 9 at the short hole. A was
    // not expected there, since RL -9 is deeper than the hole went, so it is the base that rises
    // through A.
    EXPECT_GT(model.base[middle], 0);
    // Exact equality, because the top takes over the value of the base. A pinches out to zero
    // thickness here instead of turning negative.
    EXPECT_DOUBLE_EQ(*model.topsOf(unitKey("A"))[middle], model.base[middle]);
    EXPECT_NEAR(*model.topsOf(unitKey("A"))[0], -9, 1e-9);
    EXPECT_DOUBLE_EQ(model.baseAt(unitKey("A"), int(middle)), model.base[middle]);
    expectNested(model);
}

// Holes without a ground level give no ground: a patch of them around the one hole with a
// level hangs from its level, not at 0 (no cone rising from 0 to it); a hole far from any
// level is left out with a finding; with a ground surface they hang from it; and where
// nothing gives a level they stay hung at 0, level with each other.
TEST(SiteModel, HolesWithoutALevelHangFromTheGroundAroundThem)
{
    // A 5 by 5 patch at 20 m steps, numbered i × 5 + j. The centre i = 2, j = 2 is P12 at (40,
    // 40), the one hole with a level.
    std::vector<ModelHole> holes;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            holes.push_back(modelHole({.identifier = "P" + std::to_string(i * 5 + j), .plan = QPointF(i * 20, j * 20),
                                       .groundLevel = i == 2 && j == 2 ? std::optional(52.0) : std::nullopt,
                                       .finalDepth = 8, .bands = {{"A", 0, 3}, {"B", 3, 8}}}));
    // 28 km from the patch, so the level of P12 must not be carried over to it.
    holes.push_back(modelHole({.identifier = "FAR", .plan = QPointF(28000, 0), .groundLevel = std::nullopt,
                               .finalDepth = 8, .bands = {{"A", 0, 3}}}));
    struct Case {
        const char* what;
        // Left empty when there is no ground surface.
        SiteModel::GroundFunction ground;
        bool levelled;  // the hole P12 keeps its level
        double expected; // the level every hole of the patch stands at
        // Holes that hang removes. With nothing to hang from anywhere, FAR stays too, as all holes
        // then share the level 0.
        std::size_t leftOut;
    } cases[]{
        {"one hole with a level", {}, true, 52.0, 1},
        {"a ground surface", [](QPointF p) { return p.x() < 1000 ? std::optional(30.0) : std::nullopt; }, false, 30.0, 1},
        {"nothing gives a level", {}, false, 0.0, 0},
    };
    for (const Interpolation interpolation : {Interpolation::linear, Interpolation::smooth})
        for (const Case& c : cases) {
            std::vector<ModelHole> given = holes;
            // Index 12 is P12, rebuilt without its level so that no hole has one.
            if (!c.levelled)
                given[12] = modelHole({.identifier = "P12", .plan = QPointF(40, 40), .groundLevel = std::nullopt,
                                       .finalDepth = 8, .bands = {{"A", 0, 3}, {"B", 3, 8}}});
            // The same ground function and method go to hang and then to build; the model is made
            // from the hung holes, without those left out.
            const SiteModel::Hung hung = SiteModel::hang(given, c.ground, interpolation);
            ASSERT_EQ(hung.holes.size(), 26 - c.leftOut) << c.what;
            for (const ModelHole& hole : hung.holes)
                EXPECT_NEAR(hole.collarRl(), c.expected, 1e-9) << c.what << " " << hole.identifier.toStdString();
            if (c.leftOut) {
                ASSERT_EQ(hung.leftOut.size(), 1u) << c.what;
                EXPECT_EQ(hung.leftOut[0].kind, ModelCheckKind::noLevel);
                EXPECT_EQ(hung.leftOut[0].message, "FAR has no RL and no hole near it has one; it is left out.");
                EXPECT_EQ(hung.leftOut[0].hole, "uuid-FAR");
            }
            const SiteModel model = SiteModel::build(hung.holes, {}, c.ground, interpolation, 10000);
            ASSERT_FALSE(model.nodes.empty()) << c.what;
            for (std::size_t i = 0; i < model.nodes.size(); ++i)
                EXPECT_NEAR(model.ground[i], c.expected, 1e-6) << c.what << " node " << i;
            expectNested(model);
            // Hung holes take their level from the ground and so must not feed it back as ground
            // points: 1 for P12, 0 under a given surface. When everything hangs at 0, all 26
            // count.
            const std::size_t grounds = c.levelled ? 1 : c.ground ? 0 : 26;
            EXPECT_EQ(model.horizons.ground.size(), grounds) << c.what << ": only holes with a level give ground";
            // Each hung hole must carry one message, and its wording depends on where the level
            // came from. That makes 25 - 1 = 24 in the first case, 25 in the second and 26 in the
            // third.
            int hanging = 0;
            for (const ModelCheck& check : model.horizons.checks)
                hanging += check.message.endsWith(c.expected == 0 && !c.ground ? " has no RL; it is hung at 0."
                                                                                : " has no RL; it hangs from the ground around it.");
            EXPECT_EQ(hanging, int(hung.holes.size()) - (c.levelled ? 1 : 0)) << c.what;
        }
}

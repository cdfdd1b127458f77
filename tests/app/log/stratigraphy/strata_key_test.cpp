/*
 * Follows strata from raw JSON records to an ordered column. A record yields a key, by unit or
 * else by legend pattern; a hole keeps the usable layers with the first top of each key; and the
 * column merges the keys of all holes into one order from top to bottom. The project's unit list
 * fixes part of that order and mean vertical depth settles the rest, so the trajectory of an
 * inclined hole matters as well.
 */
#include "app/log/stratigraphy/strat_column.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unordered_set>

using namespace drelk;
using namespace drelk::test;

namespace {

// Turns the column into plain ids in order, so a failed comparison prints the whole sequence.
QStringList ids(const StratColumn& column)
{
    QStringList result;
    for (const StrataKey& key : column.keys)
        result << key.id();
    return result;
}

} // namespace

TEST(StrataKey, UnitWinsOverLegendAndBlanksCountAsNone)
{
    // Values are trimmed before they are judged: a unit of blanks counts as absent and lets the
    // pattern decide, while a record with neither gives no key.
    struct Case {
        kit::Json stratum;
        std::optional<QString> id;
    } cases[] = {
        {{{"geology_unit", " U1 "}, {"graphic_pattern", "sand"}}, "unit:U1"},
        {{{"geology_unit", "   "}, {"graphic_pattern", " clay "}}, "legend:clay"},
        {{{"graphic_pattern", "clay"}}, "legend:clay"},
        {{{"geology_unit", ""}, {"graphic_pattern", ""}}, std::nullopt},
        {kit::Json::object(), std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<StrataKey> key = StrataKey::of(c.stratum);
        // Has to be an ASSERT: once both sides agree, a key being present means that c.id can be
        // dereferenced below.
        ASSERT_EQ(key.has_value(), c.id.has_value()) << c.stratum.dump();
        if (key) {
            EXPECT_EQ(key->id(), *c.id);
            EXPECT_EQ(key->toString(), *c.id);
        }
    }
}

TEST(StrataKey, EqualityAndHashSeparateKinds)
{
    std::unordered_set<StrataKey> keys{unitKey("SAND"), legendKey("SAND"), unitKey("SAND"), unitKey("sand")};
    // Four entries, one of them a repeat. Kind and letter case both separate keys, leaving unit
    // SAND, legend SAND and unit sand.
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_NE(unitKey("SAND"), legendKey("SAND"));
}

TEST(ModelHole, KeepsOnlyPlaceableStrataSortedByTop)
{
    const kit::Json doc = {{"identifier", "BH1"}, {"ground_level", " 12.5 "}, {"final_depth", 6}};
    // Three records cannot be placed: "flat" has no thickness, "text" has no numeric top and
    // "upside" ends above its start. "none" has valid depths and stays, though it gives no key.
    std::vector<kit::Json> strata = {
        {{"uuid", "c"}, {"geology_unit", "C"}, {"top_depth", " 3.5 "}, {"bottom_depth", 7.5}},
        {{"uuid", "flat"}, {"geology_unit", "X"}, {"top_depth", 2.0}, {"bottom_depth", 2.0}},
        {{"uuid", "text"}, {"geology_unit", "X"}, {"top_depth", "two"}, {"bottom_depth", 4}},
        {{"uuid", "upside"}, {"geology_unit", "X"}, {"top_depth", 5}, {"bottom_depth", 4}},
        {{"uuid", "none"}, {"top_depth", 0}, {"bottom_depth", 1}, {"classification_code", "CL"}},
        {{"uuid", "b1"}, {"graphic_pattern", "sand"}, {"top_depth", 1}, {"bottom_depth", 2}},
        {{"uuid", "b2"}, {"graphic_pattern", "sand"}, {"top_depth", 1}, {"bottom_depth", 3}},
    };
    const ModelHole hole = ModelHole::from(doc, QPointF(5, 6), strata, "h1");
    // Seven records less three, sorted by their tops 0, 1, 1 and 3.5.
    ASSERT_EQ(hole.layers.size(), 4u);
    EXPECT_EQ(hole.layers[0].uuid, "none");
    EXPECT_FALSE(hole.layers[0].key);
    EXPECT_EQ(hole.layers[0].classificationCode, "CL");
    EXPECT_EQ(hole.layers[1].uuid, "b1"); // equal tops keep record order
    EXPECT_EQ(hole.layers[2].uuid, "b2");
    EXPECT_EQ(hole.layers[3].uuid, "c");
    EXPECT_DOUBLE_EQ(hole.layers[3].top, 3.5);
    // The deepest layer ends at 7.5 m, below the recorded final depth of 6 m, and the larger value
    // counts.
    EXPECT_DOUBLE_EQ(hole.depth, 7.5);
    EXPECT_EQ(hole.groundLevel, 12.5);
    EXPECT_EQ(hole.identifier, "BH1");
    EXPECT_FALSE(hole.trajectory);
    // One entry per key at its shallowest top: b1 and b2 share the sand entry at 1 m, and the
    // layer without a key adds none.
    ASSERT_EQ(hole.firstTops.size(), 2u);
    EXPECT_EQ(hole.firstTops[0].first, legendKey("sand"));
    EXPECT_DOUBLE_EQ(hole.firstTops[0].second, 1);
    EXPECT_EQ(hole.firstTop(unitKey("C")), 3.5);
    // X occurs only in records that were dropped, so the hole does not know it.
    EXPECT_FALSE(hole.firstTop(unitKey("X")));
}

TEST(ModelHole, EmptyHoleIsHungAtZero)
{
    const ModelHole hole = ModelHole::from(kit::Json::object(), QPointF(1, 2), {}, "h");
    EXPECT_DOUBLE_EQ(hole.depth, 0);
    EXPECT_TRUE(hole.layers.empty());
    EXPECT_EQ(hole.identifier, "");
    EXPECT_FALSE(hole.groundLevel);
    EXPECT_DOUBLE_EQ(hole.collarRl(), 0);
    // Without a ground level the collar is taken as 0, so 3 m down the hole is level -3.
    EXPECT_DOUBLE_EQ(hole.pointAt(3).second, -3);
}

TEST(ModelHole, InclinedHoleFollowsItsTrajectory)
{
    // 30 degrees below horizontal towards grid east: 10 m along the hole is 5 m down.
    const ModelHole hole = modelHole({.identifier = "BH1", .plan = QPointF(100, 200), .groundLevel = 40,
                                      .finalDepth = 10, .plunge = 30, .azimuth = 90});
    ASSERT_TRUE(hole.trajectory);
    const auto [plan, level] = hole.pointAt(10);
    // The horizontal part is 10 × cos 30° ≈ 8.66 m, all of it along x because azimuth 90 is east.
    // The vertical part is 10 × sin 30° = 5 m, from RL 40 to 35.
    EXPECT_NEAR(plan.x(), 100 + 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(plan.y(), 200, 1e-9);
    EXPECT_NEAR(level, 35, 1e-9);
}

TEST(StratColumn, ProjectUnitsHeadTheColumnOthersFallInByMeanDepth)
{
    // B lies above A, yet the project's order A, B holds; the legend key L (mean 2 m) goes
    // before A, the first key deeper than it; X is no project unit and sorts by depth.
    std::vector<ModelHole> holes = {
        modelHole({.identifier = "1", .plan = QPointF(0, 0),
                   .bands = {{"B", 1, 2}, {"A", 3, 4}, {"X", 9, 10}}}),
    };
    holes.push_back(ModelHole::from({{"ground_level", 5}}, QPointF(10, 0),
                                    {stratum("", "clay", 2, 3)}, "2"));
    // First tops are B 1, A 3, X 9 and clay 2. Clay is placed before A because 3 is the first
    // value above 2 in column order, even though B at 1 comes later. Nothing is deeper than X, so
    // it goes last, and UNUSED drops out for lack of strata.
    EXPECT_EQ(ids(StratColumn::of(holes, unitList({"A", "B", "UNUSED"}))),
              QStringList({"legend:clay", "unit:A", "unit:B", "unit:X"}));
    EXPECT_TRUE(StratColumn::of({}, unitList({"A"})).keys.empty());
}

TEST(StratColumn, EqualMeanGoesBelowAndCodesMatchExactly)
{
    const std::vector<ModelHole> holes = {
        modelHole({.identifier = "1", .plan = QPointF(0, 0), .bands = {{"A", 2, 3}, {"a", 2, 3}, {"B", 5, 6}}}),
    };
    // The code a differs from the project's A, so it is placed by depth. Its mean of 2 equals A's,
    // and only a strictly deeper key stops it: it passes A and lands before B at 5.
    EXPECT_EQ(ids(StratColumn::of(holes, unitList({"A", "B"}))), QStringList({"unit:A", "unit:a", "unit:B"}));
}

TEST(StratColumn, InclinedHoleCountsVerticalDepth)
{
    // Along the hole the legend's top lies at 10 m, deeper than C's 6 m; vertically it
    // lies at 5 m, so it goes between A and C.
    std::vector<ModelHole> holes = {
        modelHole({.identifier = "1", .plan = QPointF(0, 0), .bands = {{"A", 0, 6}, {"C", 6, 8}}}),
    };
    // A plunge of 30 degrees halves the depth: 10 × sin 30° = 5 m, between A at 0 and C at 6.
    holes.push_back(ModelHole::from({{"ground_level", 20}, {"borehole_data", {{"plunge_deg", 30}}}},
                                    QPointF(10, 0), {stratum("", "clay", 10, 12)}, "2"));
    const StratColumn column = StratColumn::of(holes, unitList({"A", "C"}));
    EXPECT_EQ(ids(column), QStringList({"unit:A", "legend:clay", "unit:C"}));
    EXPECT_EQ(column.indexOf(unitKey("C")), 2);
    // A is present as a unit, but a legend key of the same value is another key and gives -1.
    EXPECT_EQ(column.indexOf(legendKey("A")), -1);
}

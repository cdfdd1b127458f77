/*
 * Checks how a set of holes and an ordered column of units turn into the level points that
 * surfaces are drawn through, along with the findings reported on the way. Each test builds its
 * holes, derives the column from them and a unit list, and passes both to Horizons::of. Points are
 * kept per key as tops where the unit is met or pinches out, and separately as levels below which
 * it must lie. Ground and base points follow the order of the holes, so tests pick them out by
 * index.
 */
#include "app/log/stratigraphy/horizons.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

using namespace drelk;
using namespace drelk::test;

namespace {

// Holds the fields the tests compare, with a defaulted equality so that whole lists can be checked
// at once.
struct Finding {
    ModelCheckKind kind;
    QString message;
    std::optional<QString> hole;
    bool operator==(const Finding&) const = default;
};

// Keeps the order of the checks, so the comparisons also pin down the order in which findings are
// reported.
std::vector<Finding> findings(const Horizons& horizons)
{
    std::vector<Finding> result;
    for (const ModelCheck& check : horizons.checks)
        result.push_back({check.kind, check.message, check.hole});
    return result;
}

std::vector<double> levels(const std::vector<HorizonPoint>& points)
{
    std::vector<double> result;
    for (const HorizonPoint& p : points)
        result.push_back(p.level);
    return result;
}

} // namespace

TEST(Horizons, FindingsComeInTheirOrderWithTheirTexts)
{
    // BH1 has no ground level and returns to A and then B after the other unit has come between,
    // giving one repeat finding for each return.
    std::vector<ModelHole> holes = {
        modelHole({.identifier = "BH1", .plan = QPointF(0, 0), .groundLevel = std::nullopt,
                   .bands = {{"A", 0, 1}, {"B", 1, 2}, {"A", 4.5, 5}, {"B", 6, 7}}}),
        modelHole({.identifier = "BH2", .plan = QPointF(10, 0), .bands = {{"B", 2, 5}, {"A", 5, 6}}}),
    };
    // Built directly because modelHole makes strata with units only. One stratum has just a legend
    // and two have no key; a pattern of a single blank counts as none.
    holes.push_back(ModelHole::from(
        {{"identifier", "BH3"}, {"ground_level", 3}}, QPointF(0, 10),
        {stratum("", "clay", 10, 11), stratum("", "", 11, 12), stratum("", " ", 12, 13)}, "uuid-BH3"));
    const Horizons horizons = Horizons::of(StratColumn::of(holes, unitList({"A", "B"})), holes);
    // Findings about the whole set come first and carry no hole. Those about single holes follow,
    // in hole order.
    const std::vector<Finding> expected = {
        {ModelCheckKind::unkeyed, "2 strata have neither a unit nor a legend and are left out of the surfaces.",
         std::nullopt},
        {ModelCheckKind::fallback, "1 stratum has no geology unit and join on their legend (Assign units).",
         std::nullopt},
        {ModelCheckKind::noLevel, "BH1 has no RL; it is hung at 0.", "uuid-BH1"},
        {ModelCheckKind::repeat, "BH1: A again at 4.50 m; shown on the hole only.", "uuid-BH1"},
        {ModelCheckKind::repeat, "BH1: B again at 6.00 m; shown on the hole only.", "uuid-BH1"},
        {ModelCheckKind::inverted, "BH2: B is above A, against the column.", "uuid-BH2"},
    };
    EXPECT_EQ(findings(horizons), expected);
    // The hung hole's points all lie at or below RL 0.
    EXPECT_DOUBLE_EQ(horizons.ground[0].level, 0);
    // The base follows the deepest stratum, 7 m, although the hole's final depth was left at 0.
    EXPECT_DOUBLE_EQ(horizons.base[0].level, -7);
    EXPECT_DOUBLE_EQ(horizons.topsOf(unitKey("A"))[0].level, 0);
    EXPECT_DOUBLE_EQ(horizons.topsOf(unitKey("B"))[0].level, -1);
}

TEST(Horizons, ContinuedKeysAreNoRepeatAndOnlyTheFirstInversionCounts)
{
    std::vector<ModelHole> holes = {
        modelHole({.identifier = "1", .plan = QPointF(0, 0), .bands = {{"A", 0, 1}, {"A", 1, 2}}}),
        // C above B above A: two inverted pairs, one finding.
        modelHole({.identifier = "2", .plan = QPointF(1, 0), .bands = {{"C", 0, 1}, {"B", 1, 2}, {"A", 2, 3}}}),
    };
    // The two A strata are parted only by one without a key. As that one is left out, A counts as
    // continued and not as a repeat.
    holes.push_back(ModelHole::from({{"identifier", "3"}, {"ground_level", 1}}, QPointF(2, 0),
                                    {stratum("A", "", 0, 1), stratum("", "", 1, 2), stratum("A", "", 2, 3)}, "3"));
    const Horizons horizons = Horizons::of(StratColumn::of(holes, unitList({"A", "B", "C"})), holes);
    const std::vector<Finding> expected = {
        {ModelCheckKind::unkeyed, "1 stratum has neither a unit nor a legend and are left out of the surfaces.",
         std::nullopt},
        {ModelCheckKind::inverted, "2: B is above A, against the column.", "uuid-2"},
    };
    EXPECT_EQ(findings(horizons), expected);
}

TEST(Horizons, MissingKeysPinchOutOrLieBelowTheHole)
{
    // Ground is at 10 in each hole. The second lacks A but reaches B, so A is taken to pinch out
    // at the top of B, level 8. The third meets neither unit and ends at level 7, so all it can
    // say is that both lie deeper.
    const std::vector<ModelHole> holes = {
        modelHole({.identifier = "full", .plan = QPointF(0, 0), .bands = {{"A", 1, 2}, {"B", 2, 4}}}),
        modelHole({.identifier = "noA", .plan = QPointF(10, 0), .bands = {{"B", 2, 4}}}),
        modelHole({.identifier = "short", .plan = QPointF(20, 0), .finalDepth = 3}),
        // Inclined: its base point lies 6 m along its azimuth, 8 m down.
        modelHole({.identifier = "inclined", .plan = QPointF(30, 0), .finalDepth = 10,
                   .plunge = std::asin(0.8) * 180 / M_PI, .azimuth = 0}),
    };
    const Horizons horizons = Horizons::of(StratColumn::of(holes, unitList({"A", "B"})), holes);
    ASSERT_EQ(horizons.tops.size(), 2u);
    EXPECT_EQ(horizons.tops[0].key, unitKey("A"));
    EXPECT_EQ(levels(horizons.topsOf(unitKey("A"))), std::vector<double>({9, 8}));
    EXPECT_EQ(levels(horizons.topsOf(unitKey("B"))), std::vector<double>({8, 8}));
    // The third hole ends at 10 - 3 = 7 and the inclined one at 10 - 8 = 2. The first two add
    // nothing here, since they give each unit a top.
    EXPECT_EQ(levels(horizons.belowOf(unitKey("A"))), std::vector<double>({7, 2}));
    EXPECT_EQ(levels(horizons.belowOf(unitKey("B"))), std::vector<double>({7, 2}));
    const HorizonPoint& base = horizons.base[3];
    // With an azimuth of 0 the hole runs towards positive y, so x stays at 30 and y grows by 10 x
    // 0.6 = 6.
    EXPECT_NEAR(base.plan.x(), 30, 1e-9);
    EXPECT_NEAR(base.plan.y(), 6, 1e-9);
    // The limit sits under the end of the inclined hole, not under its collar.
    EXPECT_EQ(horizons.belowOf(unitKey("A"))[1].plan, base.plan);
    EXPECT_EQ(horizons.ground[3].plan, QPointF(30, 0));
    EXPECT_TRUE(horizons.checks.empty());
}

TEST(Horizons, EmptyColumnStillGivesGroundBaseAndHoleFindings)
{
    const std::vector<ModelHole> holes = {
        modelHole({.identifier = "BH1", .plan = QPointF(0, 0), .groundLevel = std::nullopt, .finalDepth = 4}),
    };
    // Without keys there is nothing to make tops from, but the ground, the base and the missing
    // level are still reported. The hole hangs at 0, so its 4 m put the base at -4.
    const Horizons horizons = Horizons::of(StratColumn{}, holes);
    EXPECT_TRUE(horizons.tops.empty());
    EXPECT_TRUE(horizons.below.empty());
    EXPECT_EQ(levels(horizons.ground), std::vector<double>({0}));
    EXPECT_EQ(levels(horizons.base), std::vector<double>({-4}));
    ASSERT_EQ(horizons.checks.size(), 1u);
    EXPECT_EQ(horizons.checks[0].kind, ModelCheckKind::noLevel);
}

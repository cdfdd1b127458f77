#include "app/log/stratigraphy/site_model.h"
#include "app/log/stratigraphy/unit_volumes.h"
#include "model_fixtures.h"

#include <gtest/gtest.h>

using namespace drelk;
using namespace drelk::test;

namespace {

// Four holes at the corners of a 100 m × 50 m rectangle with flat layers: A from RL 10
// to 8 and B from 8 to the holes' bottoms at RL 5, the base of the model. The grid
// spacing comes out at exactly 2 m.
SiteModel rectangleModel()
{
    const std::vector<Band> bands = {{"A", 0, 2}, {"B", 2, 5}};
    std::vector<ModelHole> holes;
    for (QPointF plan : {QPointF(0, 0), QPointF(100, 0), QPointF(100, 50), QPointF(0, 50)})
        holes.push_back(modelHole({.identifier = "H", .plan = plan, .finalDepth = 5, .bands = bands}));
    return SiteModel::build(holes, unitList({"A", "B"}), {}, Interpolation::linear, 10000);
}

LevelFunction level(double value)
{
    return [value](QPointF) { return std::optional<double>(value); };
}

// One 10 m square of two triangles (0, 1, 2) and (0, 2, 3), 50 m² each, base at RL 0.
SiteModel squareModel(std::vector<KeyedLevels> tops)
{
    SiteModel model;
    for (const KeyedLevels& k : tops)
        model.column.keys.push_back(k.key);
    model.nodes = {QPointF(0, 0), QPointF(10, 0), QPointF(10, 10), QPointF(0, 10)};
    model.triangles = {{0, 1, 2}, {0, 2, 3}};
    model.ground = {10, 10, 10, 10};
    model.base = {0, 0, 0, 0};
    model.tops = std::move(tops);
    return model;
}

constexpr std::optional<double> none = std::nullopt;

} // namespace

TEST(UnitVolumes, FlatLayersUnderARectangle)
{
    const SiteModel model = rectangleModel();
    ASSERT_FALSE(model.triangles.empty());
    const double area = modelArea(model, {});
    EXPECT_NEAR(area, 5000, 5);

    // Proposed RL 9 cuts the top metre of A and leaves B whole.
    const std::vector<UnitVolume> v = unitVolumes(model, {}, level(9));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].key, unitKey("A"));
    EXPECT_EQ(v[1].key, unitKey("B"));
    EXPECT_NEAR(v[0].volume, 5000 * 2.0, 10);
    EXPECT_NEAR(v[1].volume, 5000 * 3.0, 15);
    EXPECT_NEAR(v[0].area, 5000, 5);
    EXPECT_NEAR(v[1].area, 5000, 5);
    EXPECT_NEAR(v[0].inCut, 5000 * 1.0, 5);
    EXPECT_NEAR(v[1].inCut, 0, 1e-9);

    // Below the base every unit is wholly in cut.
    for (const UnitVolume& u : unitVolumes(model, {}, level(1)))
        EXPECT_NEAR(u.inCut, u.volume, 1e-6) << u.key.id().toStdString();
    // Where there is no proposed level nothing is in cut.
    for (const UnitVolume& u : unitVolumes(model, {}, [](QPointF) { return none; }))
        EXPECT_EQ(u.inCut, 0) << u.key.id().toStdString();
}

TEST(UnitVolumes, SlopingProposedLevelAndRegion)
{
    const SiteModel model = rectangleModel();
    // RL 6 at the west edge rising to 10 at the east: A (10 to 8) is cut over
    // ∫ min(2, 4 − 0.04x) dx × 50 = 7500 m³, B (8 to 5) over ∫ max(0, 2 − 0.04x) dx × 50 = 2500 m³.
    const LevelFunction sloping = [](QPointF p) { return std::optional<double>(6 + 0.04 * p.x()); };
    const std::vector<UnitVolume> all = unitVolumes(model, {}, sloping);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NEAR(all[0].inCut, 7500, 7.5);
    EXPECT_NEAR(all[1].inCut, 2500, 2.5);

    // The western half of the site holds half of each unit and all of B's cut.
    const InsideFunction west = [](QPointF p) { return p.x() < 50; };
    EXPECT_NEAR(modelArea(model, west), 2500, 2.5);
    const std::vector<UnitVolume> half = unitVolumes(model, west, sloping);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_NEAR(half[0].volume, 5000, 5);
    EXPECT_NEAR(half[1].volume, 7500, 7.5);
    EXPECT_NEAR(half[0].area, 2500, 2.5);
    EXPECT_NEAR(half[0].inCut, 5000, 5);
    EXPECT_NEAR(half[1].inCut, 2500, 2.5);
}

TEST(UnitVolumes, BottomsAbsentTopsAndPinchedOutUnits)
{
    // A is everywhere; P is pinched out (zero thickness) on B; B has no top at node 3, so
    // A reaches the base there and B's second triangle counts for nothing.
    const SiteModel model = squareModel({
        {unitKey("A"), {10, 10, 10, 10}},
        {legendKey("P"), {5, 5, 5, none}},
        {unitKey("B"), {5, 5, 5, none}},
    });
    const std::vector<UnitVolume> v = unitVolumes(model, {}, level(7));
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].key, legendKey("P"));

    // A's thickness is 5, 5, 5 and 10 at node 3: 50 × 5 + 50 × 20/3.
    EXPECT_NEAR(v[0].volume, 250 + 1000.0 / 3, 1e-9);
    EXPECT_DOUBLE_EQ(v[0].area, 100);
    EXPECT_NEAR(v[0].inCut, 100 * 3.0, 1e-9); // 3 m above RL 7 at every corner

    EXPECT_EQ(v[1].volume, 0);
    EXPECT_EQ(v[1].area, 0);
    EXPECT_EQ(v[1].inCut, 0);

    EXPECT_DOUBLE_EQ(v[2].volume, 250);
    EXPECT_DOUBLE_EQ(v[2].area, 50);
    EXPECT_EQ(v[2].inCut, 0); // the proposed level stands above B's top

    // Below B's bottom all of B is in cut; with no level at node 3 only the first
    // triangle has a thickness in cut for A.
    const LevelFunction belowBottom = [](QPointF p) {
        return p == QPointF(0, 10) ? none : std::optional<double>(-1);
    };
    const std::vector<UnitVolume> deep = unitVolumes(model, {}, belowBottom);
    EXPECT_DOUBLE_EQ(deep[2].inCut, 250);
    EXPECT_DOUBLE_EQ(deep[0].inCut, 250);
}

TEST(UnitVolumes, EmptyModelGivesZeroPerKey)
{
    const std::vector<ModelHole> one = {modelHole({.identifier = "1", .plan = QPointF(0, 0), .bands = {{"A", 0, 1}}})};
    const SiteModel model = SiteModel::build(one, {}, {}, Interpolation::linear, 10000);
    const std::vector<UnitVolume> v = unitVolumes(model, {}, level(0));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].key, unitKey("A"));
    EXPECT_EQ(v[0].volume, 0);
    EXPECT_EQ(v[0].area, 0);
    EXPECT_EQ(v[0].inCut, 0);
    EXPECT_EQ(modelArea(model, {}), 0);
}

TEST(UnitVolumes, CsvNamesUnitsByLabelElseKeyValue)
{
    const std::vector<UnitVolume> units = {
        {.area = 12.34, .inCut = 1, .key = unitKey("SST"), .volume = 100.06},
        {.area = 2, .inCut = 0, .key = legendKey("clay"), .volume = 3},
    };
    const UnitLabel label = [](const StrataKey& key) -> std::optional<QString> {
        if (key == unitKey("SST"))
            return QStringLiteral("Sandstone, weathered");
        return std::nullopt;
    };
    const QStringList labelled = volumesCsv({}, "E", label, "P", units, std::nullopt).split(u'\n');
    ASSERT_EQ(labelled.size(), 12); // 7 lines, empty line, heading, 2 units, trailing empty
    EXPECT_EQ(labelled[9], QStringLiteral("\"Sandstone, weathered\",100.1,12.3,1.0"));
    EXPECT_EQ(labelled[10], QStringLiteral("clay,3.0,2.0,0.0"));

    const QStringList unlabelled = volumesCsv({}, "E", {}, "P", units, std::nullopt).split(u'\n');
    ASSERT_EQ(unlabelled.size(), 12);
    EXPECT_EQ(unlabelled[9], QStringLiteral("SST,100.1,12.3,1.0"));
}

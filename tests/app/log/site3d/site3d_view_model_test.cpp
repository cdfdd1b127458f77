// The 3D page's model over twenty placed holes: what is built again for which change,
// the light model and scene while turning, the camera, the status text and the
// off-ground findings.

#include "app/log/reference.h"
#include "app/log/site3d/site3d_view_model.h"
#include "app/log/site3d/unit_assignment.h"
#include "tests/app/log/site3d/corridor_fixture.h"
#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "tests/core/src/await_task.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Holes on a 5 × 4 grid 20 m apart, ground at 50, three units each, water at 3 m.
Site3dInputs inputs()
{
    Site3dInputs in;
    in.units = {GeologyUnit{.code = "FILL", .name = "Fill", .colour = "#8C6D46", .notes = {}},
                GeologyUnit{.code = "CL", .name = {}, .colour = {}, .notes = {}}};
    for (int i = 0; i < 20; ++i) {
        PlacedHole hole{.uuid = QStringLiteral("h%1").arg(i),
                        .document = Json{{"identifier", "BH" + std::to_string(i + 1)}, {"ground_level", 50.0},
                                         {"final_depth", 10.0}},
                        .plan = QPointF((i % 5) * 20.0, (i / 5) * 20.0)};
        const double fillBase = 1 + (i % 3) * 0.5;
        hole.strata = {Json{{"uuid", "a"}, {"top_depth", 0}, {"bottom_depth", fillBase}, {"geology_unit", "FILL"},
                            {"graphic_pattern", "made_ground"}},
                       Json{{"uuid", "b"}, {"top_depth", fillBase}, {"bottom_depth", 6}, {"geology_unit", "CL"},
                            {"graphic_pattern", "clay"}},
                       Json{{"uuid", "c"}, {"top_depth", 6}, {"bottom_depth", 10}, {"graphic_pattern", "sand"}}};
        hole.groundwater = {Json{{"depth", 3.0}}, Json{{"depth", "deep"}}};
        in.holes.push_back(hole);
    }
    return in;
}

struct ModelTest : ::testing::Test {
    kit::MemoryDeviceStore store;
    kit::FakeClock clock;
    Reference reference{Json{{"ground_patterns", Json::array({Json{{"code", "clay"}, {"name", "Clay"},
                                                                   {"default_colour", "#C8A060"}}})}}};
    Site3dViewModel view{reference, store, clock, "p1"};
};

} // namespace

TEST_F(ModelTest, WhatEachChangeBuildsAgain)
{
    testing_support::awaitTask(view.record().restore());
    const Site3dInputs in = inputs();
    view.update(in);
    EXPECT_EQ(view.modelBuilds(), 1);
    EXPECT_EQ(view.sceneBuilds(), 1);
    view.update(in);
    EXPECT_EQ(view.sceneBuilds(), 1);
    // Colouring: the scene only. Detail or interpolation: both.
    view.change(view.settings().copyWith({.colourBy = ColourBy::symbol}));
    view.update(in);
    EXPECT_EQ(view.modelBuilds(), 1);
    EXPECT_EQ(view.sceneBuilds(), 2);
    view.change(view.settings().copyWith({.interpolation = Interpolation::smooth}));
    view.update(in);
    EXPECT_EQ(view.modelBuilds(), 2);
    EXPECT_EQ(view.sceneBuilds(), 3);

    // At the normal detail a light model of budget 6000 is held; at detail 0 one serves both.
    EXPECT_NE(view.lightModel(), view.model());
    view.change(view.settings().copyWith({.detail = 0}));
    view.update(in);
    EXPECT_EQ(view.lightModel(), view.model());

    // Water from the shallowest numeric depth; styles from units and patterns.
    const auto water = std::count_if(view.scene()->triangles.begin(), view.scene()->triangles.end(),
                                     [](const FenceTriangle& t) { return t.kind == "water"; });
    EXPECT_GT(water, 0);
    const SiteStyle fill = view.styles().value(StrataKey{StrataKeyKind::unit, "FILL"});
    EXPECT_EQ(fill.label, "FILL · Fill");
    EXPECT_EQ(fill.colour, QString("#8C6D46"));
    EXPECT_EQ(fill.legend, QString("made_ground"));
    const SiteStyle clay = view.styles().value(StrataKey{StrataKeyKind::unit, "CL"});
    EXPECT_EQ(clay.label, "CL");
    EXPECT_EQ(clay.colour, QString("#C8A060"));
    EXPECT_EQ(view.styles().value(StrataKey{StrataKeyKind::legend, "sand"}).label, "sand");
}

// The two halves of a pass: a build shows nothing until it is adopted, and takes from the
// pass before it what its keys say is still current.
TEST_F(ModelTest, ABuildIsShownOnlyWhenAdopted)
{
    testing_support::awaitTask(view.record().restore());
    const Site3dInputs in = inputs();
    const auto first = Site3dViewModel::build(nullptr, in, view.settings(), reference);
    EXPECT_EQ(view.scene(), nullptr);
    EXPECT_FALSE(view.camera().has_value());
    const auto again = Site3dViewModel::build(first, in, view.settings(), reference);
    EXPECT_EQ(again->model, first->model);
    EXPECT_EQ(again->scene, first->scene);
    const auto recoloured
        = Site3dViewModel::build(first, in, view.settings().copyWith({.colourBy = ColourBy::symbol}), reference);
    EXPECT_EQ(recoloured->model, first->model);
    EXPECT_NE(recoloured->scene, first->scene);

    view.adopt(recoloured);
    EXPECT_EQ(view.scene(), recoloured->scene.get());
    EXPECT_EQ(view.modelHoles().size(), 20u);
    EXPECT_TRUE(view.camera().has_value());
    EXPECT_EQ(view.modelBuilds(), 1);
    EXPECT_EQ(view.sceneBuilds(), 1);
}

TEST_F(ModelTest, LightWhileTurningAndTheCamera)
{
    testing_support::awaitTask(view.record().restore());
    const Site3dInputs in = inputs();
    view.update(in);
    ASSERT_TRUE(view.camera());
    EXPECT_FALSE(view.record().cameraSetByUser());
    const QString still = view.statusText();
    EXPECT_TRUE(still.startsWith("Drag to turn · Shift+drag to move · scroll to zoom · click a hole to open its log sheet"
                                 "   ·   20 holes   ·   grid "))
        << still.toStdString();
    EXPECT_TRUE(still.endsWith(QString::number(view.scene()->triangles.size()) + " triangles"));

    int ended = 0;
    view.onMovingEnded = [&] { ++ended; };
    for (int i = 0; i < 5; ++i) {
        view.change(std::nullopt, view.camera()->copyWith({.yaw = 0.1 * i}), true);
        clock.advance(std::chrono::milliseconds(100));
    }
    EXPECT_NE(view.shownScene(), view.scene());
    EXPECT_TRUE(view.statusText("BH3").startsWith("BH3   ·   "));
    EXPECT_TRUE(view.statusText().endsWith(" triangles (light while turning)"));
    clock.advance(std::chrono::milliseconds(159));
    EXPECT_TRUE(view.moving());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(view.moving());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(view.shownScene(), view.scene());

    // A camera the user set stays when the scene is built again.
    EXPECT_TRUE(view.record().cameraSetByUser());
    const FenceCamera kept = *view.camera();
    Site3dInputs more = in;
    more.holes.pop_back();
    view.update(more);
    EXPECT_EQ(view.camera()->yaw, kept.yaw);
    EXPECT_EQ(view.camera()->target, kept.target);
}

TEST_F(ModelTest, OffGroundFindings)
{
    const auto hole = [](std::optional<double> ground) {
        return ModelHole{.uuid = "h3", .identifier = "BH03", .plan = {5, 5}, .groundLevel = ground, .depth = 5,
                         .layers = {}, .trajectory = {}, .firstTops = {}};
    };
    const auto surface = [](double level) {
        return TerrainSurface("s1", "Survey 2023", SurfaceRole::ground, {{0, 0}, {20, 0}, {0, 20}},
                              {level, level, level}, {{0, 1, 2}});
    };
    const TerrainSurface survey = surface(12.10);
    const std::vector<ModelCheck> found = Site3dViewModel::offGround({hole(12.40)}, &survey);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, "BH03: RL 12.40, Survey 2023 12.10 (+0.30 m). Set RL from surface?");
    EXPECT_EQ(found[0].hole, QString("h3"));
    for (const auto& [level, message] : std::vector<std::pair<double, QString>>{
             {10.15, {}}, {10.20, {}}, {10.25, "BH03: RL 10.00, Survey 2023 10.25 (-0.25 m). Set RL from surface?"}}) {
        const TerrainSurface s = surface(level);
        const std::vector<ModelCheck> checks = Site3dViewModel::offGround({hole(10.00)}, &s);
        EXPECT_EQ(checks.empty() ? QString() : checks[0].message, message) << level;
    }
    EXPECT_TRUE(Site3dViewModel::offGround({hole(std::nullopt)}, &survey).empty());
    EXPECT_TRUE(Site3dViewModel::offGround({hole(12.40)}, nullptr).empty());
    EXPECT_EQ(Site3dViewModel::recordsKey({"b", "a", "c"}), "a,b,c");
}

// A slice through a row of holes 6 m apart, a metre or two off its line, in a site 20 km
// across: its
// scene models the ground between those holes (solids along the line) and is framed
// to them; the whole model is kept for everything else.
TEST_F(ModelTest, ASliceIsModelledFromTheHolesAlongIt)
{
    testing_support::awaitTask(view.record().restore());
    Site3dInputs in = inputs();
    for (PlacedHole& hole : in.holes)
        hole.plan = QPointF(hole.plan.x() * 200, hole.plan.y() * 200);
    for (int i = 0; i < 16; ++i) {
        PlacedHole hole = in.holes.front();
        hole.uuid = QStringLiteral("row%1").arg(i);
        hole.plan = QPointF(30000 + 6.0 * i, 100 + (i % 2 ? 1.5 : -1.0));
        in.holes.push_back(hole);
    }
    in.sections = {{QStringLiteral("s1"), {QPointF(29997, 100), QPointF(30093, 100)}}};
    view.update(in);
    const SiteModel* whole = view.model();
    view.change(view.settings().copyWith({.slice = QStringLiteral("s1")}));
    view.update(in);
    EXPECT_EQ(view.model(), whole);
    const FenceScene& scene = *view.scene();
    const auto solids = std::count_if(scene.triangles.begin(), scene.triangles.end(),
                                      [](const FenceTriangle& t) { return t.kind == "solid"; });
    EXPECT_GT(solids, 0);
    EXPECT_EQ(scene.labels.size(), 16u);
    EXPECT_LT(scene.max.x - scene.min.x, 150);
    EXPECT_LT(scene.max.y - scene.min.y, 60);
    EXPECT_EQ(view.shownScene(), view.scene());
}

// The strata with neither a unit nor a legend are counted once, the same way, by the
// model's finding and by the assign-units dialog: those of holes without a position and
// those whose depths the model cannot read are counted by both, and a second import of
// the same holes (new rows in another investigation) doubles both counts alike.
TEST_F(ModelTest, StrataWithoutAKeyCountTheSameForTheModelAndAssignUnits)
{
    testing_support::awaitTask(view.record().restore());
    Site3dInputs in = inputs();
    // Five placed holes get a bare stratum, one of them a second whose depths do not read.
    for (int i = 0; i < 5; ++i)
        in.holes[std::size_t(i)].strata.push_back(Json{{"uuid", "d"}, {"top_depth", 10}, {"bottom_depth", 12}});
    in.holes[0].strata.push_back(Json{{"uuid", "e"}, {"top_depth", 12}, {"bottom_depth", "?"}, {"geology_unit", " "}});
    // Two holes without coordinates, three bare strata between them and one with a unit.
    const std::vector<std::vector<Json>> unplaced{
        {Json{{"uuid", "u1"}, {"top_depth", 0}, {"bottom_depth", 1}},
         Json{{"uuid", "u2"}, {"top_depth", 1}, {"bottom_depth", 2}, {"geology_unit", "CL"}}},
        {Json{{"uuid", "u3"}, {"top_depth", 0}, {"bottom_depth", 1}, {"graphic_pattern", ""}},
         Json{{"uuid", "u4"}, {"top_depth", 1}, {"bottom_depth", 2}}}};

    const auto counts = [&](int copies) {
        Site3dInputs site = in;
        std::vector<StratumEntry> rows;
        for (int copy = 1; copy < copies; ++copy)
            for (const PlacedHole& hole : in.holes)
                site.holes.push_back(hole);
        for (const PlacedHole& hole : site.holes)
            for (const Json& stratum : hole.strata)
                rows.push_back({.editable = true, .hole = hole.uuid, .holeIdentifier = "", .stratum = stratum});
        site.unplacedUnkeyed = 0;
        for (int copy = 0; copy < copies; ++copy)
            for (const std::vector<Json>& strata : unplaced) {
                site.unplacedUnkeyed += unkeyedStrata(strata, [](const Json& s) -> const Json& { return s; });
                for (const Json& stratum : strata)
                    rows.push_back({.editable = true, .hole = "x", .holeIdentifier = "", .stratum = stratum});
            }
        view.update(site);
        QString finding;
        for (const ModelCheck& check : view.findings())
            if (check.kind == ModelCheckKind::unkeyed)
                finding = check.message;
        const UnitAssignment dialog(rows, {}, [](const QString& c) { return c; }, [](const QString&) { return QString(); });
        return std::pair(finding, dialog.bare());
    };
    const auto [once, bareOnce] = counts(1);
    EXPECT_EQ(bareOnce, 9);
    EXPECT_EQ(once, "9 strata have neither a unit nor a legend and are left out of the surfaces.");
    const auto [twice, bareTwice] = counts(2);
    EXPECT_EQ(bareTwice, 18);
    EXPECT_EQ(twice, "18 strata have neither a unit nor a legend and are left out of the surfaces.");
}

namespace {

Site3dInputs corridorInputs(double raise = 0)
{
    const test::CorridorHoles site = test::corridorHoles();
    Site3dInputs in;
    for (std::size_t i = 0; i < site.holes.size(); ++i) {
        Json document = site.documents[i];
        document["ground_level"] = document["ground_level"].get<double>() + raise;
        in.holes.push_back({.uuid = site.holes[i].uuid, .document = document, .plan = site.holes[i].plan,
                            .strata = site.strata[i]});
    }
    return in;
}

} // namespace

// A flight to a hole of a 27 km site ends centred on the hole halfway down and close to
// it (a few hole spacings away), not a quarter of the site away where nothing changes.
TEST_F(ModelTest, FlightToAHoleOfALongSiteComesClose)
{
    testing_support::awaitTask(view.record().restore());
    view.update(corridorInputs());
    const FenceScene& scene = *view.scene();
    const FenceCamera fitted = *view.camera();
    const ModelHole& hole = view.modelHoles()[150];
    const FenceCamera end = view.flightTo(hole, fitted);
    const auto [plan, level] = hole.pointAt(hole.depth / 2);
    EXPECT_NEAR(end.target.x, plan.x() - scene.origin.x, 1e-6);
    EXPECT_NEAR(end.target.y, plan.y() - scene.origin.y, 1e-6);
    EXPECT_NEAR(end.target.z, (level - scene.origin.z) * view.settings().exaggeration, 1e-6);
    EXPECT_EQ(end.yaw, fitted.yaw);
    EXPECT_EQ(end.pitch, fitted.pitch);
    EXPECT_LT(end.distance, 200);
    EXPECT_GE(end.distance, hole.depth * view.settings().exaggeration * 2.5);
    EXPECT_GT(fitted.distance, 100 * end.distance);
    // The hole stands in the middle of the view at the end.
    const auto at = end.project(end.target, 1200, 800);
    ASSERT_TRUE(at);
    EXPECT_NEAR(at->point.x(), 600, 1e-6);
}

// A cut starts among the levels the model has and where most holes are cut through; holes
// without a ground level hang from the ground around them and never stretch the range
// down to RL 0; when the holes' levels change the cut moves with them and is stored so.
TEST_F(ModelTest, TheCutStartsInTheHolesAndFollowsTheirLevels)
{
    testing_support::awaitTask(view.record().restore());
    // The east branch, RL 100 to 122, thirty of its holes without a ground level.
    const auto branch = [](double raise) {
        Site3dInputs in = corridorInputs(raise);
        in.holes.erase(in.holes.begin(), in.holes.begin() + 300);
        for (std::size_t i = 0; i < 30; ++i)
            in.holes[i * 10].document.erase("ground_level");
        return in;
    };
    view.update(branch(0));
    const auto [lo, hi] = view.cutRange();
    const double start = view.cutStart();
    EXPECT_GT(lo, 60) << "no hole hung at 0";
    EXPECT_GT(hi, 100);
    for (std::size_t i = 0; i < 30; ++i) {
        const ModelHole& hole = view.modelHoles()[i * 10];
        ASSERT_FALSE(hole.groundLevel);
        EXPECT_GT(hole.collarRl(), 99) << hole.identifier.toStdString();
        EXPECT_LT(hole.collarRl(), 123) << hole.identifier.toStdString();
    }
    EXPECT_GT(start, lo);
    EXPECT_LT(start, hi);
    std::vector<double> collars, bottoms;
    for (const ModelHole& hole : view.modelHoles()) {
        collars.push_back(hole.collarRl());
        bottoms.push_back(hole.collarRl() - hole.depth);
    }
    std::sort(collars.begin(), collars.end());
    std::sort(bottoms.begin(), bottoms.end());
    EXPECT_NEAR(start, (collars[150] + bottoms[150]) / 2, 1e-9);
    const auto standing = [&] {
        QSet<QString> holes;
        for (const FenceTriangle& t : view.scene()->triangles)
            if (t.kind == "stick")
                holes.insert(t.id);
        return holes.size();
    };
    // Cut there, the sticks of nearly every hole still stand.
    view.change(view.settings().copyWith({.cutAbove = std::optional(start)}));
    view.update(branch(0));
    EXPECT_GT(standing(), 200);

    // Every level 30 m higher: the cut moves 30 m up with them, and the settings say so.
    view.update(branch(30));
    ASSERT_TRUE(view.settings().cutAbove);
    EXPECT_NEAR(view.cutStart(), start + 30, 1e-6);
    EXPECT_NEAR(*view.settings().cutAbove, start + 30, 1e-6);
    view.update(branch(30));
    EXPECT_NEAR(*view.settings().cutAbove, start + 30, 1e-6);
    // A cut the user moved elsewhere moves by as much as the data does.
    view.change(view.settings().copyWith({.cutAbove = std::optional(start + 20)}));
    view.update(branch(30));
    const double before = view.cutStart();
    view.update(branch(-10));
    EXPECT_NEAR(*view.settings().cutAbove, start + 20 + (view.cutStart() - before), 1e-6);
    EXPECT_NEAR(view.cutStart() - before, -40, 1e-6);
}

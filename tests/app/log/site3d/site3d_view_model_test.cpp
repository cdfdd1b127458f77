// The 3D page's model over twenty placed holes: what is built again for which change,
// the light model and scene while turning, the camera, the status text and the
// off-ground findings.

#include "app/log/reference.h"
#include "app/log/site3d/site3d_view_model.h"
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

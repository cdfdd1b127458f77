/*
 * Checks the vector arithmetic and the orbit camera of the 3D fence view: its axes and projection,
 * the limits on its values, dragging, and its JSON form. The camera is described by yaw, pitch,
 * distance and target, and the eye position follows from them. Limits are applied by copyWith and
 * pan, not when a camera is built directly or read from JSON, so several tests start from values
 * outside them.
 */
#include "app/log/scene3d/fence_camera.h"

#include "core/src/json_values.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

TEST(Vec3, OperationsAndText)
{
    // The zero vector has no direction and stays zero instead of being divided by its length.
    EXPECT_EQ((Vec3{0, 0, 0}).unit(), (Vec3{0, 0, 0}));
    EXPECT_DOUBLE_EQ((Vec3{3, 0, 4}).length(), 5);
    const Vec3 a{1, 2, 3}, b{-4, 5, 0.5};
    EXPECT_EQ(Vec3::lerp(a, b, 0), a);
    EXPECT_EQ(Vec3::lerp(a, b, 1), b);
    EXPECT_EQ((Vec3{1, 0, 0}).cross({0, 1, 0}), (Vec3{0, 0, 1}));
    EXPECT_EQ((Vec3{1, 2.5, -0.25}).toString(), "Vec3(1.000, 2.500, -0.250)");
}

TEST(FenceCamera, BasisAndProjection)
{
    const FenceCamera camera{.yaw = 0, .pitch = 0, .distance = 10, .target = {}};
    EXPECT_EQ(camera.forward(), (Vec3{0, 1, 0}));
    EXPECT_NEAR(camera.right().x, 1, 1e-12);
    EXPECT_NEAR(camera.up().z, 1, 1e-12);
    const auto p = camera.project({1, 0, 0}, 800, 600);
    ASSERT_TRUE(p);
    // The scale is the height over depth times 0.8455864, so x is 800 / 2 + 600 / (10 ×
    // 0.8455864), about 400 + 70.957.
    EXPECT_DOUBLE_EQ(p->point.x(), 470.9566726011733);
    EXPECT_DOUBLE_EQ(p->point.y(), 300);
    EXPECT_DOUBLE_EQ(p->depth, 10);
    // Depth is measured from the eye at (0, -10, 0).
    EXPECT_FALSE(camera.project({0, -10 + 0.01, 0}, 800, 600));
    EXPECT_TRUE(camera.project({0, -10 + 0.0100001, 0}, 800, 600));
}

TEST(FenceCamera, StraightDownAndZeroDistance)
{
    // Looking straight down, the view direction is parallel to the vertical axis, yet the right
    // axis must still follow from the yaw.
    const FenceCamera down{.yaw = 0.3, .pitch = M_PI / 2, .distance = 10, .target = {}};
    EXPECT_NEAR(down.right().x, std::cos(0.3), 1e-12);
    EXPECT_NEAR(down.right().y, -std::sin(0.3), 1e-12);
    EXPECT_TRUE(down.project({1, 1, 0}, 100, 100));
    // With the eye on the target there is no view direction, so nothing projects. Copying without
    // changes is enough to lift the distance to 1.
    const FenceCamera onTarget{.yaw = 0, .pitch = 0, .distance = 0, .target = {}};
    EXPECT_EQ(onTarget.forward(), (Vec3{}));
    EXPECT_FALSE(onTarget.project({0, 5, 0}, 100, 100));
    EXPECT_EQ(onTarget.copyWith({}).distance, 1);
}

TEST(FenceCamera, CopyWithClamps)
{
    const FenceCamera c = FenceCamera::fromJson(nullptr);
    // The upper limit lies 0.001 short of a quarter turn. Yaw has no limit and is not wrapped.
    EXPECT_EQ(c.copyWith({.pitch = 3}).pitch, 1.5697963267948967);
    EXPECT_EQ(c.copyWith({.pitch = -1}).pitch, -0.2);
    EXPECT_EQ(c.copyWith({.distance = 0.5}).distance, 1);
    EXPECT_EQ(c.copyWith({.distance = 5000000}).distance, 1000000);
    EXPECT_EQ(c.copyWith({.yaw = 100}).yaw, 100);
}

TEST(FenceCamera, PanFollowsTheDrag)
{
    const FenceCamera c{.yaw = 0, .pitch = 0, .distance = 100, .target = {}};
    const FenceCamera moved = c.pan({10, 0}, 500);
    // Dragging right moves the target left, so the scene follows the pointer: 10 × 100 × 0.8455864
    // / 500 is about 1.69 units.
    EXPECT_NEAR(moved.target.x, -10 * 100 * 0.8455864374763236 / 500, 1e-12);
    EXPECT_NEAR(c.pan({0, 10}, 500).target.z, 10 * 100 * 0.8455864374763236 / 500, 1e-12);
    const FenceCamera stored = FenceCamera::fromJson(Json::parse(R"({"pitch": 2.0})"));
    // Reading keeps a pitch beyond the limit; the next pan brings it back.
    EXPECT_EQ(stored.pitch, 2.0);
    EXPECT_EQ(stored.pan({1, 1}, 100).pitch, 1.5697963267948967);
}

TEST(FenceCamera, FromJson)
{
    for (const Json& value : {Json(nullptr), Json("text"), Json::array({1, 2}), Json::object()}) {
        const FenceCamera c = FenceCamera::fromJson(value);
        EXPECT_EQ(c.yaw, -0.6);
        EXPECT_EQ(c.pitch, 0.5);
        EXPECT_EQ(c.distance, 300);
        EXPECT_EQ(c.target, (Vec3{}));
    }
    // A list that is too short gives the origin, and extra entries are ignored. A target that is
    // not a list, or has a text among its numbers, throws.
    EXPECT_EQ(FenceCamera::fromJson(Json::parse(R"({"target": [1, 2]})")).target, (Vec3{}));
    EXPECT_EQ(FenceCamera::fromJson(Json::parse(R"({"target": [1, 2, 3, 4]})")).target, (Vec3{1, 2, 3}));
    EXPECT_EQ(FenceCamera::fromJson(Json::parse(R"({"yaw": 1})")).yaw, 1.0);
    for (const char* bad : {R"({"yaw": "1"})", R"({"distance": true})", R"({"target": {}})",
                            R"({"target": [1, "2", 3]})"})
        EXPECT_THROW(FenceCamera::fromJson(Json::parse(bad)), kit::JsonFormatError) << bad;
}

TEST(FenceCamera, JsonRoundTrip)
{
    const FenceCamera c{.yaw = -0.6, .pitch = 0.5, .distance = 300.0, .target = {1.5, -2, 3}};
    // Whole numbers are written with a decimal point, and the key order is part of the expected
    // text.
    EXPECT_EQ(kit::dumpJson(FenceCamera{.yaw = -0.6, .pitch = 0.5, .distance = 300.0, .target = {}}.toJson()),
              R"({"yaw":-0.6,"pitch":0.5,"distance":300.0,"target":[0.0,0.0,0.0]})");
    const FenceCamera back = FenceCamera::fromJson(c.toJson());
    EXPECT_EQ(back.yaw, c.yaw);
    EXPECT_EQ(back.pitch, c.pitch);
    EXPECT_EQ(back.distance, c.distance);
    EXPECT_EQ(back.target, c.target);
}


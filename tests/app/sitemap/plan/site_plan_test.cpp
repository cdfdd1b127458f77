// The site plan record: its transform, reading its JSON and the device store.

#include "app/sitemap/plan/site_plan.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "tests/core/src/await_task.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;
using testing_support::awaitTask;

namespace {

// The record is complete apart from its placing, so each test varies only the anchors.
SitePlan planWith(std::vector<PlanAnchor> anchors)
{
    return SitePlan{.uuid = "p1", .name = "Drawing", .width = 400, .height = 300, .anchors = std::move(anchors)};
}

void expectNear(QPointF actual, QPointF expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
}

} // namespace

TEST(SitePlan, TwoAnchorsPlaceThePictureByOneRotationAndScale)
{
    // 100 pixels span 100 m eastwards, so one pixel is 1 m with no rotation.
    const SitePlan metre = planWith({{QPointF(0, 0), QPointF(1000, 2000)}, {QPointF(100, 0), QPointF(1100, 2000)}});
    ASSERT_TRUE(metre.placed());
    expectNear(*metre.toGrid(QPointF(0, 100)), QPointF(1000, 1900)); // image rows run south
    expectNear(*metre.toGrid(QPointF(100, 0)), QPointF(1100, 2000));

    // Turned a quarter: the image's x axis runs north, at 2 m a pixel.
    const SitePlan turned = planWith({{QPointF(10, 10), QPointF(500, 500)}, {QPointF(20, 10), QPointF(500, 520)}});
    expectNear(*turned.toGrid(QPointF(20, 10)), QPointF(500, 520));
    // With image x running north, image rows run east: ten rows down at 2 m each is 20 m east of
    // (500, 500).
    expectNear(*turned.toGrid(QPointF(10, 20)), QPointF(520, 500));
}

TEST(SitePlan, OneAnchorOrTwoAtOnePixelIsNotPlaced)
{
    // Two anchors on one pixel have no distance between them to take a scale or direction from,
    // even though their grid points differ.
    for (const SitePlan& plan : {planWith({}), planWith({{QPointF(5, 5), QPointF(0, 0)}}),
                                 planWith({{QPointF(5, 5), QPointF(0, 0)}, {QPointF(5, 5), QPointF(10, 0)}})}) {
        EXPECT_FALSE(plan.placed());
        EXPECT_FALSE(plan.toGrid(QPointF(1, 1)));
    }
}

TEST(SitePlan, JsonReadsWithDefaultsAndRoundTrips)
{
    // The width 40.7 is cut to 40, not rounded to 41. Name, opacity and anchors are absent and
    // take their defaults.
    const std::optional<SitePlan> bare = SitePlan::fromJson(Json::parse(R"({"uuid": "u", "width": 40.7, "height": 30})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->name, "Site plan");
    EXPECT_EQ(bare->opacity, 0.6);
    EXPECT_EQ(bare->width, 40);
    EXPECT_TRUE(bare->anchors.empty());
    EXPECT_FALSE(SitePlan::fromJson(Json::array()));
    EXPECT_FALSE(SitePlan::fromJson(Json("text")));

    // The nullopt leaves the anchors as they are and only the opacity changes, as the text below
    // shows.
    SitePlan plan = planWith({{QPointF(1, 2), QPointF(3, 4)}, {QPointF(5, 6), QPointF(7, 8.5)}}).copyWith(std::nullopt, 0.25);
    const Json json = plan.toJson();
    // Compared as text, so the key order counts as well. Each anchor is written as pixel x, pixel
    // y, grid x, grid y.
    EXPECT_EQ(kit::dumpJson(json),
              R"({"uuid":"p1","name":"Drawing","width":400,"height":300,"opacity":0.25,"anchors":[[1.0,2.0,3.0,4.0],[5.0,6.0,7.0,8.5]]})");
    EXPECT_EQ(SitePlan::fromJson(json), plan);
}

TEST(SitePlan, DeviceStoreKeepsThePlanUnderTheProject)
{
    kit::MemoryDeviceStore store;
    // A plan without anchors is not placed, yet it is stored and read back like any other.
    const SitePlan plan = planWith({});
    awaitTask(SitePlan::save(store, "proj", plan));
    EXPECT_TRUE(store.values().contains("drelk.siteplan.proj"));
    EXPECT_EQ(awaitTask(SitePlan::load(store, "proj")), plan);
    EXPECT_FALSE(awaitTask(SitePlan::load(store, "other")));

    // Text that is no JSON, a record without a uuid and one of the wrong shape read as none.
    for (const char* stored : {"{not json", R"({"name": "x", "width": 1, "height": 1})",
                               R"({"uuid": "u", "width": 1, "height": 1, "anchors": [[1, 2, 3]]})"}) {
        // Written straight to the store under the key that save uses, since save itself would not
        // produce such text.
        awaitTask(store.write("drelk.siteplan.proj", QString::fromUtf8(stored)));
        EXPECT_FALSE(awaitTask(SitePlan::load(store, "proj"))) << stored;
    }
    // Saving no plan removes the key instead of storing an empty record.
    awaitTask(SitePlan::save(store, "proj", std::nullopt));
    EXPECT_FALSE(store.values().contains("drelk.siteplan.proj"));
}

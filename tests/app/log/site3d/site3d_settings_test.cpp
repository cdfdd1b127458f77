// The 3D site view's settings as read, written and kept on the device: the reader's
// defaults and fallbacks, the record's failures, and the one write 900 ms after the last
// of many changes.

#include "app/log/site3d/site3d_view_record.h"
#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "tests/core/src/await_task.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

// Each row of the table pairs a JSON text with a predicate on the settings read from it. Out of
// range numbers are kept in detail and bounded only in budget(): 7 stays 7 yet gives 80000, the
// same field at -1 gives 10000. A value of the wrong type falls back to its default.
TEST(Site3dSettingsTest, ReaderDefaultsAndFallbacks)
{
    const Site3dSettings defaults;
    EXPECT_EQ(Site3dSettings::fromJson(Json()), defaults);
    EXPECT_EQ(defaults.budget(), 30000);
    struct Case {
        const char* json;
        std::function<bool(const Site3dSettings&)> holds;
    } cases[]{
        {R"({"detail": 7})", [](const Site3dSettings& s) { return s.detail == 7 && s.budget() == 80000; }},
        {R"({"detail": -1})", [](const Site3dSettings& s) { return s.budget() == 10000; }},
        {R"({"detail": 1.9})", [](const Site3dSettings& s) { return s.detail == 1; }},
        {R"({"detail": "2"})", [](const Site3dSettings& s) { return s.detail == 1; }},
        {R"({"ground": null, "water": "no"})", [](const Site3dSettings& s) { return s.ground && s.water && s.holes; }},
        {R"({"holes": false})", [](const Site3dSettings& s) { return !s.holes && s.ground; }},
        {R"({"colour_by": "Unit", "interpolation": "smooth"})",
         [](const Site3dSettings& s) { return s.colourBy == ColourBy::unit && s.interpolation == Interpolation::smooth; }},
        {R"({"colour_by": "symbol"})", [](const Site3dSettings& s) { return s.colourBy == ColourBy::symbol; }},
        {R"({"hidden": ["unit:A", 3, "unit:A"], "faded": "unit:B"})",
         [](const Site3dSettings& s) { return s.hidden == QStringList{"unit:A", "3"} && s.faded.isEmpty(); }},
        {R"({"exaggeration": 4, "explode": "far", "cut_above": 12.5, "corridor": 50})",
         [](const Site3dSettings& s) {
             return s.exaggeration == 4 && s.explode == 0 && s.cutAbove == 12.5 && s.corridor == 50;
         }},
        {R"({"slice": "sec-1"})", [](const Site3dSettings& s) { return s.slice == QString("sec-1"); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(Site3dSettings::fromJson(Json::parse(c.json)))) << c.json;
    // Slice is the exception to the fallbacks: a value of the wrong type throws, and the record's
    // reader has to cope with that.
    EXPECT_THROW(Site3dSettings::fromJson(Json::parse(R"({"slice": 12})")), kit::JsonFormatError);

    // Absent cut and slice are written as null and read back as absent; copyWith clears.
    const Site3dSettings cut = defaults.copyWith({.cutAbove = std::optional(8.0), .slice = std::optional(QString("s"))});
    // For copyWith a field left out keeps its value, while a field given as an empty optional is
    // cleared. Here the cut of 8.0 goes, and on the next line the slice "s" stays because only
    // detail is named.
    EXPECT_EQ(cut.copyWith({.cutAbove = std::optional<double>()}).cutAbove, std::nullopt);
    EXPECT_EQ(cut.copyWith({.detail = 2}).slice, QString("s"));
    const Json written = defaults.toJson();
    EXPECT_TRUE(written["cut_above"].is_null());
    EXPECT_TRUE(written["slice"].is_null());
    // Compared as text, so the order of the keys and the form of the numbers (2.0, not 2) count as
    // well as the values.
    EXPECT_EQ(written.dump(),
              R"({"exaggeration":2.0,"colour_by":"unit","interpolation":"linear","detail":1,"hidden":[],"faded":[],)"
              R"("explode":0.0,"cut_above":null,"slice":null,"corridor":25.0,"ground":true,"water":true,"holes":true})");
    EXPECT_EQ(Site3dSettings::fromJson(cut.toJson()), cut);
}

TEST(Site3dViewRecordTest, RecordsAndTheirFailures)
{
    const Site3dSettings smooth{.interpolation = Interpolation::smooth};
    const QString settingsOnly = Site3dViewRecord::text(smooth, std::nullopt);
    EXPECT_EQ(Site3dViewRecord::read(settingsOnly).settings, smooth);
    EXPECT_FALSE(Site3dViewRecord::read(settingsOnly).camera);

    // A camera that is no object still counts as present, but one with an unreadable field, as
    // below, is dropped alone and the settings beside it survive.
    const Site3dStored numberCamera = Site3dViewRecord::read(R"({"settings": {"detail": 2}, "camera": 12})");
    ASSERT_TRUE(numberCamera.camera); // the default camera, set by the user
    EXPECT_EQ(numberCamera.camera->distance, FenceCamera().distance);
    EXPECT_EQ(numberCamera.settings.detail, 2);

    const Site3dStored badCamera = Site3dViewRecord::read(R"({"settings": {"detail": 2}, "camera": {"yaw": "x"}})");
    EXPECT_FALSE(badCamera.camera);
    EXPECT_EQ(badCamera.settings.detail, 2);

    // In the last text the bad slice costs the whole record: detail 2 and the camera are lost with
    // it.
    for (const char* broken : {"not json", "[1]", R"({"settings": {"slice": 12, "detail": 2}, "camera": {}})"}) {
        const Site3dStored stored = Site3dViewRecord::read(broken);
        EXPECT_EQ(stored.settings, Site3dSettings()) << broken;
        EXPECT_FALSE(stored.camera) << broken;
    }
}

TEST(Site3dViewRecordTest, SixtyChangesWriteOnce900MsAfterTheLast)
{
    // Store and clock are declared outside the blocks so that they outlive each view, and the
    // second view reads what the first one wrote.
    kit::MemoryDeviceStore store;
    kit::FakeClock clock;
    const QString key = Site3dViewRecord::keyFor("p1");
    EXPECT_EQ(key, "drelk.site3d.p1");
    {
        Site3dViewRecord view(store, clock, "p1");
        testing_support::awaitTask(view.restore());
        EXPECT_TRUE(view.restored());
        EXPECT_FALSE(view.cameraSetByUser());
        // The changes span 960 ms, longer than the delay, so a wait that did not start again at
        // each change would already have written inside this loop.
        for (int i = 0; i < 60; ++i) {
            view.change(std::nullopt, FenceCamera{.yaw = i * 0.01});
            clock.advance(std::chrono::milliseconds(16));
        }
        // The last change came 16 ms before the loop ended, so this reaches 896 ms after it, just
        // short of 900; the next 20 ms pass the mark.
        clock.advance(std::chrono::milliseconds(880));
        EXPECT_TRUE(store.values().isEmpty());
        clock.advance(std::chrono::milliseconds(20));
        ASSERT_TRUE(store.values().contains(key));
        // The last of the 60 yaws is the one stored: 59 × 0.01 = 0.59.
        EXPECT_NEAR(Site3dViewRecord::read(store.values()[key]).camera->yaw, 0.59, 1e-9);
    }
    // A change and a close within 900 ms leave the record as it was.
    const QString before = store.values()[key];
    {
        Site3dViewRecord view(store, clock, "p1");
        testing_support::awaitTask(view.restore());
        // The camera read back from the record counts as set by the user, though this view has had
        // no change yet.
        EXPECT_TRUE(view.cameraSetByUser());
        view.change(view.settings().copyWith({.detail = 0}));
        clock.advance(std::chrono::milliseconds(500));
    }
    // The view is gone with its change 500 ms old. Running well past 900 ms shows that neither
    // closing nor a wait left behind writes it.
    clock.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(store.values()[key], before);
}

/*
 * Checks how fence settings and fence documents are read from JSON, changed and written back. A
 * missing or null value gives the default, while a present value of the wrong type throws.
 * Settings are changed by copying, and a document is saved by writing the new parts into the JSON
 * it was read from, so keys the code does not know survive.
 */
#include "app/log/scene3d/fence_document.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;

TEST(FenceSettings, DefaultsAndRoundTrip)
{
    // The exact text fixes the key names, their order and the form of the numbers, so renaming or
    // moving a key fails here.
    EXPECT_EQ(kit::dumpJson(FenceSettings().toJson()),
              R"({"exaggeration":5.0,"hidden":[],"faded":[],"explode":0.0,"cut_above":null,"ground":true,)"
              R"("water":false,"all_holes":false})");
    // A value that is not an object as a whole gives the defaults; the strictness starts with the
    // fields inside an object.
    for (const Json& value : {Json(nullptr), Json("x"), Json::array(), Json::object()})
        EXPECT_EQ(FenceSettings::fromJson(value), FenceSettings());
    const FenceSettings s{.exaggeration = 2.5, .hidden = {"a"}, .faded = {"b", "c"}, .explode = 12,
                          .cutAbove = 101.5, .ground = false, .water = true, .allHoles = true};
    EXPECT_EQ(FenceSettings::fromJson(s.toJson()), s);
}

TEST(FenceSettings, Reading)
{
    EXPECT_EQ(FenceSettings::fromJson(Json::parse(R"({"exaggeration": 3})")).exaggeration, 3.0);
    // List entries are turned into text and repeats are dropped, keeping the first.
    EXPECT_EQ(FenceSettings::fromJson(Json::parse(R"({"hidden": ["clay", 7, "clay"]})")).hidden,
              (QStringList{"clay", "7"}));
    EXPECT_FALSE(FenceSettings::fromJson(Json::parse(R"({"cut_above": null})")).cutAbove);
    EXPECT_EQ(FenceSettings::fromJson(Json::parse(R"({"cut_above": 102})")).cutAbove, 102.0);
    EXPECT_TRUE(FenceSettings::fromJson(Json::parse(R"({"ground": null})")).ground);
    // Nothing is converted between types: 0 is not false, true is not 1, and a single text is not
    // a list.
    for (const char* bad : {R"({"exaggeration": "3"})", R"({"ground": 0})", R"({"hidden": "clay"})",
                            R"({"explode": true})", R"({"cut_above": "1"})", R"({"all_holes": "yes"})"})
        EXPECT_THROW(FenceSettings::fromJson(Json::parse(bad)), kit::JsonFormatError) << bad;
}

TEST(FenceSettings, CopyWith)
{
    const FenceSettings cut = FenceSettings().copyWith({.cutAbove = 10});
    EXPECT_EQ(cut.cutAbove, 10.0);
    EXPECT_EQ(cut.copyWith({}).cutAbove, 10.0);
    // An absent cutAbove means keep, so removing the cut needs a flag of its own, which wins even
    // when a value is passed with it.
    EXPECT_FALSE(cut.copyWith({.cutAbove = 10, .clearCut = true}).cutAbove);
    EXPECT_EQ(cut.copyWith({.water = true}).water, true);
}

TEST(FenceDocument, CreateReadAndWriteBack)
{
    const Json created = FenceDocument::create("North fence", {"s1", "s2"});
    EXPECT_EQ(kit::dumpJson(created), R"({"schema":"corvek.desktop-fence.v1","name":"North fence",)"
                                      R"("sections":["s1","s2"],"settings":)" +
                                          kit::dumpJson(FenceSettings().toJson()) + "}");
    EXPECT_FALSE(created.contains("camera"));

    Json row{{"uuid", "f"}, {"kind", "fence"}, {"document", created}};
    // An unknown key, to be found again after writeBack.
    row["document"]["note"] = "kept";
    const FenceDocument read = FenceDocument::read(row);
    EXPECT_EQ(read.sections, (QStringList{"s1", "s2"}));
    EXPECT_FALSE(read.camera);
    const FenceCamera camera{.yaw = 1, .pitch = 0.2, .distance = 50, .target = {1, 2, 3}};
    // Sections and settings are replaced as given; the name is carried over from the document that
    // was read.
    const Json saved = read.writeBack({"s2"}, read.settings.copyWith({.water = true}), camera);
    EXPECT_EQ(saved["note"], "kept");
    EXPECT_EQ(saved["name"], "North fence");
    EXPECT_EQ(saved["sections"], Json::array({"s2"}));
    EXPECT_EQ(saved["settings"]["water"], true);
    const FenceDocument again = FenceDocument::read(Json{{"document", saved}});
    ASSERT_TRUE(again.camera);
    EXPECT_EQ(again.camera->target, (Vec3{1, 2, 3}));
    // Without a camera an existing one stays as it was.
    EXPECT_EQ(again.writeBack({}, {}, std::nullopt)["camera"], saved["camera"]);
}

TEST(FenceDocument, ReadingOddValues)
{
    EXPECT_TRUE(FenceDocument::read(Json::object()).sections.isEmpty());
    EXPECT_TRUE(FenceDocument::read(Json::parse(R"({"document": {"sections": null}})")).sections.isEmpty());
    // Section ids follow the same rule as the settings lists: numbers become text.
    EXPECT_EQ(FenceDocument::read(Json::parse(R"({"document": {"sections": [12, "b"]}})")).sections,
              (QStringList{"12", "b"}));
    EXPECT_FALSE(FenceDocument::read(Json::parse(R"({"document": {"camera": null}})")).camera);
    // An error inside the camera or the settings rejects the whole document; no default takes the
    // place of the bad part.
    for (const char* bad : {R"({"document": []})", R"({"document": {"sections": "s1"}})",
                            R"({"document": {"camera": {"yaw": "1"}}})",
                            R"({"document": {"settings": {"water": 1}}})"})
        EXPECT_THROW(FenceDocument::read(Json::parse(bad)), kit::JsonFormatError) << bad;
}

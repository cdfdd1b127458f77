/*
 * Turns small sections into DXF text and checks what a reader of that text gets. Most checks go
 * the long way round: the text is saved to a temporary file, a Python script opens it with ezdxf,
 * and the JSON it prints is compared with the layers and entities expected. Checks on the raw
 * string cover what the comparison of entities doesn't, such as the header, the layer count and
 * the number of decimals. Entities are compared by position, so the order in which they are
 * written is part of what is pinned here.
 */
#include "app/log/sections/section_dxf.h"

#include "core/src/json_values.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

SectionDocument fixture()
{
    QFile file(QStringLiteral(DRELK_TEST_DATA "/sections/dxf_section.json"));
    // A function that returns a value can't use the ASSERT macros, so a failed open is only
    // recorded here. The parse of the empty text that follows then throws.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return SectionDocument(Json::parse(file.readAll().toStdString()));
}

// Lower case makes a legend name differ from its code: the pattern CLAY must come out as the text
// "clay". A missing code becomes "unit".
QString legendName(const std::optional<QString>& code) { return code.value_or(QStringLiteral("Unit")).toLower(); }

// The drawing as ezdxf reads it back: audit errors, layers and entities.
Json readBack(const QString& dxf)
{
    // The directory and the file in it are deleted when this object goes out of scope, so the
    // script has to finish before the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("section.dxf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dxf.toUtf8());
    // Closing flushes the buffered text; without it the script could read a file cut short.
    file.close();
    QProcess python;
    // The Debian interpreter, which has the python3-ezdxf package.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(DRELK_SOURCE_DIR "/tests/app/log/sections/dxf_readback.py"), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    // The script's error output is added to the failure message, because the parse below would
    // only say that the JSON is bad.
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return Json::parse(python.readAllStandardOutput().toStdString());
}

// The pointers lead into the given drawing, so it must outlive them; a temporary would leave them
// dangling. They keep the order of the entities, which lets the tests pick one by index.
std::vector<const Json*> entitiesOn(const Json& drawing, const std::string& layer)
{
    std::vector<const Json*> found;
    for (const Json& entity : drawing["entities"])
        if (entity["layer"] == layer)
            found.push_back(&entity);
    return found;
}

} // namespace

TEST(SectionDxfTest, ColourIndex)
{
    // A colour counts only as six hex digits, in either case, with or without the leading #.
    // Anything else, such as a colour name, three digits or a leading space, falls back on the
    // position. " #ff0000" at position 3 therefore gives 4, not the 1 of pure red. The fallback
    // indices repeat after eight, so position 8 gives 1 just as position 0 does.
    struct Case {
        std::optional<QString> colour;
        int position;
        int index;
    } cases[]{{"#ff0000", 0, 1},  {"8B5E34", 0, 34}, {"FFFFFF", 0, 52}, {"000000", 0, 94},
              {"#D9480F", 0, 30}, {"7C3AED", 0, 8},  {"red", 0, 1},     {std::nullopt, 8, 1},
              {"red", 7, 40},     {"#fff", 2, 3},    {" #ff0000", 3, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(dxfColourIndex(c.colour, c.position), c.index) << c.colour.value_or("none").toStdString();
}

TEST(SectionDxfTest, ReadsBackWithLayersStickAndTexts)
{
    const SectionDocument document = fixture();
    // The second stratum has no graphic pattern, and the texts expected below show that it gets no
    // label.
    SectionStick stick{.uuid = "h1", .identifier = "BH01", .chainage = 12, .path = {}, .collarRl = 100, .baseRl = 90,
                       .strata = {{.uuid = "s1", .topRl = 100, .baseRl = 94, .graphicPattern = "CLAY"},
                                  {.uuid = "s2", .topRl = 94, .baseRl = 90}},
                       .waterRls = {96}, .hasGroundLevel = true};
    SectionStick second = stick;
    second.identifier = "BH02";
    second.chainage = 40;
    // The surface comes in two runs, and the second has a single point. One point makes no line,
    // so one entity is expected on its layer.
    const std::vector<SurfaceLine> surfaces{
        {QColor(0x8B, 0x5E, 0x34), "Design 2024 (rev B)", {{{0, 99}, {50, 98}}, {{60, 97}}}}};
    const QString dxf = sectionDxf(document, {stick, second}, legendName, surfaces);
    ASSERT_TRUE(dxf.startsWith("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$INSUNITS\n70\n6\n0\nENDSEC\n"));
    ASSERT_TRUE(dxf.endsWith("0\nENDSEC\n0\nEOF\n"));

    const Json drawing = readBack(dxf);
    EXPECT_EQ(drawing["errors"], 0);
    EXPECT_EQ(drawing["version"], "AC1009");
    std::vector<std::pair<std::string, int>> layers;
    for (const Json& layer : drawing["layers"])
        if (layer[0] != "0" && layer[0] != "Defpoints") // ezdxf adds these two
            layers.emplace_back(layer[0].get<std::string>(), layer[1].get<int>());
    // Layers follow the order units, surfaces, then the four fixed ones. Names are put in upper
    // case, and each run of other characters becomes one underscore: "Design 2024 (rev B)" turns
    // into DESIGN_2024_REV_B_. The long unit name is cut so that it has 31 characters with its
    // prefix, the limit for names in this DXF version.
    const std::vector<std::pair<std::string, int>> expected{
        {"UNIT_SILTY_CLAY_CH_", 1}, {"UNIT_UNIT", 34}, {"UNIT_ABCDEFGHIJABCDEFGHIJABCDEF", 3},
        {"UNIT_CLAY", 94}, {"UNIT_U6", 6}, {"UNIT_U7", 30}, {"UNIT_U8", 40}, {"UNIT_U9", 1},
        {"SURFACE_DESIGN_2024_REV_B_", 34}, {"HOLES", 7}, {"GROUND", 3}, {"WATER", 5}, {"TEXT", 7}};
    EXPECT_EQ(layers, expected);
    // The table states its own length: eight units, one surface and four fixed layers make 13.
    EXPECT_TRUE(dxf.contains("0\nTABLE\n2\nLAYER\n70\n13\n"));

    // Only the polygon of a known unit with a ring of two or more points is written.
    const auto polygons = entitiesOn(drawing, "UNIT_SILTY_CLAY_CH_");
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_TRUE((*polygons[0])["closed"].get<bool>());
    // A unit keeps its layer even when no polygon is drawn on it.
    EXPECT_TRUE(entitiesOn(drawing, "UNIT_UNIT").empty());
    EXPECT_EQ(entitiesOn(drawing, "SURFACE_DESIGN_2024_REV_B_").size(), 1u);
    EXPECT_EQ((*entitiesOn(drawing, "GROUND")[0])["points"], Json::parse("[[12.0, 100.0], [40.0, 100.0]]"));

    const auto holes = entitiesOn(drawing, "HOLES");
    ASSERT_EQ(holes.size(), 6u); // per stick its line and two ticks
    EXPECT_EQ((*holes[0])["points"], Json::parse("[[12.0, 100.0], [12.0, 90.0]]"));
    // The tick marks the stratum boundary at RL 94 and reaches 0.4 m to either side of chainage
    // 12.
    EXPECT_EQ((*holes[1])["points"], Json::parse("[[11.6, 94.0], [12.4, 94.0]]"));
    EXPECT_EQ(entitiesOn(drawing, "WATER").size(), 3u); // two stick marks, one water line

    std::vector<std::string> texts;
    for (const Json* text : entitiesOn(drawing, "TEXT"))
        texts.push_back((*text)["text"].get<std::string>());
    // Each stick writes its stratum labels before its name, and the document's own texts come
    // last. The one with an umlaut, a dash and a Greek letter shows that such characters survive
    // the round trip.
    EXPECT_EQ(texts, (std::vector<std::string>{"clay", "BH01", "clay", "BH02", "Böschung – Ω süd", "two words"}));
    const Json& label = *entitiesOn(drawing, "TEXT")[1];
    // The name stands 0.6 m left of the stick at chainage 12 and 0.5 m above its collar at RL 100.
    EXPECT_EQ(label["at"], Json::parse("[11.4, 100.5]"));
    EXPECT_EQ(label["height"], 0.5);
    // A stratum label stands 0.6 m right of the stick, halfway down the stratum: (100 + 94) / 2 =
    // 97.
    EXPECT_EQ((*entitiesOn(drawing, "TEXT")[0])["at"], Json::parse("[12.6, 97.0]"));
    EXPECT_TRUE(dxf.contains("10\n11.4000\n20\n100.5000\n"));
}

TEST(SectionDxfTest, EmptySectionIsACompleteDrawing)
{
    const SectionDocument empty(Json::object());
    const QString dxf = sectionDxf(empty, {}, legendName, {});
    const Json drawing = readBack(dxf);
    EXPECT_EQ(drawing["errors"], 0);
    EXPECT_TRUE(drawing["entities"].empty());
    // Without units or surfaces the four fixed layers are still declared, HOLES first.
    EXPECT_TRUE(dxf.contains("70\n4\n0\nLAYER\n2\nHOLES\n"));
    EXPECT_TRUE(dxf.endsWith("0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"));
}

// Holes half a metre apart: their names are stacked a line apart, each lifted one with a leader
// down to its hole, so that no two names run into each other.
TEST(SectionDxfTest, NamesOfCloseHolesAreStacked)
{
    const SectionDocument empty(Json::object());
    std::vector<SectionStick> sticks;
    for (int i = 0; i < 3; ++i)
        sticks.push_back({.uuid = QStringLiteral("h%1").arg(i),
                          .identifier = QStringLiteral("BH%1").arg(i, 3, 10, QChar('0')),
                          .chainage = 10.0 + 0.5 * i, .path = {}, .collarRl = 100, .baseRl = 95, .strata = {},
                          .waterRls = {}, .hasGroundLevel = true});
    sticks.push_back({.uuid = "far", .identifier = "BH100", .chainage = 40, .path = {}, .collarRl = 100, .baseRl = 95,
                      .strata = {}, .waterRls = {}, .hasGroundLevel = true});
    const Json drawing = readBack(sectionDxf(empty, sticks, legendName, {}));
    EXPECT_EQ(drawing["errors"], 0);
    std::vector<double> heights;
    int leaders = 0;
    for (const Json* entity : entitiesOn(drawing, "TEXT")) {
        // Names and leaders share the TEXT layer, so the kind tells them apart. No stick here has
        // strata, which leaves names as the only texts.
        if ((*entity)["kind"] == "TEXT")
            heights.push_back((*entity)["at"][1].get<double>());
        else
            ++leaders;
    }
    ASSERT_EQ(heights.size(), 4u);
    EXPECT_DOUBLE_EQ(heights[0], 100.5);
    // Each lift is 0.7 m: 100.5, then 101.2, then 101.9. The first name stays down and needs no
    // leader, hence two leaders in all.
    EXPECT_DOUBLE_EQ(heights[1], 101.2);
    EXPECT_DOUBLE_EQ(heights[2], 101.9);
    EXPECT_DOUBLE_EQ(heights[3], 100.5); // far enough to stay down
    EXPECT_EQ(leaders, 2);
}

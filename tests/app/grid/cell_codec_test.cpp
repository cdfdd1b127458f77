/*
 * Checks how a CellCodec turns typed cell text into record values and record values back into
 * text, with tables of cases run under UTC and a zone twelve hours ahead. The tests share constant
 * column descriptions and a small catalogue with one project list. Parsing yields a value with an
 * optional error or flag; going back, there is one text for reading and another for typing. The
 * round-trip test joins the two directions: the text for typing must parse to the stored value
 * again. Nested writes, completion and suggestions are checked apart from the zones.
 */
#include "app/grid/cell_codec.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include "tests/support/local_zone.h"

using drelk::CellCodec;
using drelk::FieldSpec;
using drelk::ParsedCell;
using kit::Json;

namespace {

// UTC, and twelve hours ahead of it, where an evening in UTC is the next local day.
constexpr const char* zones[] = {"UTC0", "NZST-12"};

// Builds a column description from JSON. The constants below call it while the program starts, in
// the order they stand, and the case tables keep references to them.
FieldSpec field(const char* json)
{
    return FieldSpec::fromJson(kit::parseJson(json));
}

const FieldSpec number = field(R"({"key": "depth", "label": "Depth", "kind": "number"})");
const FieldSpec number2 = field(R"({"key": "depth", "label": "Depth", "kind": "number", "decimals": 2})");
const FieldSpec integer = field(R"({"key": "count", "label": "Count", "kind": "integer"})");
// Sharp and Solid share their first letter, so "s" is ambiguous and refused with the list of
// choices, while "gr" fits Gradual alone.
const FieldSpec boundary = field(R"({"key": "boundary_type", "label": "Boundary", "kind": "choice", "options": [
    {"value": "sharp", "label": "Sharp"}, {"value": "solid", "label": "Solid"}, {"value": "gradual", "label": "Gradual"}]})");
// The values are strings though they look like numbers: "100mm" must give the string "100", and
// "5" finds 50 as the one option that starts with it.
const FieldSpec diameter = field(R"({"key": "diameter", "label": "Diameter", "kind": "choice", "options": [
    {"value": "100", "label": "100 mm"}, {"value": "50", "label": "50 mm"}]})");
// "JT" is neither the value nor a prefix of Joint, so short codes have to be recognised as well;
// "b" is a plain prefix.
const FieldSpec defect = field(R"({"key": "defect_type", "label": "Type", "kind": "choice", "options": [
    {"value": "joint", "label": "Joint"}, {"value": "bedding", "label": "Bedding"}]})");
const FieldSpec sampleType = field(R"({"key": "sample_type", "label": "Type", "kind": "choice", "options": [
    {"value": "disturbed", "label": "Disturbed"}, {"value": "undisturbed_100", "label": "Undisturbed 100 mm"}]})");
const FieldSpec observed = field(R"({"key": "observed_at", "label": "Observed", "kind": "datetime"})");
const FieldSpec day = field(R"({"key": "day", "label": "Day", "kind": "date"})");
const FieldSpec colour = field(R"({"key": "display_colour", "label": "Colour", "kind": "colour"})");
const FieldSpec blows = field(R"({"key": "result_data.blows", "label": "Blows", "kind": "spt_increments"})");
const FieldSpec penetrations =
    field(R"({"key": "result_data.penetrations_mm", "label": "Penetration", "kind": "spt_penetrations"})");
const FieldSpec flagField = field(R"({"key": "bouncing", "label": "Bouncing", "kind": "boolean"})");
// Its entries come from the project lists given to the codec, unlike the colour names below, which
// come from the catalogue. In both, an unlisted value is kept with a flag.
const FieldSpec unit = field(R"({"key": "geology_unit", "label": "Unit", "vocabulary": "geology_units"})");
const FieldSpec colourName = field(R"({"key": "colour", "label": "Colour", "vocabulary": "ground_colours"})");
// Names no vocabulary or suggestions; the key alone leads to a list of words. An unlisted word is
// kept here without a flag.
const FieldSpec consistency = field(R"({"key": "consistency_density", "label": "Consistency"})");
const FieldSpec material =
    field(R"({"key": "ground_material_type_id", "label": "Material", "kind": "lookup", "lookup": "ground_material_types"})");
const FieldSpec pattern =
    field(R"({"key": "graphic_pattern", "label": "Legend", "kind": "lookup", "lookup": "ground_patterns"})");
const FieldSpec remarks = field(R"({"key": "remarks", "label": "Remarks", "kind": "long_text"})");
const FieldSpec density =
    field(R"({"key": "density", "label": "Density", "suggestions": ["Dense", "Very dense", "Loose"]})");

// Each call returns a new codec, but the catalogue is built once, on the first call, and shared.
// Sand and Sandy silt overlap: "sa" is the code of Sand and wins at once, "sandy" fits one name,
// "san" fits two and is an error. Tk before Qa is not alphabetical, so a sorted list would fail
// the suggestions test.
CellCodec codec()
{
    static const auto reference = std::make_shared<const drelk::Reference>(kit::parseJson(R"({
        "ground_material_types": [
            {"id": 1, "code": "CL", "name": "Clay", "classification_code": "CL", "default_colour": "#884400",
             "pattern": {"code": "clay", "name": "Clay hatch"}},
            {"id": 2, "code": "SA", "name": "Sand"},
            {"id": 3, "code": "SM", "name": "Sandy silt"}],
        "ground_patterns": [{"code": "clay", "name": "Clay hatch"}, {"code": "sand", "name": "Sand dots"}],
        "ground_colours": [{"name": "Brown"}, {"name": "Grey"}]})"));
    return CellCodec(reference, {{"geology_units", {"Tk", "Qa"}}});
}

// With both a comma and a point in the text, the comma cannot be read as the decimal sign, so the
// entry is refused.
const QString notANumber = QStringLiteral("\u201C1,234.5\u201D is not a number.");
const QString chooseBoundary = QStringLiteral("Choose one of: Sharp, Solid, Gradual.");
const QString dateTimeMessage = QStringLiteral("A date and time, such as 24/09/2026 14:30.");
const QString dateMessage = QStringLiteral("A date, such as 2020-03-09 or 09/03/2020.");
const QString blowsMessage = QStringLiteral("Blow counts per 150 mm: seating/test 1/test 2, such as 3/5/7. "
                                            "Type fewer for a test stopped by refusal: 3/30.");
const QString penetrationMessage =
    QStringLiteral("The penetration of each increment in mm (0 to 150), such as 150/150/120.");

} // namespace

TEST(CellCodecParse, ReadsEachKindInBothZones)
{
    // A row is the field, the typed text and what parse must return. On an error the value is the
    // typed text itself, so wrong input stays available for correction. A flag goes with a value
    // that is accepted as it stands.
    struct Case {
        const FieldSpec& field;
        const char* text;
        std::optional<Json> value;
        std::optional<QString> error = std::nullopt;
        std::optional<QString> flag = std::nullopt;
        // The value twelve hours ahead of UTC, where it differs.
        std::optional<Json> ahead = std::nullopt;
    };
    // Halves round away from zero for integers: 2.5 gives 3 and -2,5 gives -3. A date and time
    // without a zone is local, so 14:30 on 24 September is 02:30 UTC in the zone ahead, and 9:05
    // falls on 23 September. A text that ends in Z is already fixed: as a time it is the same in
    // both zones, yet as a day, 20:00Z on 9 March is 08:00 on 10 March there. Blow counts may be
    // parted by hyphens, but penetrations may not, and a penetration above 150 is refused.
    const Case cases[] = {
        {number, "12,5", 12.5},
        {number, " 3 ", 3.0},
        {number, "1,234.5", "1,234.5", notANumber},
        {number, "   ", std::nullopt},
        {integer, "2.5", 3},
        {integer, "-2,5", -3},
        {integer, "1e30", "1e30", QStringLiteral("\u201C1e30\u201D is not a number.")},
        {boundary, "SOLID", "solid"},
        {boundary, "gr", "gradual"},
        {boundary, "s", "s", chooseBoundary},
        {boundary, " ", std::nullopt},
        {diameter, "100mm", "100"},
        {diameter, "100 MM", "100"},
        {diameter, "100", "100"},
        {diameter, "5", "50"},
        {defect, "JT", "joint"},
        {defect, "b", "bedding"},
        {sampleType, "U100", "undisturbed_100"},
        {observed, "24/09/2026 14:30", "2026-09-24T14:30:00.000Z", {}, {}, "2026-09-24T02:30:00.000Z"},
        {observed, "2026-09-24 9:05", "2026-09-24T09:05:00.000Z", {}, {}, "2026-09-23T21:05:00.000Z"},
        {observed, "12 March 2024 07:15", "2024-03-12T07:15:00.000Z", {}, {}, "2024-03-11T19:15:00.000Z"},
        {observed, "2026-09-24T10:00:00Z", "2026-09-24T10:00:00.000Z"},
        {observed, "2026-09-24", "2026-09-24T00:00:00.000Z", {}, {}, "2026-09-23T12:00:00.000Z"},
        {observed, "14:30", "14:30", dateTimeMessage},
        {observed, "31/02/2026 10:00", "31/02/2026 10:00", dateTimeMessage},
        {day, "9/3/24", "2024-03-09"},
        {day, "2024-3-9", "2024-03-09"},
        {day, "29/02/2024", "2024-02-29"},
        {day, "9.3-2024", "2024-03-09"},
        {day, "12 March 2024", "2024-03-12"},
        {day, "2024-03-09T10:15", "2024-03-09"},
        {day, "2024-03-09T20:00:00Z", "2024-03-09", {}, {}, "2024-03-10"},
        {day, "31/02/2024", "31/02/2024", dateMessage},
        {day, "29/02/2023", "29/02/2023", dateMessage},
        {day, "soon", "soon", dateMessage},
        {colour, "ff8800", "#FF8800"},
        {colour, "#ff88", "#ff88", QStringLiteral("A colour is #RRGGBB.")},
        {blows, "3 5 7", Json({3, 5, 7})},
        {blows, "3/5/7", Json({3, 5, 7})},
        {blows, "3-5-7", Json({3, 5, 7})},
        {blows, "3, 5, 7", Json({3, 5, 7})},
        {blows, "3/30", Json({3, 30})},
        {blows, "3/5/7/9", "3/5/7/9", blowsMessage},
        {blows, "3/x", "3/x", blowsMessage},
        {penetrations, "150/150/120", Json({150.0, 150.0, 120.0})},
        {penetrations, "150/160", "150/160", penetrationMessage},
        {penetrations, "150-150", "150-150", penetrationMessage},
        {flagField, "No", std::nullopt},
        {flagField, "-", std::nullopt},
        {flagField, "0", std::nullopt},
        {flagField, "X", true},
        {flagField, "\u2713", true},
        {flagField, "HB", true},
        {flagField, "maybe", "maybe", QStringLiteral("Yes, or leave it blank.")},
        {unit, "tk", "Tk"},
        {unit, "Ng", "Ng", {}, QStringLiteral("\u201CNg\u201D is not in this project's geology units. It is kept as typed.")},
        {colourName, "grey", "Grey"},
        {colourName, "teal", "teal", {}, QStringLiteral("\u201Cteal\u201D is not in the catalogue. It is kept as typed.")},
        {consistency, "very STIFF", "Very stiff"},
        {consistency, "crumbly", "crumbly"},
        {pattern, "sand dots", "sand"},
        {pattern, "CLAY", "clay"},
        {pattern, "zig", "zig", {}, QStringLiteral("\u201Czig\u201D is not a legend in the catalogue.")},
        {material, "sa", 2},
        {material, "sandy", 3},
        {material, "san", "san", QStringLiteral("More than one material starts \u201Csan\u201D.")},
        {material, "gravel", "gravel", QStringLiteral("\u201Cgravel\u201D is not in the material catalogue.")},
        {remarks, "  wet  ", "wet"},
    };
    for (const char* zone : zones) {
        // In a POSIX zone string the offset counts hours west of Greenwich, so -12 lies twelve
        // hours ahead of UTC. The object lives for one pass of the loop, which runs the whole
        // table in that zone.
        drelk::test::LocalZone local(zone);
        const bool ahead = std::string(zone) != "UTC0";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.field.key.toStdString() + " \"" + c.text + "\"");
            const ParsedCell parsed = codec().parse(c.field, QString::fromUtf8(c.text));
            // A row without a value for the zone ahead must give the same result in both zones.
            EXPECT_EQ(parsed.value, ahead && c.ahead ? c.ahead : c.value);
            EXPECT_EQ(parsed.error, c.error);
            EXPECT_EQ(parsed.flag, c.flag);
        }
    }
}

TEST(CellCodecParse, MaterialBringsItsCatalogueValues)
{
    const ParsedCell clay = codec().parse(material, "Clay");
    EXPECT_EQ(clay.value, Json(1));
    // Choosing Clay also brings the values that depend on it. The pattern comes as its code, not
    // its name, and material_type is soil though the entry does not state it.
    EXPECT_EQ(clay.extra, Json({{"material_type", "soil"}, {"classification_code", "CL"},
                                {"graphic_pattern", "clay"}, {"display_colour", "#884400"}}));
    // Sand lacks a classification code, pattern and colour. They come back as null instead of
    // being left out, so merging the extras into a record also clears what an earlier material
    // left there.
    EXPECT_EQ(codec().parse(material, "SA").extra,
              Json({{"material_type", "soil"}, {"classification_code", nullptr}, {"graphic_pattern", nullptr},
                    {"display_colour", nullptr}}));
}

TEST(CellCodecWrite, CopiesNestedMapsAndKeepsClearedTopLevelKeys)
{
    const Json stored = {{"depth", 1}, {"result_data", {{"blows", {1, 2}}, {"note", "x"}}}};
    Json working = stored;
    // A cleared nested key is removed from its map, but a cleared top-level key stays with null;
    // where changes are written key by key, the null is what carries the clearing.
    CellCodec::write(working, "result_data.blows", std::nullopt);
    CellCodec::write(working, "depth", std::nullopt);
    // Maps missing along the path are created on the way.
    CellCodec::write(working, "extra.deep.key", Json(5));
    EXPECT_EQ(working, Json({{"depth", nullptr}, {"result_data", {{"note", "x"}}}, {"extra", {{"deep", {{"key", 5}}}}}}));
    EXPECT_EQ(stored["result_data"]["blows"], Json({1, 2}));

    // Text stands where the path needs a map, so the write replaces it with one.
    Json flat = {{"result_data", "text"}};
    CellCodec::write(flat, "result_data.note", Json("n"));
    EXPECT_EQ(flat, Json({{"result_data", {{"note", "n"}}}}));
}

TEST(CellCodecTexts, DisplayInBothZones)
{
    struct Case {
        const FieldSpec& field;
        Json record;
        const char* text;
        const char* ahead = nullptr;
    };
    // The second increment met refusal, so the text stops there: 3/5, without the stored 7.
    // Without observations the same blows show as 3/5/7.
    const Json spt = {{"result_data", {{"blows", {3, 5, 7}}, {"observations", {"normal", "refusal", "normal"}}}}};
    // Display drops trailing zeros, so 12.0 at two decimals is 12, and rounds a field without
    // decimals to three places: 12.3456 gives 12.346. Penetrations show whole millimetres, 120.4
    // as 120. A value the field cannot interpret, such as the id 99 or the word deep, shows as it
    // is, and a line break becomes a visible sign, which keeps the text to one line.
    const Case cases[] = {
        {number, {{"depth", nullptr}}, ""},
        {number, {{"depth", ""}}, ""},
        {number, Json::object(), ""},
        {number2, {{"depth", 12.0}}, "12"},
        {number, {{"depth", 12.3456}}, "12.346"},
        {number, {{"depth", "deep"}}, "deep"},
        {boundary, {{"boundary_type", "sharp"}}, "Sharp"},
        {boundary, {{"boundary_type", "wavy"}}, "wavy"},
        {material, {{"ground_material_type_id", 1}}, "Clay"},
        {material, {{"ground_material_type_id", "2"}}, "Sand"},
        {material, {{"ground_material_type_id", 99}}, "99"},
        {pattern, {{"graphic_pattern", "sand"}}, "Sand dots"},
        {pattern, {{"graphic_pattern", "zz"}}, "zz"},
        {blows, spt, "3/5"},
        {blows, {{"result_data", {{"blows", {3, 5, 7}}}}}, "3/5/7"},
        {penetrations, {{"result_data", {{"penetrations_mm", {150.0, 150.0, 120.4}}}}}, "150/150/120"},
        {flagField, {{"bouncing", true}}, "Yes"},
        {flagField, {{"bouncing", false}}, ""},
        {observed, {{"observed_at", "2026-09-24T04:30:00.000Z"}}, "24 Sep 2026 04:30", "24 Sep 2026 16:30"},
        {observed, {{"observed_at", "yesterday"}}, "yesterday"},
        {day, {{"day", "2024-03-09"}}, "09 Mar 2024"},
        {day, {{"day", "soon"}}, "soon"},
        {remarks, {{"remarks", "wet\nsoft"}}, "wet \u23CE soft"},
    };
    for (const char* zone : zones) {
        drelk::test::LocalZone local(zone);
        const bool ahead = std::string(zone) != "UTC0";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.record.dump());
            EXPECT_EQ(codec().display(c.field, c.record), QString::fromUtf8(ahead && c.ahead ? c.ahead : c.text));
        }
    }
}

TEST(CellCodecTexts, EditTextsInBothZones)
{
    struct Case {
        const FieldSpec& field;
        Json record;
        const char* text;
        const char* ahead = nullptr;
    };
    // Edit text keeps the precision that display rounds away: 12.3456 stays whole and 75.5 mm
    // keeps its half. Floating-point noise is still dropped, 0.15000000000000002 being 0.15. The
    // small 2.5e-7 is written out, while 1e20 keeps its exponent. Dates take the ISO order and
    // line breaks remain real.
    const Case cases[] = {
        {number, {{"depth", nullptr}}, ""},
        {number, {{"depth", 12.3456}}, "12.3456"},
        {number, {{"depth", 0.15000000000000002}}, "0.15"},
        {number, {{"depth", 2.5e-7}}, "0.00000025"},
        {number, {{"depth", -36.84845123}}, "-36.84845123"},
        {number, {{"depth", 1e20}}, "1e+20"},
        {number, {{"depth", 1e300}}, "1e+300"},
        {number, {{"depth", 0}}, "0"},
        {number, {{"depth", "deep"}}, "deep"},
        {integer, {{"count", 7}}, "7"},
        {remarks, {{"remarks", "wet\nsoft"}}, "wet\nsoft"},
        {observed, {{"observed_at", "2026-09-24T04:30:00.000Z"}}, "2026-09-24 04:30", "2026-09-24 16:30"},
        {observed, {{"observed_at", "yesterday"}}, "yesterday"},
        {day, {{"day", "2024-03-09"}}, "2024-03-09"},
        {day, {{"day", "soon"}}, "soon"},
        {boundary, {{"boundary_type", "sharp"}}, "Sharp"},
        {flagField, {{"bouncing", true}}, "Yes"},
        {blows, {{"result_data", {{"blows", {3, 5, 7}}, {"observations", {"normal", "refusal", "normal"}}}}}, "3/5"},
        {penetrations, {{"result_data", {{"penetrations_mm", {150.0, 75.5}}}}}, "150/75.5"},
    };
    for (const char* zone : zones) {
        drelk::test::LocalZone local(zone);
        const bool ahead = std::string(zone) != "UTC0";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.record.dump());
            EXPECT_EQ(codec().editText(c.field, c.record), QString::fromUtf8(ahead && c.ahead ? c.ahead : c.text));
        }
    }
}

TEST(CellCodecTexts, EditTextsReadBackToTheirValues)
{
    struct Case {
        const FieldSpec& field;
        Json record;
    };
    // A record belongs here only if its edit text loses nothing: blows cut at a refusal would
    // return as 3/5, and 0.15000000000000002 as 0.15. The time has zero seconds, as the edit text
    // ends at the minute.
    const Case cases[] = {
        {number, {{"depth", -36.84845123}}},
        {number, {{"depth", 174.763336111}}},
        {number, {{"depth", 2.5e-7}}},
        {number, {{"depth", 1234567.891}}},
        {number, {{"depth", 1e300}}},
        {integer, {{"count", -12}}},
        {boundary, {{"boundary_type", "gradual"}}},
        {diameter, {{"diameter", "100"}}},
        {material, {{"ground_material_type_id", 3}}},
        {pattern, {{"graphic_pattern", "sand"}}},
        {flagField, {{"bouncing", true}}},
        {blows, {{"result_data", {{"blows", {3, 5, 7}}}}}},
        {penetrations, {{"result_data", {{"penetrations_mm", {150.0, 75.5}}}}}},
        {observed, {{"observed_at", "2026-09-24T04:30:00.000Z"}}},
        {day, {{"day", "2024-02-29"}}},
        {colour, {{"display_colour", "#FF8800"}}},
        {remarks, {{"remarks", "wet\nsoft"}}},
    };
    for (const char* zone : zones) {
        drelk::test::LocalZone local(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + c.record.dump());
            const QString text = codec().editText(c.field, c.record);
            const ParsedCell parsed = codec().parse(c.field, text);
            // The dereference needs a value, so each record in the table must hold its field's
            // key.
            EXPECT_EQ(parsed.value, Json(*c.field.read(c.record))) << text.toStdString();
            EXPECT_FALSE(parsed.error);
        }
    }
}

TEST(CellCodecTexts, CompletesFromTheSuggestions)
{
    // The typed text is trimmed and matched from the start without regard to case, so "de" gives
    // Dense and not Very dense. Nothing is offered for a complete entry, an unknown start or blank
    // text.
    EXPECT_EQ(codec().complete(density, "de"), "Dense");
    EXPECT_EQ(codec().complete(density, " VE"), "Very dense");
    EXPECT_EQ(codec().complete(density, "dense"), std::nullopt);
    EXPECT_EQ(codec().complete(density, "x"), std::nullopt);
    EXPECT_EQ(codec().complete(density, "  "), std::nullopt);
    // A choice completes to its label, not to the stored value gradual.
    EXPECT_EQ(codec().complete(boundary, "gr"), "Gradual");
}

TEST(CellCodecSuggestions, ComeFromTheFirstRuleThatApplies)
{
    const auto list = [](const char* json) { return codec().suggestions(field(json)); };
    EXPECT_EQ(codec().suggestions(boundary), QStringList({"Sharp", "Solid", "Gradual"}));
    EXPECT_EQ(codec().suggestions(density), QStringList({"Dense", "Very dense", "Loose"}));
    EXPECT_EQ(codec().suggestions(material), QStringList({"Clay", "Sand", "Sandy silt"}));
    EXPECT_EQ(codec().suggestions(pattern), QStringList({"Clay hatch", "Sand dots"}));
    EXPECT_EQ(codec().suggestions(colourName), QStringList({"Brown", "Grey"}));
    EXPECT_EQ(codec().suggestions(unit), QStringList({"Tk", "Qa"}));
    // Neither the project lists nor the catalogue used here holds sample_types, so the codec has
    // to supply these entries itself.
    const QStringList samples = list(R"({"key": "t", "label": "T", "vocabulary": "sample_types"})");
    ASSERT_EQ(samples.size(), 15);
    EXPECT_EQ(samples.front(), "Auger");
    EXPECT_EQ(samples[6], "Split spoon (SPT)");
    const QStringList methods = list(R"({"key": "method_code", "label": "Method"})");
    ASSERT_EQ(methods.size(), 15);
    EXPECT_EQ(methods.front(), "ADT");
    EXPECT_EQ(methods.back(), "EXC");
    EXPECT_EQ(codec().suggestions(consistency).size(), 17);
    EXPECT_EQ(list(R"({"key": "moisture_condition", "label": "M"})").size(), 11);
    // The same catalogue without project lists leaves the units with nothing to suggest.
    EXPECT_TRUE(CellCodec(codec().reference).suggestions(unit).isEmpty());
    EXPECT_TRUE(codec().suggestions(remarks).isEmpty());
}

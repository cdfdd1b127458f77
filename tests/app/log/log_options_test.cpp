/*
 * Checks the settings behind a borehole log: typed reading of the options JSON, the overrides one
 * hole lays over its project, the project types that hide tables, tests and tools, and the list of
 * geology units. LogOptions keeps the JSON in values and interprets it through its getters, while
 * ProjectType combines built-in entries with workspace overrides and is looked up from a
 * LogOptions. The cases mostly pin down what happens to unknown, missing or wrongly typed input,
 * because the readers differ: some fall back to a default, some skip the entry and some throw.
 */
#include "app/log/geology_unit.h"
#include "app/log/log_options.h"
#include "app/log/project_type.h"
#include "app/log/spt_calc.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>

using namespace drelk;
using kit::parseJson;

namespace {
LogOptions options(const char* json) { return LogOptions(parseJson(json)); }
} // namespace

TEST(LogOptions, ChoiceReadersAcceptExactKeys)
{
    // An unknown spelling or a wrong JSON type gives the default instead of an error: r in lower
    // case reads as mm, the number 5 as spacing, and the text "true" as false.
    EXPECT_EQ(options(R"({"spt_refusal_style":"R"})").refusalStyle(), QStringLiteral("R"));
    EXPECT_EQ(options(R"({"spt_refusal_style":"r"})").refusalStyle(), QStringLiteral("mm"));
    EXPECT_EQ(options(R"({"fracture_column":"frequency"})").fractureColumn(), QStringLiteral("frequency"));
    EXPECT_EQ(options(R"({"fracture_column":5})").fractureColumn(), QStringLiteral("spacing"));
    EXPECT_EQ(options(R"({"graphic_source":"unit_fill"})").graphicSource(), QStringLiteral("unit_fill"));
    EXPECT_EQ(options(R"({"graphic_source":"x"})").graphicSource(), QStringLiteral("material"));
    EXPECT_TRUE(options(R"({"eoh_above_depth":true})").eohAboveDepth());
    EXPECT_FALSE(options(R"({"eoh_above_depth":"true"})").eohAboveDepth());
    EXPECT_EQ(LogOptions::refusalStyles().size(), 5u);
    EXPECT_EQ(LogOptions::refusalStyles().back().second, QStringLiteral("Not reported"));
}

TEST(LogOptions, PocketPenetrometerByRegion)
{
    const LogOptions none = options("{}");
    // With nothing stored the region decides: su for NZ and GB, ucs for AU and for no region. A
    // stored pp_as wins over the region, as the last check shows with ucs in NZ.
    EXPECT_EQ(none.ppAsFor(QStringLiteral("NZ")), QStringLiteral("su"));
    EXPECT_EQ(none.ppAsFor(QStringLiteral("GB")), QStringLiteral("su"));
    EXPECT_EQ(none.ppAsFor(QStringLiteral("AU")), QStringLiteral("ucs"));
    EXPECT_EQ(none.ppAsFor(std::nullopt), QStringLiteral("ucs"));
    EXPECT_EQ(options(R"({"pp_as":"ucs"})").ppAsFor(QStringLiteral("NZ")), QStringLiteral("ucs"));
}

TEST(LogOptions, TextKeysAreStrict)
{
    EXPECT_EQ(options(R"({"project_type":"rock","alignment":"a1"})").projectType(), QStringLiteral("rock"));
    // These keys do not fall back like the choice readers: a number or an object in place of text
    // throws.
    EXPECT_THROW(options(R"({"project_type":3})").projectType(), kit::JsonFormatError);
    EXPECT_THROW(options(R"({"alignment":{}})").alignment(), kit::JsonFormatError);
}

TEST(LogOptions, HoleOverrides)
{
    const LogOptions project = options(R"({"unit_weight_kn_m3":18,"groundwater_depth_m":2.5,"pp_as":"ucs"})");
    // The text "19.5" becomes a real number in the merged values, and the key other is not taken
    // over.
    const LogOptions hole = project.forHole(parseJson(R"({"unit_weight_kn_m3":"19.5","pp_as":"su","other":1})"));
    EXPECT_EQ(hole.unitWeight(), 19.5);
    EXPECT_TRUE(hole.values["unit_weight_kn_m3"].is_number_float());
    EXPECT_EQ(hole.ppAsFor(std::nullopt), QStringLiteral("su"));
    EXPECT_FALSE(hole.values.contains("other"));
    // Unreadable text and null both leave the project's 2.5 in force, so a hole cannot clear a
    // project value by sending null.
    EXPECT_EQ(project.forHole(parseJson(R"({"groundwater_depth_m":"n/a"})")).groundwaterDepth(), 2.5);
    EXPECT_EQ(project.forHole(parseJson(R"({"groundwater_depth_m":null})")).groundwaterDepth(), 2.5);
    EXPECT_EQ(project.forHole(kit::Json()).values, project.values);
    // forHole works on a copy: the project keeps its 18 after the overrides above.
    EXPECT_EQ(project.unitWeight(), 18);
    EXPECT_FALSE(project.saturatedUnitWeight());
}

TEST(LogOptions, N160UsesTheOptions)
{
    const auto result = options(R"({"unit_weight_kn_m3":18,"saturated_unit_weight_kn_m3":20,"groundwater_depth_m":2.0})")
                            .n160(31.9, 7.5);
    ASSERT_TRUE(result);
    // The figure agrees with an overburden correction on effective stress: 18 x 2 + (20 - 9.81) x
    // 5.5 = 92.0 kPa, the root of 100 / 92.0 is 1.042, and 31.9 x 1.042 rounds to 33.2.
    EXPECT_DOUBLE_EQ(result->n160, 33.2);
    // Without unit weights there is no result, rather than one based on an assumed weight.
    EXPECT_FALSE(options("{}").n160(10, 3));
}

TEST(ProjectType, BuiltInsAndLookup)
{
    const auto all = ProjectType::all(kit::Json());
    // The order is fixed as well as the count; the override test below finds rock at index 3.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].key, QStringLiteral("geotechnical"));
    EXPECT_EQ(all[4].key, QStringLiteral("monitoring"));

    const ProjectType pavement = ProjectType::of(options(R"({"project_type":"pavement"})"), kit::Json());
    EXPECT_TRUE(pavement.hiddenTables.contains("installations"));
    EXPECT_TRUE(pavement.hiddenTables.contains("progress"));
    EXPECT_EQ(pavement.hiddenTests, (QStringList{"IS50", "PACKER", "PERM", "PMT"}));
    EXPECT_EQ(pavement.hiddenTools, (QStringList{"hole.fracture_spacing", "hole.survey", "holes.columns.inclined"}));
    // An unknown type and a missing one both end up as geotechnical, so a lookup still yields a
    // usable type.
    EXPECT_EQ(ProjectType::of(options(R"({"project_type":"lunar"})"), kit::Json()).key, QStringLiteral("geotechnical"));
    EXPECT_EQ(ProjectType::of(options("{}"), kit::Json()).key, QStringLiteral("geotechnical"));
}

TEST(ProjectType, WorkspaceOverrides)
{
    // An override replaces the lists of its type as a whole: rock names hidden tests alone, so its
    // tables and tools become empty. The repeated VST is kept once, in first place, and 5 turns
    // into text. The unknown key lunar adds no type, so the count stays at five.
    const auto overrides = parseJson(R"({"rock":{"hidden_tests":["VST","PP","VST",5]},"lunar":{"hidden_tables":["x"]}})");
    const auto all = ProjectType::all(overrides);
    ASSERT_EQ(all.size(), 5u);
    const ProjectType& rock = all[3];
    EXPECT_EQ(rock.label, QStringLiteral("Rock"));
    EXPECT_EQ(rock.description, QStringLiteral("Set by your workspace."));
    EXPECT_EQ(rock.hiddenTests, (QStringList{"VST", "PP", "5"}));
    EXPECT_TRUE(rock.hiddenTables.isEmpty());
    EXPECT_TRUE(rock.hiddenTools.isEmpty());
    EXPECT_EQ(all[1].description, ProjectType::all(kit::Json())[1].description);
    EXPECT_EQ(kit::dumpJson(rock.toJson()), R"({"hidden_tables":[],"hidden_tests":["VST","PP","5"],"hidden_tools":[]})");
}

TEST(GeologyUnit, ReadsTrimsAndSkips)
{
    const auto units = GeologyUnit::of(parseJson(R"({"geology_units":[
        {"code":"  ","name":"Blank"}, 3, {"code":" A1 ","name":"  "}, {"code":7,"name":" Fill ","colour":"#aa0000"}]})"));
    // Two of the four entries are skipped: the one whose code is blank after trimming, and the
    // bare 3.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].code, QStringLiteral("A1"));
    // A name made of blanks counts as absent, and toJson then leaves the key out instead of
    // writing an empty text.
    EXPECT_FALSE(units[0].name);
    EXPECT_EQ(kit::dumpJson(units[0].toJson()), R"({"code":"A1"})");
    EXPECT_EQ(units[1].code, QStringLiteral("7"));
    EXPECT_EQ(units[1].name, QStringLiteral("Fill"));
    EXPECT_EQ(kit::dumpJson(units[1].toJson()), R"({"code":"7","name":"Fill","colour":"#aa0000"})");
    EXPECT_TRUE(GeologyUnit::of(parseJson("{}")).empty());
    // A missing key means no units, but an object where the list belongs throws.
    EXPECT_THROW(GeologyUnit::of(parseJson(R"({"geology_units":{}})")), kit::JsonFormatError);
}

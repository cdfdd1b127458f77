// The legend vocabulary: option lists from the reference data, the group rule, search
// ranking and the suggestions made from a row, as tables of cases.
#include "app/desktop/grid/legend_option.h"
#include "app/desktop/grid/legend_search.h"
#include "app/desktop/grid/legend_suggestions.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"
#include "grid_test_support.h"
#include "legend_test_support.h"

#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using legend_test::builtIns;
using legend_test::valuesOf;

namespace {

// Checks the rules that turn reference data into legend options, sort them into groups, rank them
// for a search and suggest them for a row. The same legendOptions() serves both lookups: the field
// passed in decides whether materials or patterns are read. The small catalogue from materials()
// feeds the option test and, next to the built-in keys, the search and suggestion table. Its order
// matters, since tests address options by index and compare whole result lists in order.
FieldSpec materialField()
{
    return FieldSpec::fromJson(Json{{"key", "material"}, {"label", "Material"}, {"lookup", "ground_material_types"}});
}

// A catalogue with a plain material on silty_sand ahead of two classified ones, a rock
// and a fill material drawn with the clay pattern.
const Reference& materials()
{
    // Parsed on the first call and shared after that. Options come out in the order of this array,
    // so a new entry belongs at the end, or the indexes used below shift; the expected counts and
    // result lists may change as well.
    static const Reference reference(kit::parseJson(R"({"ground_material_types":[
        {"id":1,"code":"SS","name":"Sand, silty","pattern":{"code":"silty_sand","default_colour":"#D8C890"}},
        {"id":2,"code":"LC","name":"Lean clay","classification_code":"CL","pattern":{"code":"clay","recipe":{"lines":2}}},
        {"id":3,"code":"CLML","name":"Silty clay","classification_code":"CL-ML","default_colour":"#A08060"},
        {"id":4,"code":"SM2","name":"Sandy silt","classification_code":"SM","pattern":{"code":"sand"}},
        {"id":5,"code":"RK","name":"Clay rock","material_type":"rock","pattern":{"code":"clay"}},
        {"id":6,"code":"FL","name":"Clay fill","material_type":"fill","pattern":{"code":"clay"}}]})"));
    return reference;
}

} // namespace

TEST(LegendOptions, BuiltInKeysTitlesAndGroups)
{
    const std::vector<LegendOption>& options = builtIns();
    ASSERT_EQ(options.size(), 61u);
    EXPECT_EQ(options.front().value, "topsoil");
    EXPECT_EQ(options.back().value, "interbedded_siltstone_mudstone");
    auto find = [&](const QString& key) {
        return *std::find_if(options.begin(), options.end(), [&](const LegendOption& o) { return o.value == key; });
    };
    const LegendOption road = find("road_base");
    // A built-in option has only its key to go by: the label is the key with underscores as spaces
    // and each word capitalised, while code and pattern are the key itself.
    EXPECT_EQ(road.label, "Road Base");
    EXPECT_EQ(road.code, "road_base");
    EXPECT_EQ(road.pattern, "road_base");
    EXPECT_EQ(road.group, LegendGroup::fill);
    EXPECT_EQ(find("gravelly_sandy_clay").label, "Gravelly Sandy Clay");
    EXPECT_EQ(find("boulders_cobbles").group, LegendGroup::soil);
    EXPECT_EQ(find("extremely_weathered").group, LegendGroup::rock);
    for (const LegendOption& option : options) {
        // The prefix alone decides here: every interbedded key counts as rock, whatever materials
        // it goes on to name.
        if (option.value.startsWith("interbedded_")) {
            EXPECT_EQ(option.group, LegendGroup::rock) << option.value.toStdString();
        }
    }
    // A recipe, a colour and a classification come only with reference data, so a built-in key
    // leaves all three unset.
    EXPECT_FALSE(road.recipe);
    EXPECT_FALSE(road.colour);
    EXPECT_FALSE(road.classification);
}

TEST(LegendOptions, MaterialsAndPatternsOfTheReference)
{
    const std::vector<LegendOption> options = legendOptions(materials(), materialField());
    ASSERT_EQ(options.size(), 6u);
    // Code from the classification, pattern and recipe from the material's pattern.
    const LegendOption& lean = options[1];
    // The value is the material's name, not its code, so "Lean clay" is what a cell would receive.
    EXPECT_EQ(lean.value, "Lean clay");
    EXPECT_EQ(lean.label, "Lean clay");
    // The classification code "CL" wins over the material's own code "LC"; the first option has no
    // classification and falls back to "SS".
    EXPECT_EQ(lean.code, "CL");
    EXPECT_EQ(lean.pattern, "clay");
    ASSERT_TRUE(lean.recipe);
    EXPECT_EQ((*lean.recipe)["lines"], 2);
    EXPECT_EQ(lean.classification, "CL");
    EXPECT_EQ(lean.group, LegendGroup::soil);
    // Without a pattern: the material's code draws; its colour stays its own.
    EXPECT_EQ(options[2].pattern, "CLML");
    EXPECT_EQ(options[2].colour, "#A08060");
    // This material has no colour of its own, so the one on its pattern is used.
    EXPECT_EQ(options[0].colour, "#D8C890");
    EXPECT_EQ(options[0].code, "SS");
    // Options 4 and 5 are both drawn with the clay pattern, yet the material type puts one in rock
    // and the other in fill.
    EXPECT_EQ(options[4].group, LegendGroup::rock);
    EXPECT_EQ(options[5].group, LegendGroup::fill);

    // No materials: no options, and the built-in keys are not used.
    EXPECT_TRUE(legendOptions(Reference(Json::object()), materialField()).empty());

    // Patterns of the reference: grouped by the last material that uses them.
    const Reference patterns(kit::parseJson(R"({
        "ground_patterns":[{"code":"rockfill"},{"code":"clay","name":"Clay","default_colour":"#C0A080"},{"code":"zz"}],
        "ground_material_types":[{"id":1,"code":"A","name":"A","pattern":{"code":"clay"}},
                                 {"id":2,"code":"B","name":"B","material_type":"rock","pattern":{"code":"clay"}}]})"));
    const std::vector<LegendOption> drawn = legendOptions(patterns, legendField());
    // For patterns the value is the code, and the order is that of the pattern list.
    ASSERT_EQ(valuesOf(drawn), QStringList({"rockfill", "clay", "zz"}));
    // No material uses "rockfill", so the key itself decides the group; its label falls back to
    // the code for want of a name.
    EXPECT_EQ(drawn[0].group, LegendGroup::fill);
    EXPECT_EQ(drawn[0].label, "rockfill");
    // Material A has no type and B is rock. Both use "clay", and B comes last, so the pattern
    // lands in rock.
    EXPECT_EQ(drawn[1].group, LegendGroup::rock);
    EXPECT_EQ(drawn[1].label, "Clay");
    EXPECT_EQ(drawn[1].colour, "#C0A080");
    // Neither a material nor the key says anything about "zz", which leaves the group for the
    // rest.
    EXPECT_EQ(drawn[2].group, LegendGroup::other);
}

TEST(LegendOptions, GroupRule)
{
    struct Case {
        const char* key;
        std::optional<QString> type;
        LegendGroup group;
    };
    // A type of rock or fill beats the key, so clay typed as rock is rock. A type of soil is
    // weaker: basalt stays rock, and only a key that says nothing, such as "xyz", becomes soil.
    // Types are compared exactly, so "Rock" is not recognised, while the key's case is ignored.
    const Case cases[] = {
        {"clay", "rock", LegendGroup::rock},
        {"sandstone", "fill", LegendGroup::fill},
        {"rockfill", std::nullopt, LegendGroup::fill},
        {"Made_Ground", std::nullopt, LegendGroup::fill},
        {"ironstone", std::nullopt, LegendGroup::rock},
        {"interbedded_clay_sand", std::nullopt, LegendGroup::rock},
        {"basalt", "soil", LegendGroup::rock},
        {"cobbles", std::nullopt, LegendGroup::soil},
        {"xyz", "soil", LegendGroup::soil},
        {"xyz", "Rock", LegendGroup::other},
        {"xyz", std::nullopt, LegendGroup::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(legendGroupOf(c.key, c.type), c.group) << c.key;
    EXPECT_EQ(legendGroupLabel(LegendGroup::fill), "Fill & made ground");
    EXPECT_EQ(legendField().key, "graphic_pattern");
    EXPECT_EQ(legendField().label, "Legend");
    EXPECT_EQ(legendField().lookup, "ground_patterns");
    // Equal addresses show that each call returns the same object, so a caller may hold on to the
    // reference.
    EXPECT_EQ(&legendField(), &legendField());
}

TEST(LegendSearchAndSuggestions, TableOfCases)
{
    const std::vector<LegendOption> catalogue = legendOptions(materials(), materialField());
    // The result is computed while the table is built, which lets one table hold calls to both
    // searchLegends() and suggestLegends(); the loop only compares.
    struct Case {
        const char* name;
        std::vector<LegendOption> result;
        QStringList expected;
    };
    // A search needs every word to match: "cl ml" finds only the material with code "CL-ML". In a
    // row the capitals name the main soil and a word before them qualifies it, so "Silty CLAY"
    // puts silty_clay first but "CLAY silty" puts clay first. A classification is trimmed and
    // matched whole, ignoring case: "CL" gives Lean clay, then the two materials drawn with clay,
    // but not the "CL-ML" one.
    const Case cases[] = {
        {"sandy, clay", searchLegends(builtIns(), "sandy, clay"),
            {"sandy_clay", "sandy_silty_clay", "gravelly_sandy_clay", "clayey_sandy_silt"}},
        {"blanks and punctuation", searchLegends(builtIns(), "  ,; - "), valuesOf(builtIns())},
        {"cl ml", searchLegends(catalogue, "cl ml"), {"Silty clay"}},
        {"cl", searchLegends(catalogue, "CL"), {"Lean clay", "Silty clay", "Clay rock", "Clay fill"}},
        {"granite", searchLegends(builtIns(), "gran"), {"granite"}},
        {"nothing", searchLegends(builtIns(), "zzz"), {}},
        {"Silty CLAY row", suggestLegends(builtIns(), Json{{"description", "Silty CLAY, stiff, brown"}}),
            {"silty_clay", "clay", "sandy_clay", "gravelly_clay", "gravelly_sandy_clay", "sandy_silty_clay",
                "shaly_clay", "peaty_clay"}},
        {"material description", suggestLegends(builtIns(), Json{{"material_description", "Dense SAND"}}),
            {"sand", "sandy_clay", "gravelly_sandy_clay", "sandy_silty_clay", "sandy_silt", "clayey_sandy_silt",
                "clayey_sand", "silty_sand"}},
        {"first capital run not qualified", suggestLegends(builtIns(), Json{{"description", "CLAY silty"}}),
            {"clay", "silty_clay", "sandy_clay", "gravelly_clay", "gravelly_sandy_clay", "sandy_silty_clay",
                "shaly_clay", "peaty_clay"}},
        {" SM  over built-ins", suggestLegends(builtIns(), Json{{"classification_code", " SM "}}), {"silty_sand"}},
        {" sm  over materials", suggestLegends(catalogue, Json{{"classification_code", " sm "}}),
            {"Sandy silt", "Sand, silty"}},
        {"CL over materials", suggestLegends(catalogue, Json{{"classification_code", "CL"}}),
            {"Lean clay", "Clay rock", "Clay fill"}},
        {"soil part Fill", suggestLegends(builtIns(), Json{{"description_parts", {{"soil", " FILL "}}}}),
            {"made_ground"}},
        {"parts win over description",
            suggestLegends(builtIns(),
                Json{{"description", "Silty CLAY"}, {"description_parts", {{"soil", "peat"}, {"qualifier", "x"}}}}),
            {"peat", "peaty_clay", "peaty_silt"}},
        {"nothing to go on", suggestLegends(builtIns(), Json{{"description", "brown, stiff"}, {"depth_from", 1}}), {}},
        {"not a map", suggestLegends(builtIns(), Json()), {}},
    };
    // Lists are compared in order, so a change in ranking fails here even when the same legends
    // are found.
    for (const Case& c : cases)
        EXPECT_EQ(valuesOf(c.result), c.expected) << c.name;
}

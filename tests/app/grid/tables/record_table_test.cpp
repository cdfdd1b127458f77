// The record and sample tables: seeds by view and kind, the (N1)60 column, groundwater
// times in a zone ahead of UTC, the reactions to a set cell, read-only cells and order.
#include "app/grid/tables/record_table.h"
#include "app/log/lab_spec_keys.h"
#include "app/grid/tables/sample_table.h"
#include "app/log/log_options.h"
#include "app/log/soil_description.h"
#include "app/log/spt_calc.h"
#include "tests/app/grid/tables/tables_fixture.h"
#include "tests/support/local_zone.h"

#include <limits>

using namespace drelk_testing;
using drelk::RecordTable;

namespace {

// Zero stands for a hole without a known depth: the tables report no final depth for it, as the
// validation test below checks.
double noDepth()
{
    return 0;
}

// The fixed values are those of the view, such as one test type, and an empty object is the view
// of all rows.
std::unique_ptr<RecordTable> tableOf(const char* type, Json fixed = Json::object())
{
    return std::make_unique<RecordTable>(type, std::move(fixed), noDepth);
}

// Makes a field outside the schema, so a read-only check can depend on nothing but its key and the
// derived mark.
drelk::FieldSpec fieldNamed(const char* key, bool derived)
{
    drelk::FieldSpec field;
    field.key = key;
    field.derived = derived;
    return field;
}

// Passed to the tables as a function, which is what turns the (N1)60 column on.
drelk::LogOptions heavyGround()
{
    return drelk::LogOptions(Json{{"unit_weight_kn_m3", 18}, {"groundwater_depth_m", 2}});
}

} // namespace

TEST(RecordTable, TestsSeedByView)
{
    // The greater end depth comes first, so the seeded 3.5 cannot simply be the end of the last
    // row.
    const std::vector<Json> rows{{{"end_depth", 3.5}}, {{"end_depth", 1}}};
    const Json pp = tableOf("tests", {{"test_type", "PP"}})->seed(mapsOf(rows));
    EXPECT_EQ(pp["test_type"], "PP");
    EXPECT_EQ(pp["result_unit"], "kPa");
    EXPECT_EQ(pp["depth"], 3.5);
    EXPECT_FALSE(pp.contains("result_data"));
    // The unit belongs to the PP seed; a DCP row gets no such key, not even a null one.
    EXPECT_EQ(tableOf("tests", {{"test_type", "DCP"}})->seed({}).contains("result_unit"), false);

    // The view of all tests seeds an SPT just like the SPT view, including the three 150 mm
    // penetrations.
    for (const Json& fixed : {Json{{"test_type", "SPT"}}, Json::object()}) {
        const Json spt = tableOf("tests", fixed)->seed(mapsOf(rows));
        EXPECT_EQ(spt["test_type"], "SPT");
        EXPECT_EQ(spt["result_data"]["penetrations_mm"], Json::array({150, 150, 150})) << fixed;
    }
}

TEST(RecordTable, N160ColumnOnlyWithLogOptionsAndTheN60Field)
{
    const auto reference = bundledReference();
    const RecordTable plain("tests", Json::object(), noDepth);
    // Without log options the table hands out the schema's own type object, not a copy of it.
    EXPECT_EQ(plain.layout(*reference), reference->schema->type(QStringLiteral("tests")));

    // The empty braces leave out the completion day, which only the groundwater seed below makes
    // use of.
    const RecordTable withOptions("tests", Json::object(), noDepth, {}, heavyGround);
    const drelk::RecordTypePtr layout = withOptions.layout(*reference);
    ASSERT_TRUE(layout);
    QStringList keys;
    for (const drelk::FieldSpec& field : layout->fields)
        keys << field.key;
    const qsizetype n60 = keys.indexOf("result_data.n60_value");
    ASSERT_GE(n60, 0);
    // QList::value gives an empty string past the end, so a missing column fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(keys.value(n60 + 1), "calc.n1_60");
    EXPECT_EQ(layout->fields[size_t(n60 + 1)].label, "(N1)60");
    EXPECT_TRUE(layout->fields[size_t(n60 + 1)].derived);
    // Presets list their fields by key, so the new column has to be added to each one that shows
    // N60, directly behind it. Presets without N60 are passed over.
    for (const drelk::SchemaPreset& preset : layout->presets)
        if (const qsizetype at = preset.fields.indexOf("result_data.n60_value"); at >= 0) {
            EXPECT_EQ(preset.fields.value(at + 1), "calc.n1_60") << preset.name.toStdString();
        }
    // Equality here means the same object, so repeated calls must not build the layout again.
    EXPECT_EQ(withOptions.layout(*reference), layout) << "made once per schema object";

    // Another schema object gives a layout of its own; one without the N60 field none.
    const Json testsType = reference->schema->type(QStringLiteral("tests"))->json;
    // The schema of this reference holds only the tests type, copied from the bundled one, so the
    // two layouts can differ by object but not by their source fields.
    const drelk::Reference other(Json{{"record_schema", {{"groups", Json::array()}, {"types", Json::array({testsType})}}}});
    const drelk::RecordTypePtr again = withOptions.layout(other);
    EXPECT_NE(again, layout);
    EXPECT_TRUE(again->field("calc.n1_60"));
    // The copy keeps every field except N60. The (N1)60 column is placed relative to that field,
    // so without it there is nowhere to put the column.
    Json bare = testsType;
    Json fields = Json::array();
    for (const Json& field : bare["fields"])
        if (field["key"] != "result_data.n60_value")
            fields.push_back(field);
    bare["fields"] = fields;
    const drelk::Reference without(Json{{"record_schema", {{"groups", Json::array()}, {"types", Json::array({bare})}}}});
    EXPECT_FALSE(withOptions.layout(without)->field("calc.n1_60"));
}

TEST(RecordTable, N160FollowsTheN60ValueOfAnSpt)
{
    const RecordTable withOptions("tests", Json::object(), noDepth, {}, heavyGround);
    // The row holds raw blows and penetrations but no N60; shown has to work that out first, and
    // (N1)60 then builds on the result.
    const Json spt{{"test_type", "SPT"},
                   {"depth", 4.5},
                   {"result_data", {{"blows", {3, 5, 7}}, {"penetrations_mm", {150, 150, 150}}}}};
    const Json shown = withOptions.shown(spt);
    ASSERT_TRUE(shown["result_data"]["n60_value"].is_number());
    // The expected value starts from the N60 that shown returned, so this test checks the link
    // between the two values and the rounding to one decimal, not the N60 formula itself.
    const auto expected = heavyGround().n160(shown["result_data"]["n60_value"].get<double>(), 4.5);
    ASSERT_TRUE(expected);
    EXPECT_DOUBLE_EQ(shown["calc"]["n1_60"].get<double>(), kit::roundHalfAway(expected->n160, 1));

    Json shallow = spt;
    // At depth 0 the correction gives no value. The calc map is still present but empty, while a
    // table without options or a row of another test type has no calc key.
    shallow["depth"] = 0;
    EXPECT_EQ(withOptions.shown(shallow)["calc"], Json::object()) << "no value at the surface, yet a calc map";
    EXPECT_FALSE(RecordTable("tests", Json::object(), noDepth).shown(spt).contains("calc"));
    EXPECT_FALSE(withOptions.shown({{"test_type", "PP"}, {"depth", 2}}).contains("calc"));
}

TEST(RecordTable, GroundwaterOfAnEarlierDayIsTimedAtNoonOfThatDay)
{
    // Local time runs twelve hours ahead of UTC: 18:00 UTC on 1 January is already
    // 06:00 on 2 January.
    drelk::test::LocalZone zone("<+12>-12");
    kit::FakeClock clock(QDateTime(QDate(2026, 1, 1), QTime(18, 0), Qt::UTC));
    // Each call makes a new table whose completion day is the given text, with the clock fixed, so
    // the seeded time depends on the day alone.
    const auto seeded = [&](std::optional<QString> day) {
        const RecordTable table("groundwater", Json::object(), noDepth, [day] { return day; }, {}, clock);
        return table.seed({})["observed_at"];
    };
    // Noon on 1 January in a zone twelve hours ahead is midnight UTC at the start of that same
    // date.
    EXPECT_EQ(seeded(QStringLiteral("2026-01-01")), "2026-01-01T00:00:00.000Z");
    const Json now = "2026-01-01T18:00:00.000Z";
    EXPECT_EQ(seeded(QStringLiteral("2026-01-02")), now) << "completed today";
    // 20:00 UTC on 1 January is 08:00 on 2 January local time, so the time has to be converted
    // before its date is compared with today.
    EXPECT_EQ(seeded(QStringLiteral("2026-01-01T20:00:00Z")), now) << "a UTC time of yesterday on today's local date";
    EXPECT_EQ(seeded(std::nullopt), now);
    // Text that cannot be read as a date falls back to the current time, as a missing day does.
    EXPECT_EQ(seeded(QStringLiteral("not a date")), now);
}

TEST(RecordTable, BoringMethodNamesFollowTheirCodes)
{
    TableGrid methods(tableOf("boring_methods"));
    // The name is set before the code because setting the code is what triggers the reaction,
    // which then finds the typed name in place. A missing name comes back as null.
    const auto typed = [&](const char* name, const char* code) {
        methods.grid.setField(0, "method_name", name);
        methods.grid.setField(0, "method_code", code);
        return methods.working(0).value("method_name", Json());
    };
    // The code is matched regardless of case, so hq finds the HQ entry.
    methods.grid.setField(0, "method_code", "hq");
    EXPECT_EQ(methods.working(0)["method_name"], "HQ wireline coring");
    // A name filled in by the reaction is marked as touched, just like a cell the user has set.
    EXPECT_TRUE(methods.grid.rows()[0].touched.contains("method_name"));
    // The present name is the standard one for HQ, so the next known code may replace it.
    methods.grid.setField(0, "method_code", "ADT");
    EXPECT_EQ(methods.working(0)["method_name"], "Auger drilling");
    methods.grid.setField(0, "method_code", "XYZ");
    EXPECT_TRUE(methods.working(0)["method_name"].is_null()) << "an unknown code clears the standard name";
    EXPECT_EQ(typed("Sonic drilling", "ZZ"), "Sonic drilling") << "the user's own name stays";
    // A known code replaces even the user's own name; only an unknown code leaves it alone.
    EXPECT_EQ(typed("Sonic drilling", "NQ"), "NQ wireline coring");
}

TEST(RecordTable, StratumDescriptionFollowsItsPartsUnlessTypedByHand)
{
    TableGrid strata(tableOf("strata"));
    drelk::GridController& grid = strata.grid;
    // Each change of a part composes the description again, and the main colour is also copied to
    // the colour field of the row.
    grid.setField(0, "description_parts.soil", "clay");
    grid.setField(0, "description_parts.colour_main", "brown");
    const Json& row = strata.working(0);
    // The expected text comes from the composer itself, so the test follows its wording and checks
    // only that the row was updated.
    const QString composed = drelk::SoilDescription::compose(row["description_parts"], Json());
    EXPECT_EQ(row["description"], composed.toStdString());
    EXPECT_EQ(row["colour"], "brown");
    // While the parts own the description its cell is closed to editing. setField still writes to
    // it below, and that write is what sets the override mark.
    EXPECT_TRUE(grid.isReadOnly(0, strata.column("description")));

    grid.setField(0, "description", "Grey silt, as logged");
    EXPECT_EQ(strata.working(0)["description_overridden"], true);
    // The part is stored and passed on to moisture_condition even now; only the description text
    // stays as the user left it.
    grid.setField(0, "description_parts.moisture", "moist");
    EXPECT_EQ(strata.working(0)["description"], "Grey silt, as logged");

    grid.setField(0, "description", "");
    const Json& cleared = strata.working(0);
    EXPECT_EQ(cleared["description_overridden"], false);
    // The text is composed from the parts as they are now, so it takes in the moisture that was
    // set while the override was on.
    EXPECT_EQ(cleared["description"], drelk::SoilDescription::compose(cleared["description_parts"], Json()).toStdString());
    EXPECT_EQ(cleared["moisture_condition"], "moist");

    // A description stored without the mark but not the parts' own text is the user's.
    TableGrid stored(tableOf("strata"));
    stored.grid.setRecords(Json::array({{{"uuid", "s1"},
                                         {"top_depth", 0},
                                         {"description", "Sandy CLAY, my words"},
                                         {"description_parts", {{"soil", "clay"}}}}}));
    // Changing a part is the moment when the stored text would be lost, so the mark is set in this
    // step and the text kept.
    stored.grid.setField(0, "description_parts.colour_main", "grey");
    EXPECT_EQ(stored.working(0)["description_overridden"], true);
    EXPECT_EQ(stored.working(0)["description"], "Sandy CLAY, my words");
}

TEST(RecordTable, StratumMaterialFollowsItsPattern)
{
    // The categories differ in wording and case: Made ground has to become fill, and Soil over
    // ROCK names two materials, of which rock wins.
    const auto reference = referenceWith({{"ground_patterns",
                                           {{{"code", "filling"}, {"category", "Made ground"}},
                                            {{"code", "mixed"}, {"category", "Soil over ROCK"}},
                                            {{"code", "sand"}, {"category", "soil"}}}}});
    TableGrid strata(tableOf("strata"), reference);
    // Each call works on the same draft row, so a result can carry over: the unknown pattern
    // reports soil because sand set it just before.
    const auto material = [&](const char* pattern) {
        strata.grid.setField(0, "graphic_pattern", pattern);
        return strata.working(0).value("material_type", Json());
    };
    EXPECT_EQ(material("filling"), "fill");
    EXPECT_EQ(material("mixed"), "rock");
    EXPECT_EQ(material("sand"), "soil");
    EXPECT_EQ(material("unknown"), "soil") << "a pattern not in the reference changes nothing";
    strata.grid.setField(0, "material_type", "rock");
    EXPECT_EQ(strata.working(0)["graphic_pattern"], "unknown") << "a material never changes the pattern";
}

TEST(RecordTable, ReadOnlyCells)
{
    const auto reference = bundledReference();
    // The found field is dereferenced without a check, so the type and key have to exist in the
    // bundled schema.
    const auto fieldOf = [&](const char* type, const char* key) {
        return *reference->schema->type(QString::fromLatin1(type))->field(QString::fromLatin1(key));
    };
    const RecordTable tests("tests", Json::object(), noDepth);
    // The test type comes from the view here, so a row whose own test_type is null is still
    // treated as an SPT.
    const RecordTable ppTests("tests", {{"test_type", "SPT"}}, noDepth);
    const RecordTable cores("core_runs", Json::object(), noDepth);
    struct Case {
        const RecordTable* table;
        drelk::FieldSpec field;
        Json working;
        bool readOnly;
    };
    // The result of an SPT is calculated and so closed, and its end depth is closed once a depth
    // is there to work from. A derived core value is likewise closed only when its input, the
    // recovered length, is present. The calc key is closed by its name even though the field is
    // not marked derived.
    const std::vector<Case> cases{
        {&tests, fieldOf("tests", "result_value"), {{"test_type", "SPT"}}, true},
        {&tests, fieldOf("tests", "result_value"), {{"test_type", "PP"}}, false},
        {&ppTests, fieldOf("tests", "result_value"), {{"test_type", nullptr}}, true},
        {&tests, fieldOf("tests", "end_depth"), {{"test_type", "SPT"}, {"depth", 2}}, true},
        {&tests, fieldOf("tests", "end_depth"), {{"test_type", "SPT"}}, false},
        {&tests, fieldOf("tests", "end_depth"), {{"test_type", "PP"}, {"depth", 2}}, false},
        {&cores, fieldNamed("tcr_percent", true), {{"recovered_length", 1.2}}, true},
        {&cores, fieldNamed("tcr_percent", true), Json::object(), false},
        {&tests, fieldNamed("calc.n1_60", false), Json::object(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.table->readOnly(c.field, c.working, nullptr), c.readOnly) << c.field.key.toStdString() << c.working;
    EXPECT_TRUE(tests.isCalculated(fieldOf("tests", "result_value"), {{"test_type", "SPT"}}));
    EXPECT_FALSE(tests.isCalculated(fieldOf("tests", "result_value"), {{"test_type", "PP"}}));
}

TEST(RecordTable, RowsWithoutADepthOrTimeSortLast)
{
    TableGrid strata(tableOf("strata"));
    // The depth of 4.5 is stored as text and still sorts as a number, and the point row has only
    // depth, which stands in for a missing top_depth. The order is 0.5, 2, 4.5 and then the row
    // with neither.
    strata.grid.setRecords(Json::array({{{"uuid", "none"}},
                                        {{"uuid", "deep"}, {"top_depth", "4.5"}},
                                        {{"uuid", "point"}, {"depth", 2}},
                                        {{"uuid", "top"}, {"top_depth", 0.5}}}));
    QStringList order;
    // The last row is the draft, which is left out of the comparison.
    for (int i = 0; i < strata.grid.rows().size() - 1; ++i)
        order << strata.grid.rows()[i].key;
    EXPECT_EQ(order, QStringList({"top", "point", "deep", "none"}));

    TableGrid progress(tableOf("progress"));
    progress.grid.setRecords(Json::array({{{"uuid", "untimed"}},
                                          {{"uuid", "late"}, {"observed_at", "2026-02-01T08:00:00Z"}},
                                          {{"uuid", "early"}, {"observed_at", "2026-01-01T08:00:00Z"}}}));
    EXPECT_EQ(progress.grid.rows()[0].key, "early");
    // Index 2 is the last of the three records; the draft follows it.
    EXPECT_EQ(progress.grid.rows()[2].key, "untimed");
}

TEST(RecordTable, ValidationAddsTheContextRulesOfTheHole)
{
    // The hole is 5 m deep and a stratum already fills 0 to 2 m. The new one from 1 to 6 m
    // therefore breaks two rules: it shares 1 to 2 m with its neighbour and goes 1 m below the
    // hole.
    const RecordTable strata("strata", Json::object(), [] { return 5.0; });
    const std::vector<Json> others{{{"uuid", "a"}, {"top_depth", 0}, {"bottom_depth", 2}}};
    const drelk::FieldMessages messages =
        strata.validate(strata.prepare({{"top_depth", 1}, {"bottom_depth", 6}, {"material_type", "soil"}}),
                        *bundledReference(), mapsOf(others), std::nullopt);
    EXPECT_TRUE(messages.value("bottom_depth")) << "deeper than the hole";
    EXPECT_TRUE(messages.value("top_depth")) << "overlaps the stratum above";
    EXPECT_EQ(strata.finalDepthFor({}), 5.0);
    // The depth function returns 0 here, and the table turns that into no final depth rather than
    // a limit of zero.
    EXPECT_EQ(tableOf("strata")->finalDepthFor({}), std::nullopt);
}

TEST(SampleTable, LabStandardChoiceAndLabResultsColumn)
{
    const drelk::SampleTable plain(noDepth);
    const drelk::RecordTypePtr bare = plain.layout(*bundledReference());
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->field(drelk::labSpecField)) << "no laboratory standards, no column";
    // The results column is added at the end of the layout whether or not there are laboratory
    // standards, and it is read-only because it only shows results.
    EXPECT_EQ(bare->fields.back().key, "lab_results");
    EXPECT_EQ(bare->fields.back().label, "Lab results");
    EXPECT_TRUE(plain.readOnly(bare->fields.back(), Json::object(), nullptr));

    // The standards come with the reference, so the choice column can be built only when the
    // layout is made for that reference.
    const auto reference = referenceWith(
        {{drelk::labSpecList, {{{"uuid", "sp1"}, {"name", "Road base"}}, {{"uuid", "sp2"}, {"name", "Fill"}}}}});
    const drelk::SampleTable samples(noDepth);
    const drelk::RecordTypePtr layout = samples.layout(*reference);
    const drelk::FieldSpec* labSpec = layout->field(drelk::labSpecField);
    ASSERT_TRUE(labSpec);
    EXPECT_EQ(labSpec->kind, drelk::FieldKind::choice);
    // Each standard gives one choice in list order, with its uuid as the stored value and its name
    // as the label.
    ASSERT_EQ(labSpec->options.size(), 2u);
    EXPECT_EQ(labSpec->options[1].value, "sp2");
    EXPECT_EQ(labSpec->options[1].label, "Fill");
    // The layout is kept for this reference, so the field pointer taken above still belongs to the
    // layout in use.
    EXPECT_EQ(samples.layout(*reference), layout);
    const std::string key = kit::toStdString(drelk::labSpecField);
    // A sample with a standard of its own counts as an override in that column.
    EXPECT_TRUE(samples.isOverride(*labSpec, {{key, "sp1"}}));
    EXPECT_FALSE(samples.isOverride(*labSpec, {{key, ""}}));
}

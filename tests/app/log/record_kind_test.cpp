/*
 * Checks the kinds of record a log can hold: finding them by key, the starting values of a new
 * record, the one-line summary and the validation messages. A new record is built from the records
 * already there plus the hole's final depth, and for some kinds from the clock, so the tests vary
 * those inputs one at a time. Names, labels and allowed values that come from a Reference are
 * tested with small hand-made ones, and the bundled schema is held against the names in the code.
 */
#include "app/log/record_kind.h"

#include "app/log/log_rules.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using kit::parseJson;

namespace {

// RecordKind::of throws std::logic_error for an unknown key, so a misspelt key fails the test at
// once instead of testing an empty kind.
const RecordKind& kind(const char* key) { return RecordKind::of(QString::fromLatin1(key)); }

// Passes no clock; tests that depend on the hour call seed on the kind itself with a fake one. A
// finalDepth of 0 stands for a hole whose final depth is not set.
Json seed(const char* key, const char* records, double finalDepth = 0)
{
    return kind(key).seed(parseJson(records), finalDepth);
}

} // namespace

TEST(RecordKind, ListAndLookup)
{
    const auto& all = RecordKind::all();
    // Stops the test on a wrong count, because the lines below index up to 16.
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(all[0].key, QStringLiteral("strata"));
    EXPECT_EQ(all[16].key, QStringLiteral("installations"));
    // The key and the name shown differ for this kind, so one cannot be derived from the other.
    EXPECT_EQ(kind("discontinuities").plural, QStringLiteral("Defects"));
    EXPECT_EQ(kind("groundwater").singular, QStringLiteral("Groundwater observation"));
    EXPECT_THROW(RecordKind::of(QStringLiteral("photos")), std::logic_error);
}

TEST(RecordKind, BundledSchemaLabelsMatchTheKinds)
{
    ReferenceStore store;
    store.loadBundledSchema();
    // The names exist both in the code and in the bundled schema; a label changed in only one of
    // them fails here.
    for (const auto& k : RecordKind::all()) {
        const auto type = k.layout(*store.reference());
        ASSERT_TRUE(type) << k.key.toStdString();
        EXPECT_EQ(type->label, k.plural);
        EXPECT_EQ(type->singular, k.singular);
    }
    // Without a schema in the reference there is no layout, and the call says so with an empty
    // result rather than an exception.
    EXPECT_FALSE(kind("strata").layout(Reference(Json::object())));
}

TEST(RecordKind, FirstRecordsStartAtTheSurface)
{
    // Comparing the dumped text also fixes the order of the keys and that the depth is written as
    // 0.0, not 0.
    EXPECT_EQ(kit::dumpJson(seed("strata", "[]")), R"({"top_depth":0.0,"material_type":"soil","boundary_type":"solid"})");
    EXPECT_EQ(seed("samples", "[]")["sample_number"], "D1");
    EXPECT_EQ(seed("core_runs", "[]")["run_number"], "R1");
    // A new SPT starts with three increments of 150 mm, and the three lists have equal lengths.
    EXPECT_EQ(kit::dumpJson(seed("tests", "[]")),
              R"({"test_type":"SPT","depth":0.0,"result_data":{"blows":[0,0,0],"penetrations_mm":[150,150,150],)"
              R"("observations":["normal","normal","normal"]}})");
    // A comment gets no depth, unlike the other kinds seeded here with one.
    EXPECT_EQ(kit::dumpJson(seed("comments", "[]")), R"({"category":"general"})");
    EXPECT_EQ(kit::dumpJson(seed("return_bands", "[]")), R"({"top_depth":0.0})");
}

TEST(RecordKind, NextNumbersFollowTheLastMatchingRecord)
{
    // The next number follows the last record in the list that ends in digits, not the highest: D5
    // then D2 gives D3. D4a is passed over, so D4 leads to D5, and null or missing numbers are
    // passed over too. Leading zeros are lost, so D007 leads to D8.
    const std::pair<const char*, const char*> cases[] = {
        {R"([{"sample_number":"D5"},{"sample_number":"D2"}])", "D3"},
        {R"([{"sample_number":"D4"},{"sample_number":"D4a"}])", "D5"},
        {R"([{"sample_number":"007"}])", "8"},
        {R"([{"sample_number":"D007"}])", "D8"},
        {R"([{"sample_number":"U12"},{"sample_number":null},{}])", "U13"},
    };
    for (const auto& [records, next] : cases)
        EXPECT_EQ(seed("samples", records)["sample_number"], next) << records;
    EXPECT_EQ(seed("core_runs", R"([{"run_number":"R4"}])")["run_number"], "R5");
}

TEST(RecordKind, DepthsContinueFromTheDeepestRecord)
{
    // The candidates are 1.95 and 3.45; the second is text but still counts, while "x" is ignored.
    // The end depth goes before the depth, so 3 is not the answer.
    EXPECT_EQ(seed("tests", R"([{"depth":1.5,"end_depth":1.95},{"depth":3,"end_depth":"3.45"},{"end_depth":"x"}])")["depth"],
              3.45);
    // The deepest record counts, not the last one: 4, although the list ends with 2.
    EXPECT_EQ(seed("strata", R"([{"bottom_depth":4},{"bottom_depth":2}])")["top_depth"], 4.0);
    // Without an end depth the record's own depth is used.
    EXPECT_EQ(seed("discontinuities", R"([{"depth":7.2}])")["depth"], 7.2);

    // A new method starts at the previous bottom, 5 m, and runs to the hole's final depth, 12 m.
    const Json method = seed("boring_methods", R"([{"bottom_depth":5}])", 12);
    EXPECT_EQ(method["top_depth"], 5.0);
    EXPECT_EQ(method["bottom_depth"], 12.0);
    // A final depth equal to the new top, above it or unset cannot close the interval. The bottom
    // depth is then present but null, so contains is checked first to tell that from a missing
    // key.
    for (double finalDepth : {5.0, 3.0, 0.0}) {
        const Json shallow = seed("boring_methods", R"([{"bottom_depth":5}])", finalDepth);
        ASSERT_TRUE(shallow.contains("bottom_depth"));
        EXPECT_TRUE(shallow["bottom_depth"].is_null());
    }
}

TEST(RecordKind, ProgressShiftFollowsTheLocalHour)
{
    // The fake clock fixes the hour, so the result does not depend on when the tests run. Noon is
    // the border: 11:59 gives "start" and 12:00 gives "end".
    kit::FakeClock clock;
    const QDate day(2026, 3, 10);
    clock.set(QDateTime(day, QTime(11, 59), Qt::LocalTime));
    const Json morning = kind("progress").seed(parseJson(R"([{"hole_depth":6}])"), 0, clock);
    EXPECT_EQ(morning["shift"], "start");
    EXPECT_EQ(morning["hole_depth"], 6.0);
    // The time is stored in UTC with milliseconds although the shift is judged by local time. The
    // expected text is converted the same way, so the test holds in whatever zone it runs.
    EXPECT_EQ(morning["observed_at"], QDateTime(day, QTime(11, 59), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs).toStdString());
    clock.set(QDateTime(day, QTime(12, 0), Qt::LocalTime));
    EXPECT_EQ(kind("progress").seed(Json::array(), 0, clock)["shift"], "end");
    const std::string observed = kind("groundwater").seed(Json::array(), 0, clock)["observed_at"];
    EXPECT_TRUE(QString::fromStdString(observed).endsWith(".000Z"));
}

TEST(RecordKind, Summaries)
{
    // Key, code and label of this defect type differ, so the summary line "Dyke" below shows that
    // the label is the one used.
    const Reference ref(parseJson(
        R"({"borehole_logging":{"ground_log_defect_types":[{"key":"dyke","code":"DK","behaves_as":"seam","label":"Dyke"}]}})"));
    // The cases cover how parts are formatted or left out. The text "0.50" prints as 0.5, a blank
    // description is dropped, and 96.4 percent becomes 96%. A range with equal ends shows one
    // value, so 60 to 60 gives "60 mm". An unreadable time leaves its part empty but keeps the
    // separator, as a missing bottom depth keeps the dash in "0– m". Progress with a hole depth or
    // shift but no water depth reads "dry".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"strata", R"({"top_depth":0,"bottom_depth":1.5,"classification_code":"CL","description":"Sandy CLAY"})",
         "0–1.5 m · CL · Sandy CLAY"},
        {"strata", R"({"top_depth":"0.50","bottom_depth":2,"material_type":"fill","description":"  "})", "0.5–2 m · Fill"},
        {"samples", R"({"sample_number":"D1","sample_type":"disturbed","top_depth":0.5})", "D1 · Disturbed · 0.5 m"},
        {"samples", R"({"sample_number":"U1","sample_type":"core_tray","top_depth":1,"bottom_depth":1.45})",
         "U1 · Core tray · 1–1.45 m"},
        {"tests", R"({"test_type":"SPT","depth":3,"result_data":{"field_notation":"N=14"}})", "SPT at 3 m · N=14"},
        {"tests", R"({"test_type":"PP","depth":1.2,"result_value":150,"result_unit":"kPa"})", "PP at 1.2 m · 150 kPa"},
        {"tests", R"({"test_type":"PID","depth":1.2})", "PID at 1.2 m"},
        {"groundwater", R"({"observation_type":"not_encountered","depth":4,"condition":" dry "})",
         "Not encountered at 4 m · dry"},
        {"boring_methods", R"({"top_depth":0,"bottom_depth":5,"method_code":"ADT","method_name":"Auger drilling"})",
         "0–5 m · ADT · Auger drilling"},
        {"comments", R"({"top_depth":2,"category":"safety","comment":"Gas"})", "2 m · Safety · Gas"},
        {"core_runs", R"({"run_number":"R1","top_depth":10,"bottom_depth":11.5,"tcr_percent":96.4,"rqd_percent":80,"rock_type":"SANDSTONE"})",
         "R1 · 10–11.5 m · TCR 96% · RQD 80% · SANDSTONE"},
        {"discontinuities", R"({"depth":10.2,"defect_type":"dyke","angle_deg":30,"angle_deg_to":45,"roughness":"rough"})",
         "10.2 m · Dyke · 30°–45° · rough"},
        {"discontinuities", R"({"depth":10.2,"end_depth":10.4,"defect_type":"crushed_zone"})", "10.2–10.4 m · Crushed zone"},
        {"strength_bands", R"({"top_depth":1,"bottom_depth":2,"strength_min":"M","strength_max":"M"})", "1–2 m · M · Medium"},
        {"strength_bands", R"({"top_depth":1,"bottom_depth":2,"strength_min":"L","strength_max":"H"})", "1–2 m · L–H"},
        {"progress", R"({"observed_at":"bad","shift":"end","hole_depth":6})", " · end · hole 6 m · dry"},
        {"progress", R"({"water_depth":2.5})", " · water 2.5 m"},
        {"consistency_bands", R"({"top_depth":0,"bottom_depth":1,"consistency":"F","consistency_to":"St"})", "0–1 m · F to St"},
        {"return_bands", R"({"top_depth":0,"bottom_depth":1,"return_percent":50,"note":"partial"})",
         "0–1 m · 50% return · partial"},
        {"weathering_bands", R"({"top_depth":0,"bottom_depth":1,"weathering":"MW"})", "0–1 m · MW · Moderately weathered"},
        {"weathering_bands", R"({"top_depth":0,"bottom_depth":1,"weathering":"MW/HW"})", "0–1 m · MW/HW"},
        {"defect_spacings", R"({"top_depth":0,"bottom_depth":1,"spacing_min_mm":60,"spacing_max_mm":60})", "0–1 m · 60 mm"},
        {"defect_spacings", R"({"top_depth":0,"bottom_depth":1,"spacing_min_mm":20,"spacing_max_mm":60})", "0–1 m · 20–60 mm"},
        {"installations", R"({"top_depth":0,"bottom_depth":3,"component_type":"blank_pipe","diameter_mm":50,"material":"uPVC"})",
         "0–3 m · Blank pipe · 50 mm · uPVC"},
        {"moisture_bands", R"({"top_depth":0,"material":"x"})", "0– m · "},
    };
    // The expected texts hold characters such as the middle dot, the en dash and the degree sign,
    // which take several bytes in UTF-8, so fromLatin1 would break them.
    for (const auto& [key, record, text] : cases)
        EXPECT_EQ(kind(key).summary(parseJson(record), ref), QString::fromUtf8(text)) << key << " " << record;
}

TEST(RecordKind, ProgressSummaryShowsTheLocalReadingTime)
{
    ReferenceStore store;
    // The date order comes from the region in the reference, here year first; the time follows as
    // hours and minutes.
    store.replace(parseJson(R"({"region":{"date_format":"Y-m-d"}})"));
    // Built in local time, stored as UTC and shown as local again, so 07:05 comes back in any time
    // zone.
    const QDateTime local(QDate(2026, 10, 5), QTime(7, 5), Qt::LocalTime);
    const Json record{{"observed_at", local.toUTC().toString(Qt::ISODateWithMs).toStdString()}, {"shift", "start"}};
    EXPECT_EQ(kind("progress").summary(record, *store.reference()), QStringLiteral("2026-10-05 07:05 · start · dry"));
    store.replace(Json());
}

TEST(RecordKind, ValidateHandsTheReferenceListsOver)
{
    // The reference brings its own lists, and they take the place of the built-in ones: "jar"
    // passes, while "bulk", not in the list, is refused below.
    const Reference ref(parseJson(R"({"sample_types":["jar"],"strength_classes":["S1","S2"],
        "borehole_logging":{"ground_log_defect_types":[{"key":"dyke","code":"DK","behaves_as":"seam"}]}})"));
    EXPECT_TRUE(kind("samples").validate(parseJson(R"({"sample_number":"J1","sample_type":"jar","top_depth":1})"), ref).empty());
    EXPECT_FALSE(
        kind("samples").validate(parseJson(R"({"sample_number":"J1","sample_type":"bulk","top_depth":1})"), ref).empty());
    // The record stores the key "dyke", not the code DK, and it is accepted because the reference
    // defines it.
    EXPECT_TRUE(kind("discontinuities").validate(parseJson(R"({"depth":1,"defect_type":"dyke"})"), ref).empty());
    EXPECT_TRUE(kind("strength_bands")
                    .validate(parseJson(R"({"top_depth":0,"bottom_depth":1,"strength_min":"S1","strength_max":"S2"})"), ref)
                    .empty());
    // Messages are held by field key, so a form can place each one beside its field.
    EXPECT_EQ(kind("groundwater").validate(parseJson("{}"), ref).value(QStringLiteral("depth")),
              QStringLiteral("Enter the depth."));
}

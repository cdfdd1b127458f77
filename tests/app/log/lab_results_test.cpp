/*
 * Checks how lab results that arrive as JSON are read, grouped by sample and turned into display
 * text and export rows. Raw JSON literals go through the fromJson readers, and the tests then
 * assert on the parsed fields or on what is built from them: line for one result, cell for one
 * sample, sheetRows for a list of samples. labSheetLine is tested apart, on plain pairs of key and
 * number. Expected texts are compared exactly, so wording, separators, order and rounding are part
 * of what callers can rely on.
 */
#include "app/log/lab_results.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using kit::parseJson;

namespace {
LabResult result(const char* json) { return LabResult::fromJson(parseJson(json)); }
} // namespace

TEST(LabResults, ReadsSamplesBeforeResults)
{
    // With both keys present the results group is ignored: the one entry is a, and b does not
    // appear. Results is read when samples is absent, as the fallback case below shows.
    const auto both = LabResults::fromJson(parseJson(R"({"samples":{"a":[{"test":"PSD"}]},"results":{"b":[{}]}})"));
    ASSERT_EQ(both.bySample.size(), 1u);
    EXPECT_EQ(both.bySample[0].first, QStringLiteral("a"));
    EXPECT_TRUE(LabResults::fromJson(parseJson("{}")).bySample.empty());
    // The bare 3 in the list is skipped, which leaves one result. That result has no test name, so
    // it reads as Test, and the text under note is dropped from its values.
    const auto fallback = LabResults::fromJson(parseJson(R"({"results":{"b":[{"values":{"ll":40,"note":"x"}},3]}})"));
    ASSERT_EQ(fallback.of(QStringLiteral("b"))->size(), 1u);
    const LabResult& r = fallback.of(QStringLiteral("b"))->front();
    EXPECT_EQ(r.test, QStringLiteral("Test"));
    ASSERT_EQ(r.values.size(), 1u);
    EXPECT_EQ(r.values[0].second, 40.0);
}

TEST(LabResults, Lines)
{
    const char* atterberg = R"({"test":"Atterberg","status":"approved","summary":"CH, high plasticity",
        "specification":{"name":"Atterberg","outcome":"compliant"}})";
    EXPECT_EQ(result(atterberg).line(), QStringLiteral("CH, high plasticity · Atterberg: pass (preview)"));
    // A non-empty summary leads the line; otherwise the test name and a state stand in, with the
    // status label put in lower case. A specification adds nothing when it is plain text or its
    // outcome is pending. The row with recorded set to true carries no preview mark, and its
    // unnamed specification is called Specification.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"test":"PSD","status":"approved","summary":"","sample_status":"expected"})", "PSD: sent, not yet received"},
        {R"({"test":"PSD","status":"imported","summary":"Gravel"})", "Gravel (report)"},
        {R"({"test":"PSD","status":"draft"})", "PSD: requested"},
        {R"({"test":"PSD","status":"running","status_label":"In Progress"})", "PSD: in progress"},
        {R"({"test":"MC","status":"approved","summary":"12%","specification":"x"})", "12%"},
        {R"({"test":"PSD","status":"approved","summary":"Sandy","specification":{"name":"Grading","outcome":"non_compliant",
            "failing":["fines","PI"]}})",
         "Sandy · Grading: fail (fines, PI) (preview)"},
        {R"({"test":"PSD","status":"approved","summary":"Sandy","specification":{"outcome":"indeterminate","recorded":true}})",
         "Sandy · Specification: not decided"},
        {R"({"test":"PSD","status":"approved","summary":"Sandy","specification":{"outcome":"pending"}})", "Sandy"},
    };
    for (const auto& [json, line] : cases)
        EXPECT_EQ(result(json).line(), QString::fromUtf8(line)) << json;
}

TEST(LabResults, CellListsReportedResultsFirst)
{
    const auto results = LabResults::fromJson(parseJson(R"({"samples":{"s1":[
        {"test":"A","status":"draft"},{"test":"B","status":"approved","summary":"B done"},
        {"test":"C","status":"imported","summary":"C report"}],"s2":[]}})"));
    // B and C keep their input order, and the draft A moves behind them although it was listed
    // first.
    EXPECT_EQ(results.cell(QStringLiteral("s1")), QStringLiteral("B done | C report (report) | A: requested"));
    EXPECT_FALSE(results.cell(QStringLiteral("s2")));
    EXPECT_FALSE(results.cell(QStringLiteral("s3")));
}

TEST(LabResults, MergeReplacesWholeSamples)
{
    const auto old = LabResults::fromJson(parseJson(R"({"samples":{"x":[{"test":"A"},{"test":"B"}],"y":[{"test":"C"}]}})"));
    const auto fresh = LabResults::fromJson(parseJson(R"({"samples":{"x":[{"test":"D"}],"z":[]}})"));
    const auto merged = old.merge(fresh);
    // x comes from fresh, y is kept from old, and z is added even though its list is empty.
    ASSERT_EQ(merged.bySample.size(), 3u);
    ASSERT_EQ(merged.of(QStringLiteral("x"))->size(), 1u);
    EXPECT_EQ(merged.of(QStringLiteral("x"))->front().test, QStringLiteral("D"));
    EXPECT_EQ(merged.of(QStringLiteral("y"))->front().test, QStringLiteral("C"));
    // Merging builds a new set, so old still holds both of its results for x.
    EXPECT_EQ(old.of(QStringLiteral("x"))->size(), 2u);
}

TEST(LabResults, SheetRows)
{
    const auto results = LabResults::fromJson(parseJson(R"({"samples":{
        "s1":[{"test":"MC","status":"approved","values":{"moisture_content_percent":23.4}},{"test":"LL","status":"draft","values":{"ll":1}}],
        "s2":[{"test":"PSD","status":"approved"}]}})"));
    // One row comes back for three samples: s2 has an approved result without values and s9 has no
    // results. Inside s1 the draft LL is left out although it carries a number.
    const Json rows = results.sheetRows(parseJson(R"([{"uuid":"s2","sample_number":"D2"},
        {"uuid":"s1","sample_number":"D1","top_depth":1.0,"bottom_depth":1.45,"sample_type":"bulk"},{"uuid":"s9"}])"));
    EXPECT_EQ(kit::dumpJson(rows), R"([{"sample_uuid":"s1","sample_number":"D1","top_depth":1.0,"bottom_depth":1.45,)"
                                   R"("tests":[{"test":"MC","values":{"moisture_content_percent":23.4}}]}])");
}

TEST(LabResults, SheetLine)
{
    // The input order is shuffled on purpose: the output order is fixed by the function, and the
    // key other is dropped.
    const std::vector<std::pair<QString, double>> values = {
        {"ucs_mpa", 1.5},          {"plasticity_index_percent", 23}, {"moisture_content_percent", 23.4},
        {"liquid_limit_percent", 45}, {"plastic_limit_percent", 22},  {"maximum_dry_density_t_m3", 1.956},
        {"other", 3},
    };
    EXPECT_EQ(labSheetLine(values), QString::fromUtf8("MC=23.4%, LL=45%, PL=22%, PI=23%, MDD=1.96 t/m³, UCS=1.5 MPa"));
    EXPECT_EQ(labSheetLine({{"emerson_class_number", 4}}), QStringLiteral("EC=4"));
    EXPECT_EQ(labSheetLine({{"other", 4}}), QString());
    // These figures fit three significant digits with trailing zeros removed: 23.46 gives 23.5,
    // 1.956 gives 1.96, and 10.04 rounds to 10.0 and prints as 10.
    const std::pair<double, const char*> numbers[] = {{23.0, "23"}, {23.46, "23.5"}, {1.956, "1.96"}, {1.9, "1.9"}, {10.04, "10"}};
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(labSheetLine({{"fines_percent", value}}), QStringLiteral("Fines=%1%").arg(QLatin1String(text))) << value;
}

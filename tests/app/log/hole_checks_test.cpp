/*
 * Runs checkHole on small JSON holes and compares the findings it returns. Each test builds a
 * header and a records text, passes both through check, and then looks at the messages, their
 * order, and the level, table, uuid and field that locate a finding. Most message comparisons
 * cover the whole list, so an extra finding fails a test as surely as a missing one. For that
 * reason the headers and records are filled in until just the findings under test remain.
 */
#include "app/log/hole_checks.h"

#include "app/log/reference.h"
#include "core/src/json_values.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using kit::parseJson;

namespace {

// A hole with every header field, so only the records give findings.
const char* kHole = R"({"final_depth":5,"started_at":"2026-01-01","completed_at":"2026-01-02","easting":1,"northing":2,
    "ground_level":10,"borehole_data":{"termination_reason":"Target depth"}})";

// The default reference is an empty object, so a test that passes none runs without a catalogue or
// a placeholder list.
std::vector<HoleCheck> check(const char* hole, const char* records, const Reference& reference = Reference(Json::object()))
{
    return checkHole(parseJson(hole), parseJson(records), reference);
}

// The checkMessages one a line, so a failure shows them readably.
std::string checkMessages(const std::vector<HoleCheck>& checks)
{
    std::string out;
    for (const auto& c : checks)
        out += c.message.toStdString() + "\n";
    return out;
}

// Ends each text with a newline just as checkMessages does, so comparing the two strings checks
// the wording, number and order of the findings at once.
std::string lines(std::initializer_list<std::string> texts)
{
    std::string out;
    for (const auto& t : texts)
        out += t + "\n";
    return out;
}

// Looks for one exact message at any position, for holes that may give other findings the test
// doesn't care about.
bool holds(const std::vector<HoleCheck>& checks, const char* message)
{
    return std::any_of(checks.begin(), checks.end(), [&](const HoleCheck& c) { return c.message == QString::fromUtf8(message); });
}

// Builds one stratum as JSON text. The extra text goes in after the standard keys and must start
// with a comma. It may repeat a key such as description, and the tests that do so rely on
// parseJson keeping the later value.
std::string holeStratum(double top, double bottom, const char* extra = "")
{
    return "{\"top_depth\":" + kit::formatDouble(top).toStdString() + ",\"bottom_depth\":" + kit::formatDouble(bottom).toStdString() +
           R"(,"material_type":"soil","boundary_type":"solid","description":"Sandy CLAY")" + extra + "}";
}

} // namespace

TEST(HoleChecks, EmptyHoleFindingsInOrder)
{
    const auto found = check("{}", "{}");
    ASSERT_EQ(found.size(), 5u);
    // A finding about the hole itself names the header field but has no table and no uuid.
    EXPECT_EQ(found[0], (HoleCheck{CheckLevel::error, "The hole has no final depth.", std::nullopt, std::nullopt,
                                   QStringLiteral("final_depth")}));
    EXPECT_EQ(checkMessages(found), lines({"The hole has no final depth.", "Add the dates the hole was started and completed.",
                                      "Add why the hole was terminated.", "The hole has no coordinates.",
                                      "The hole has no ground level (RL)."}));
    EXPECT_EQ(found[2].level, CheckLevel::warning);
    EXPECT_EQ(found[4].level, CheckLevel::info);
    // Once a final depth is given, the missing lithology is reported and comes first. The empty
    // hole above gets no such message.
    const auto deep = check(R"({"final_depth":10})", "{}");
    EXPECT_EQ(deep[0].message, QStringLiteral("No lithology logged yet."));
    EXPECT_EQ(deep[0].table, QStringLiteral("strata"));
    EXPECT_EQ(checkLevelText(CheckLevel::warning), QStringLiteral("CheckLevel.warning"));
    // Test pits need no termination reason; latitude and longitude count as coordinates.
    EXPECT_EQ(check(R"({"location_type":"trial_pit","latitude":1,"longitude":2})", "{}").size(), 3u);
}

TEST(HoleChecks, Lithology)
{
    const auto records = [](const std::string& strata, const char* runs = "[]") {
        return R"({"strata":[)" + strata + R"(],"core_runs":)" + runs + "}";
    };
    // The second stratum starts 0.0000005 m below the end of the first. So small a difference
    // counts as touching, while the 0.5 m step in the next case is a gap.
    EXPECT_TRUE(check(kHole, records(holeStratum(0, 2) + "," + holeStratum(2.0000005, 5)).c_str()).empty());
    EXPECT_EQ(checkMessages(check(kHole, records(holeStratum(0, 2) + "," + holeStratum(2.5, 5)).c_str())),
              lines({"Gap in the lithology from 2 to 2.5 m."}));
    // The stratum ends at 5 m, the final depth of kHole, so the late start is the only finding.
    EXPECT_EQ(checkMessages(check(kHole, records(holeStratum(0.3, 5)).c_str())),
              lines({"Lithology starts at 0.3 m, not at the surface."}));
    const char* hole20 = R"({"final_depth":20,"started_at":"a","completed_at":"b","easting":1,"northing":2,"ground_level":1,
        "borehole_data":{"termination_reason":"x"}})";
    // The final depth is 20 m here, so a stratum ending at 4.5 m falls short. Other findings may
    // be present, hence holds instead of a full comparison.
    EXPECT_TRUE(holds(check(hole20, records(holeStratum(0, 4.5)).c_str()), "Lithology ends at 4.5 m; the hole goes to 20 m."));
    // A core run from 6 m moves the depth that the lithology is measured against: the message now
    // names the start of the core at 6 m and not the final depth of 20 m. The run carries its own
    // rock type, description, legend and recovery figures.
    const auto cored = check(hole20, records(holeStratum(0, 4.5), R"([{"uuid":"r1","run_number":"R1","top_depth":6,"bottom_depth":7,
        "rock_type":"SANDSTONE","material_description":"x","graphic_pattern":"ss","tcr_percent":90,"scr_percent":80,"rqd_percent":70}])")
                                         .c_str());
    EXPECT_TRUE(holds(cored, "Lithology ends at 4.5 m; the core starts to 6 m.")) << checkMessages(cored);
    EXPECT_TRUE(holds(cored, "The core has no strength bands."));
    EXPECT_TRUE(holds(cored, "No defects are recorded in the cored interval."));

    // A description of one space and a null description both count as missing. The two strata
    // share one finding, which gives the number of intervals and points to the first of them, uuid
    // "a".
    const auto undescribed = check(kHole, records(holeStratum(0, 2, R"(,"uuid":"a","description":" ")") + "," +
                                                  holeStratum(2, 5, R"(,"uuid":"b","description":null)"))
                                              .c_str());
    ASSERT_EQ(undescribed.size(), 1u);
    EXPECT_EQ(undescribed[0], (HoleCheck{CheckLevel::warning, "2 intervals have no description.", QStringLiteral("strata"),
                                         QStringLiteral("a"), QStringLiteral("description")}));
}

TEST(HoleChecks, RecordRulesSamplesOutsideAndCatalogue)
{
    // The colour "Brown" matches the catalogue's "brown", but the legend "sand" doesn't match the
    // code "SAND": colours compare without regard to case, legend codes with it.
    const Reference ref(parseJson(R"({"ground_colours":[{"name":"brown"}],"ground_patterns":[{"code":"SAND"}]})"));
    // Sample d1 lies exactly at the final depth of 5 m and is accepted. Sample d2 at 5.01 m is
    // reported twice, for passing the final depth and for lying outside the logged ground. Sample
    // d3 has no number, and its type "jar" isn't accepted, so it also gives two findings.
    const std::string records = R"({"strata":[)" + holeStratum(0, 5, R"(,"uuid":"s1","colour":"Brown","graphic_pattern":"sand")") +
                                R"(],"samples":[{"uuid":"d1","sample_number":"D1","sample_type":"disturbed","top_depth":5},
        {"uuid":"d2","sample_number":"D2","sample_type":"disturbed","top_depth":5.01},
        {"uuid":"d3","sample_type":"jar","top_depth":1.5}]})";
    const auto found = check(kHole, records.c_str(), ref);
    // Findings come grouped by kind of check, not by record: d3 at 1.5 m stands between the two
    // findings for d2, and the catalogue comes last.
    EXPECT_EQ(checkMessages(found), lines({"Samples at 5.01 — The entry extends beyond the final depth of 5.00 m.",
                                      "Samples at 1.5 — Give the sample a number.",
                                      "Samples at 1.5 — Choose a sample type.",
                                      "Samples at 5.01 is outside the logged ground.",
                                      "Strata at 0 — legend “sand” is not in the catalogue."}));
    EXPECT_EQ(found[1].field, QStringLiteral("sample_number"));
    EXPECT_EQ(found[1].uuid, QStringLiteral("d3"));
    EXPECT_EQ(found[3].field, QStringLiteral("top_depth"));
    EXPECT_EQ(found[4].field, QStringLiteral("graphic_pattern"));
    // An empty catalogue reports nothing.
    EXPECT_TRUE(check(kHole, (R"({"strata":[)" + holeStratum(0, 5, R"(,"colour":"mauve")") + "]}").c_str()).empty());
}

TEST(HoleChecks, CoreRunsNeedLithologyAndMetrics)
{
    // The stratum ends at 1 m, where run r1 starts, and r1 has an empty graphic_pattern. Run r2
    // has no stratum over it and lacks that key, and of the two only r2 is reported for lithology.
    // For the metrics it is the other way round: r1 has just an SCR and an empty recovered_length,
    // while r2 has all three figures. The bands and the defect stand in the cored interval so that
    // their absence isn't reported.
    const std::string records = R"({"strata":[)" + holeStratum(0, 1) + R"(],"strength_bands":[{"top_depth":1,"bottom_depth":2,
        "strength_min":"M","strength_max":"M"}],"weathering_bands":[{"top_depth":1,"bottom_depth":2,"weathering":"MW"}],
        "discontinuities":[{"depth":1.5,"defect_type":"joint"}],
        "core_runs":[{"uuid":"r1","run_number":"R1","top_depth":1,"bottom_depth":2,"boundary_type":"solid","rock_type":"SANDSTONE",
          "material_description":"fresh","graphic_pattern":"","recovered_length":"","scr_percent":50},
        {"uuid":"r2","run_number":"R2","top_depth":2,"bottom_depth":3,"boundary_type":"solid","rock_type":"SANDSTONE",
          "material_description":"fresh","tcr_percent":90,"scr_percent":80,"rqd_percent":70}]})";
    // The dates are the texts "a" and "b", and the full comparison below shows no finding for
    // them: a value that is no date still counts as given.
    const auto found = check(R"({"final_depth":3,"started_at":"a","completed_at":"b","easting":1,"northing":2,"ground_level":1,
        "borehole_data":{"termination_reason":"x"}})",
                             records.c_str());
    EXPECT_EQ(checkMessages(found),
              lines({"Core runs at 2 has no lithology over it: describe the rock in Lithology, or give the run a rock type, "
                     "description and legend.",
                     "Core runs at 1 needs its TCR, SCR and RQD: type the recovered, solid core and RQD lengths."}));
    EXPECT_EQ(found[0].field, QStringLiteral("rock_type"));
    EXPECT_EQ(found[1].uuid, QStringLiteral("r1"));
}

TEST(HoleChecks, SptDensityDisagreement)
{
    // By the usual SPT counting, the first 10 blows seat the sampler and N is 20 + 20 = 40, which
    // is high for ground logged as medium dense.
    const std::string records = R"({"strata":[)" + holeStratum(0, 5, R"(,"classification_code":"SP","description":"SAND")") +
                                R"(],"consistency_bands":[{"top_depth":0,"bottom_depth":5,"consistency":"medium dense"}],
        "tests":[{"uuid":"t1","test_type":"SPT","depth":3,"result_data":{"blows":[10,20,20],"energy_ratio_percent":60,
        "borehole_diameter_mm":100,"rod_length_m":12}}]})";
    const auto found = check(kHole, records.c_str());
    ASSERT_FALSE(found.empty());
    // The disagreement is expected as the last finding, so earlier ones don't matter. Only the
    // start of the message is compared, which leaves the N60 value and the wording after it open.
    const HoleCheck& last = found.back();
    EXPECT_EQ(last.level, CheckLevel::info);
    EXPECT_TRUE(last.message.startsWith("SPT at 3.00 m: N60 ")) << last.message.toStdString();
    EXPECT_EQ(last.field, QStringLiteral("result_data.blows"));
    EXPECT_EQ(last.uuid, QStringLiteral("t1"));
}

TEST(HoleChecks, Placeholders)
{
    const auto match = placeholderIn({"TBC", "??"});
    EXPECT_EQ(match("tbc, see notes"), QStringLiteral("TBC"));
    EXPECT_FALSE(match("TBCX"));
    EXPECT_EQ(match("depth?? unknown"), QStringLiteral("??"));
    EXPECT_FALSE(match("all known"));

    const Reference ref(parseJson(R"({"borehole_logging":{"ground_log_placeholders":["TBC"]}})"));
    // The remark is 4 + 56 = 60 characters long. The message quotes its first 39 and an ellipsis,
    // 40 in all.
    const std::string sixty = "TBC " + std::string(56, 'x');
    // The fields checked_at and site_uuid also hold "TBC" but give no finding: not every text
    // field of a record is searched.
    const std::string records = R"({"tests":[{"uuid":"t1","test_type":"PP","depth":1,"result_data":{"note":"tbc"},
        "checked_at":"TBC","site_uuid":"TBC"}],"strata":[)" +
                                holeStratum(0, 5, (R"(,"uuid":"s1","remarks":")" + sixty + "\"").c_str()) + "]}";
    const auto found = check(R"({"final_depth":5,"started_at":"a","completed_at":"b","easting":1,"northing":2,"ground_level":1,
        "remarks":"TBC","borehole_data":{"termination_reason":"TBC"}})",
                             records.c_str(), ref);
    EXPECT_EQ(checkMessages(found), lines({"Tests at 1 — \"TBC\" in \"tbc\": placeholder text.",
                                      "Strata at 0 — \"TBC\" in \"" + sixty.substr(0, 39) + "…\": placeholder text.",
                                      "Hole details — \"TBC\" in \"TBC\": placeholder text.",
                                      "Hole details — \"TBC\" in \"TBC\": placeholder text."}));
    // A value nested in a record's result_data is named by its dotted path. The termination
    // reason, although it sits in borehole_data, is named by its bare key below.
    EXPECT_EQ(found[0].field, QStringLiteral("result_data.note"));
    EXPECT_EQ(found[1].field, QStringLiteral("remarks"));
    // The last two messages read the same, so the field is what tells the termination reason from
    // the hole's remarks.
    EXPECT_EQ(found[3].field, QStringLiteral("termination_reason"));
    EXPECT_FALSE(found[2].table);
}

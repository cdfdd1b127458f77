/*
 * Builds LogSnapshot objects from small JSON documents and checks what they derive: diagnostics,
 * coring depth, scale, unit colours, codes and the chosen template. Bad depths and scales are
 * reported or replaced by a fallback, whereas a template setting of the wrong JSON type throws.
 * Settings come from the part of the hole that matches its type, and the snapshot keeps its own
 * copy of the records.
 */
#include "app/log/document/sheet/log_snapshot.h"

#include "core/src/json_values.h"
#include "log_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::LogSnapshot;
using kit::Json;

namespace {

// Takes the records before the project, the reverse of the constructor. All are Json, so the
// compiler would not notice a swap. The image list stays empty.
LogSnapshot snapshotOf(Json hole, Json records = Json::object(), Json project = Json::object(),
                       Json reference = Json::object())
{
    return LogSnapshot(std::move(hole), {}, std::move(project), std::move(records), std::move(reference));
}

// The messages are compared as a whole list, so their order counts too. A missing final depth
// counts as 0, which makes every row with a greater depth too deep. A row without a top depth is
// shown with "?". Text such as "2" is read as a number, but "ten" and "soon" are reported as
// invalid. A scale of 9000 raises nothing here, although LogSheetPlan refuses more than 5000.
TEST(LogSnapshot, Diagnostics)
{
    const struct {
        const char* name;
        Json hole;
        Json records;
        QStringList expected;
    } cases[]{
        {"a hole without a final depth",
         {{"location_type", "borehole"}},
         {{"strata", {{{"top_depth", 0}, {"bottom_depth", 1.5}}}}, {"lab_results", {{{"top_depth", "2"}}}}},
         {"A lithology row at 0.00 m is deeper than the final depth (0.00 m).",
          "A lab results row at 2.00 m is deeper than the final depth (0.00 m)."}},
        {"only a bottom depth",
         {{"final_depth", 0}},
         {{"strata", {{{"bottom_depth", 1}}}}},
         {"A lithology row at ? m is deeper than the final depth (0.00 m)."}},
        {"bad settings",
         {{"final_depth", 5}, {"borehole_data", {{"depth_per_sheet", "ten"}, {"corehole_break_depth", "soon"}}}},
         {{"core_runs", {{{"top_depth", 1}, {"bottom_depth", 2}}}}},
         {"Invalid metres per sheet. Set a valid positive scale.",
          "Invalid coring-start depth. Set an explicit valid depth.",
          "Core records exist without an explicit coring-start depth. Set Start coring, or log the coring method "
          "(NMLC, HQ) in Boring methods, to include them on cored sheets."}},
        {"a test pit never cores",
         {{"final_depth", 3}, {"location_type", "trial_pit"}, {"test_pit_data", {{"corehole_break_depth", 1}}}},
         {{"defect_spacings", {{{"top_depth", 1}, {"bottom_depth", 4}}}}},
         {"Core records exist without an explicit coring-start depth. Set Start coring, or log the coring method "
          "(NMLC, HQ) in Boring methods, to include them on cored sheets.",
          "A defect spacings row at 1.00 m is deeper than the final depth (3.00 m)."}},
        {"a valid scale of any size", {{"final_depth", 5}, {"borehole_data", {{"depth_per_sheet", 9000}}}}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapshotOf(c.hole, c.records).diagnostics(), c.expected);
    }
}

TEST(LogSnapshot, DepthsAndScale)
{
    // Coring is recognised by code (HQ) or by name (NMLC coring). The shallowest such row decides,
    // so the result is 6.2 although the row at 8 comes first; AD at 0 does not count as coring.
    const Json methods = {{"boring_methods",
                           {{{"method_code", "AD"}, {"top_depth", 0}},
                            {{"method_code", "HQ"}, {"top_depth", 8}},
                            {{"method_name", "NMLC coring"}, {"top_depth", "6.2"}}}}};
    EXPECT_EQ(snapshotOf({{"final_depth", 20}}, methods).coringDepth(), 6.2);
    // An explicit setting beats the boring methods, even when it is deeper than they are.
    EXPECT_EQ(snapshotOf({{"final_depth", 20}, {"borehole_data", {{"corehole_break_depth", "9.5"}}}}, methods).coringDepth(),
              9.5);
    // A test pit has no coring depth, whatever its settings or methods say, but its scale is still
    // read, here from text.
    const LogSnapshot pit = snapshotOf(
        {{"location_type", "trial_pit"}, {"test_pit_data", {{"corehole_break_depth", 1}, {"depth_per_sheet", "7.5"}}}},
        methods);
    EXPECT_EQ(pit.coringDepth(), std::nullopt);
    EXPECT_EQ(pit.settingsKey(), "test_pit_data");
    EXPECT_EQ(pit.metresPerSheet(), 7.5);
    // An unreadable scale falls back to 10 and an unreadable final depth to 0, so callers always
    // get a number from these inputs.
    EXPECT_EQ(snapshotOf({{"borehole_data", {{"depth_per_sheet", "x"}}}}).metresPerSheet(), 10);
    EXPECT_EQ(snapshotOf({{"final_depth", "12.5"}}).finalDepth(), 12.5);
    EXPECT_EQ(snapshotOf({{"final_depth", "deep"}}).finalDepth(), 0);
    // gINT's template prints 9 m a sheet when the hole sets none.
    EXPECT_EQ(LogSnapshot({}, {}, {}, {}, {}, drelk::LogTemplate::gintAu()).metresPerSheet(), 9);
}

TEST(LogSnapshot, UnitColoursLaterWins)
{
    // Unit A takes the colour of its last entry but keeps the place of its first. The number 7
    // becomes the text "7", and the unit without a colour and the entry that is no object are
    // skipped.
    const LogSnapshot s = snapshotOf({}, {}, {{"geology_units", {{{"code", "A"}, {"colour", "#111111"}},
                                                                  {{"code", 7}, {"colour", "#222222"}},
                                                                  {{"code", "B"}},
                                                                  "junk",
                                                                  {{"code", "A"}, {"colour", "#333333"}}}}});
    const std::vector<std::pair<QString, QString>> expected{{"A", "#333333"}, {"7", "#222222"}};
    EXPECT_EQ(s.unitColours(), expected);
    EXPECT_TRUE(snapshotOf({}).unitColours().empty());
}

TEST(LogSnapshot, CodesWithWorkspaceOverrides)
{
    // Overrides arrive in three shapes: a map of sample codes, a map of further tables by name,
    // and a list of defect types that add both a code and the kind they behave as.
    const Json reference = {
        {"borehole_logging",
         {{"ground_log_sample_codes", {{"bulk", "  BLK  "}, {"disturbed", "   "}}},
          {"ground_log_codes", {{"moisture", {{"wet", "Wt"}}}, {"skip", "not a map"}}},
          {"ground_log_defect_types",
           {{{"key", "shear_band"}, {"code", "SB"}, {"behaves_as", "shear_zone"}},
            {{"key", "lost"}, {"code", "LS"}, {"behaves_as", "core_loss"}}}}}}};
    const LogSnapshot s = snapshotOf({}, {}, {}, reference);
    const drelk::LogCodeTable* sample = s.codeTable("sample");
    // Asserted because the pointer is used on the next line.
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->code("bulk"), "BLK");
    // A blank override keeps the template's code.
    const auto builtIn = drelk::LogTemplate::as1726()->codeTable("sample");
    if (builtIn && builtIn->code("disturbed")) {
        // The expected code is looked up in the template, so changing it there does not break this
        // check.
        EXPECT_EQ(sample->code("disturbed"), builtIn->code("disturbed"));
    }
    ASSERT_NE(s.codeTable("moisture"), nullptr);
    EXPECT_EQ(s.codeTable("moisture")->code("wet"), "Wt");
    // An entry that is not a map creates no table and raises no error.
    EXPECT_EQ(s.codeTable("skip"), nullptr);
    EXPECT_EQ(s.codeTable("defect")->code("shear_band"), "SB");
    // A listed type answers with the kind it behaves as; "joint", which is not listed, answers
    // with its own key.
    EXPECT_EQ(s.defectKind("lost"), "core_loss");
    EXPECT_EQ(s.defectKind("joint"), "joint");
}

TEST(LogSnapshot, TemplateChoiceAndTypeErrors)
{
    // The pin on the hole wins over the option of the project, and as1726 is used when neither is
    // set.
    const Json pinned = {{"borehole_data", {{"log_template_pin", {{"ref", "rms"}}}}}};
    EXPECT_EQ(snapshotOf(pinned, {}, {{"log_options", {{"log_template", "gint_au"}}}}).logTemplate->key, "rms");
    EXPECT_EQ(snapshotOf({}, {}, {{"log_options", {{"log_template", "gint_au"}}}}).logTemplate->key, "gint_au");
    EXPECT_EQ(snapshotOf({}).logTemplate->key, "as1726");
    // The wrong JSON type is an error in both places: an object where the project needs a key, and
    // bare text where the hole needs an object with "ref".
    EXPECT_THROW(snapshotOf({}, {}, {{"log_options", {{"log_template", {{"key", "rms"}}}}}}), kit::JsonFormatError);
    EXPECT_THROW(snapshotOf({{"borehole_data", {{"log_template_pin", "rms"}}}}), kit::JsonFormatError);
}

TEST(LogSnapshot, FrozenCopiesKeepOrder)
{
    Json records = {{"strata", {{{"top_depth", 0}}}}, {"samples", Json::array()}};
    const LogSnapshot s = snapshotOf({{"identifier", "BH1"}}, records);
    // Cleared after the snapshot was made; it still has its one row because the records were
    // passed by value.
    records["strata"].clear();
    EXPECT_EQ(s.rows("strata").size(), 1u);
    EXPECT_TRUE(s.rows("core_runs").empty());
    // "samples" sorts before "strata", so finding "strata" first shows that keys keep the order in
    // which they were given.
    EXPECT_EQ(s.records.begin().key(), "strata");
    EXPECT_EQ(s.identifier(), "BH1");
    EXPECT_EQ(snapshotOf({}).identifier(), "");
}

} // namespace

// The headless parts of the hole dialogs: proposed identifiers, the new hole's checks,
// replicate plans, DCP blows and card texts, fracture spacing plans, the survey's
// problems and summaries, and write locks.
#include "app/data/rows_on_device.h"
#include "app/desktop/holes/dcp_blows.h"
#include "app/desktop/holes/dcp_card.h"
#include "app/desktop/holes/fracture_plan.h"
#include "app/desktop/holes/hole_write_lock.h"
#include "app/desktop/holes/new_hole_form.h"
#include "app/log/next_hole_identifier.h"
#include "app/desktop/holes/replicate_plan.h"
#include "app/desktop/holes/survey_form.h"
#include "app/log/dcp_on_hole.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Calls the free functions behind the hole dialogs with literal inputs and compares the exact
// strings, JSON and counts they return. Much of it runs over tables of cases, so a new rule
// usually needs just a new row. Plans are followed one step further: the result of replicatePlan
// feeds replicateLine and replicateButton, and that of fracturePlan feeds fractureSummary and
// fractureButton, so a changed plan shows up in the wording too. The tests share no changing state
// and can run in any order; spreadDefects builds a fresh list for each caller. Messages are
// matched letter for letter, so rewording one means editing it here as well.
TEST(NextHoleIdentifier, FollowsTheHighestOfItsType)
{
    struct Case {
        QStringList existing;
        const char* type;
        const char* proposal;
    };
    // The highest number wins, not the last entry: BH01, BH02 and bh5 give bh6, with one digit
    // because bh5 has one. A trailing letter is dropped (BH10A gives BH11) and the number may
    // outgrow its width (BH99 gives BH100). TP07 does not push a borehole to 08, as its prefix
    // belongs to the other type. The cpt row finds only BH names and continues from the highest of
    // them.
    const Case cases[] = {
        {{}, "borehole", "BH01"},
        {{}, "trial_pit", "TP01"},
        {{"BH01", "BH02", "bh5"}, "borehole", "bh6"},
        {{"BH-04"}, "borehole", "BH-05"},
        {{"BH10A"}, "borehole", "BH11"},
        {{"BH99"}, "borehole", "BH100"},
        {{"TP07", "BH01"}, "borehole", "BH02"},
        {{"TP07", "BH01"}, "trial_pit", "TP08"},
        // The winner's stem keeps its letter case and width.
        {{"BH01", " bh02 "}, "borehole", "bh03"},
        {{"BH05", "bh06", "Bh7"}, "borehole", "Bh8"},
        {{"BH03", "bh04"}, "cpt", "bh05"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextHoleIdentifier(c.existing, c.type), c.proposal) << c.existing.join(",").toStdString();
}

TEST(NewHoleForm, RefusesInOrderAndWritesTheHole)
{
    const QStringList existing{"BH01", "BH02"};
    // A null refusal here does not mean the form is accepted. It stands for depthText, the message
    // several rows share, and every row in this table must be refused.
    struct Case {
        const char* identifier;
        const char* depth;
        const char* type;
        const char* refusal;
    };
    const QString depthText = "The final depth is in metres: a number, or blank if not yet drilled.";
    // Identifiers are trimmed and compared without regard to case, so " bh01 " clashes with BH01,
    // and the message quotes the trimmed text as typed. NaN and Infinity are refused like words,
    // since JSON has no number for them. A depth of 6000 is a readable number and so gets the
    // range message instead.
    const Case cases[] = {
        {"   ", "", "borehole", "Give the borehole an identifier, such as BH01."},
        {"", "", "trial_pit", "Give the test pit an identifier, such as TP01."},
        {"BH03", "-1", "borehole", nullptr},
        {"BH03", "deep", "borehole", nullptr},
        {"BH03", "NaN", "borehole", nullptr},
        {"BH03", "Infinity", "borehole", nullptr},
        // The depth is checked before the repeat.
        {"BH01", "x", "borehole", nullptr},
        {" bh01 ", "", "borehole", "bh01 is already in this log."},
        {"BH03", "6000", "borehole", "Enter the final depth in metres (0 to 5000)."},
    };
    for (const Case& c : cases) {
        const NewHoleCheck check = checkNewHole({.identifier = c.identifier, .depth = c.depth}, c.type, existing);
        // This has to be an ASSERT: the next line dereferences the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(check.refusal) << c.identifier << " " << c.depth;
        EXPECT_EQ(*check.refusal, c.refusal ? QString(c.refusal) : depthText) << c.identifier << " " << c.depth;
    }
    // One letter past the limit of 80.
    EXPECT_EQ(*checkNewHole({.identifier = QString(81, 'B')}, "borehole", existing).refusal, "At most 80 characters.");

    // The whole object is compared below, so a stray key, such as an empty started_at, would fail.
    // The identifier is stored trimmed, and the status is filled in without being asked for.
    const NewHoleCheck blank = checkNewHole({.identifier = " BH03 "}, "borehole", existing);
    EXPECT_FALSE(blank.refusal);
    // A hole not yet drilled has no final depth, not one of 0 m.
    EXPECT_EQ(blank.hole, Json::parse(R"({"identifier":"BH03","location_type":"borehole","status":"in_progress"})"));
    // Spaces around the depth are ignored and it is stored as a number, while the date becomes ISO
    // text without a time.
    const NewHoleCheck dated = checkNewHole({.identifier = "TP01", .depth = " 12.5 ", .started = QDate(2024, 3, 5)}, "trial_pit", {});
    EXPECT_EQ(dated.hole["final_depth"], 12.5);
    EXPECT_EQ(dated.hole["started_at"], "2024-03-05");
    EXPECT_EQ(dated.hole["location_type"], "trial_pit");
}

TEST(ReplicatePlan, RangesListsAndRefusals)
{
    const Json source = {{"identifier", "BH01"}, {"final_depth", 12.5}, {"location_type", "borehole"}};
    // These are in lower case, while the texts below type BH07 and bh19. Both must match, and the
    // error repeats the spelling that was typed.
    const QSet<QString> existing{"bh01", "bh07", "bh19"};
    // The identifiers matter even when an error is expected. A bad range or too many holes leaves
    // the list empty, but a repeated, existing or overlong identifier stays listed beside its
    // error.
    struct Case {
        QString text;
        QStringList identifiers;
        const char* error;
    };
    // Exactly as many holes as one plan allows, BH001 to BH200. The arguments of arg() are width
    // 3, base 10 and zero fill, so 7 becomes BH007.
    QStringList two;
    for (int n = 1; n <= 200; ++n)
        two << QString("BH%1").arg(n, 3, 10, QChar('0'));
    // A range takes its width from its first number: BH8-BH10 starts at BH8, BH08-BH10 at BH08.
    // The end may leave out the prefix, as in BH02-05. The limit of 200 holds for a single range
    // and again for the whole list: BH001-BH200 passes alone, but adding BH999 makes 201 and is
    // refused with a different message.
    const Case cases[] = {
        {"BH02-BH05", {"BH02", "BH03", "BH04", "BH05"}, nullptr},
        {"BH2..BH5", {"BH2", "BH3", "BH4", "BH5"}, nullptr},
        {"BH02 – BH05", {"BH02", "BH03", "BH04", "BH05"}, nullptr},
        {"BH02-05", {"BH02", "BH03", "BH04", "BH05"}, nullptr},
        {"BH8-BH10", {"BH8", "BH9", "BH10"}, nullptr},
        {"BH08-BH10", {"BH08", "BH09", "BH10"}, nullptr},
        {"BH02, BH04;\nTP1", {"BH02", "BH04", "TP1"}, nullptr},
        {"BH02-TP05", {}, "BH02-TP05: a range keeps one prefix, such as BH02-BH10."},
        {"BH05-BH02", {}, "BH05-BH02: the range runs backwards."},
        {"BH001-BH300", {}, "BH001-BH300: more than 200 holes."},
        {"BH001-BH200", two, nullptr},
        {"BH001-BH200, BH999", {}, "More than 200 holes at once."},
        {"BH02, bh02", {"BH02", "bh02"}, "bh02 is typed twice."},
        {"BH07, BH08", {"BH07", "BH08"}, "BH07 is already in this log."},
        {"BH07, BH08, bh19", {"BH07", "BH08", "bh19"}, "BH07, bh19 are already in this log."},
        {"BH02, " + QString(81, 'X'), {"BH02", QString(81, 'X')}, nullptr},
        {"", {}, nullptr},
    };
    for (const Case& c : cases) {
        const ReplicatePlan plan = replicatePlan(c.text, existing, source, true, false);
        EXPECT_EQ(plan.identifiers, c.identifiers) << c.text.toStdString();
        // The message for this row is built from an 81-letter string, which the const char* column
        // cannot hold, so the table has nullptr there. The continue keeps the row from the check
        // below, which would read that as no error.
        if (c.text.contains(QString(81, 'X'))) {
            EXPECT_EQ(plan.error, QString(81, 'X') + ": At most 80 characters.");
            EXPECT_TRUE(plan.holes.empty());
            continue;
        }
        // The null pointer is turned into nullopt by hand, because an optional built from it would
        // hold an empty QString and never equal a plan without an error.
        EXPECT_EQ(plan.error, c.error ? std::optional<QString>(c.error) : std::nullopt) << c.text.toStdString();
        // One error stops the whole plan. "BH07, BH08" lists two identifiers but makes no holes,
        // even though BH08 is free.
        EXPECT_EQ(plan.holes.size(), c.error ? 0u : size_t(c.identifiers.size())) << c.text.toStdString();
    }
}

TEST(ReplicatePlan, LineButtonAndCopies)
{
    // Mixes what belongs to this one hole (position, level, logger, survey, status) with what its
    // copies may share (borehole size), so the checks below can tell the two apart.
    const Json source = {{"identifier", "BH01"},
                         {"final_depth", 12.5},
                         {"easting", 1000.0},
                         {"northing", 2000.0},
                         {"ground_level", 10.0},
                         {"status", "complete"},
                         {"borehole_data", {{"logged_by", "AK"}, {"survey", Json::array()}, {"borehole_size", "HQ"}}}};
    // Thirteen holes, BH10 to BH22, are shortened to the first ten, an ellipsis and the last. The
    // twelve below are still written out in full, so the cut falls between 12 and 13.
    const ReplicatePlan thirteen = replicatePlan("BH10-BH22", {}, source, true, false);
    EXPECT_EQ(replicateLine(thirteen),
              "13 holes: BH10, BH11, BH12, BH13, BH14, BH15, BH16, BH17, BH18, BH19 … BH22");
    EXPECT_EQ(replicateButton(thirteen), "Make 13 holes");
    const ReplicatePlan twelve = replicatePlan("BH10-BH21", {}, source, true, false);
    EXPECT_EQ(replicateLine(twelve), "12 holes: BH10, BH11, BH12, BH13, BH14, BH15, BH16, BH17, BH18, BH19, BH20, BH21");
    const ReplicatePlan one = replicatePlan("BH30", {}, source, true, false);
    EXPECT_EQ(replicateLine(one), "1 hole: BH30");
    EXPECT_EQ(replicateButton(one), "Make 1 hole");
    // Empty text is neither a plan nor an error: the button falls back to its bare verb and the
    // line stays empty.
    EXPECT_EQ(replicateButton(replicatePlan("", {}, source, true, false)), "Replicate");
    EXPECT_EQ(replicateLine(replicatePlan("", {}, source, true, false)), "");
    EXPECT_EQ(sameDepthLabel(12.5), "Same planned depth (12.50 m)");
    EXPECT_EQ(sameDepthLabel(0), "Same planned depth (0.00 m)");

    // With both flags off, a copy gets a depth of 0 and no position. The loop may run over a
    // temporary plan because holes is a data member, and binding to it keeps the plan alive; a
    // getter returning a reference would not do that before C++23.
    for (const Json& hole : replicatePlan("BH02-BH03", {}, source, false, false).holes) {
        EXPECT_EQ(hole["status"], "planned");
        EXPECT_EQ(hole["final_depth"], 0);
        for (const char* key : {"easting", "northing", "latitude", "longitude", "ground_level"})
            EXPECT_FALSE(hole.contains(key)) << key;
        // Who logged the source hole and how it was surveyed are facts about that hole alone, so
        // they are dropped from the nested data while its size carries over.
        EXPECT_FALSE(hole["borehole_data"].contains("logged_by"));
        EXPECT_FALSE(hole["borehole_data"].contains("survey"));
        EXPECT_EQ(hole["borehole_data"]["borehole_size"], "HQ");
    }
    // With both flags on, depth, position and level are kept. The hole is copied out because the
    // plan is gone at the end of this statement.
    const Json kept = replicatePlan("BH02", {}, source, true, true).holes.front();
    EXPECT_EQ(kept["final_depth"], 12.5);
    EXPECT_EQ(kept["easting"], 1000.0);
    EXPECT_EQ(kept["ground_level"], 10.0);
}

TEST(DcpBlows, ReadsPiecesAndNamesTheFirstBadOne)
{
    struct Case {
        const char* text;
        std::vector<int> blows;
        const char* message;
    };
    // Commas, semicolons, spaces and line breaks all separate pieces, and runs of them count once.
    // The first bad piece decides the message: "x 0" complains of x, not of the zero. Zero and
    // negative numbers are whole but too few, so they get their own wording. The 20-digit number
    // does not fit an integer and is refused rather than wrapped.
    const Case cases[] = {
        {"3,4;6  8", {3, 4, 6, 8}, nullptr},
        {"3\n4\n6\n8", {3, 4, 6, 8}, nullptr},
        {",3 4 6 8;", {3, 4, 6, 8}, nullptr},
        {"", {}, "Type the blows for each 100 mm."},
        {" ,; \n", {}, "Type the blows for each 100 mm."},
        {"3 4 0 5", {}, "The 3rd 100 mm needs at least one blow."},
        {"-2", {}, "The 1st 100 mm needs at least one blow."},
        {"3 4.5 6", {}, "\"4.5\" (the 2nd 100 mm) is not a whole number of blows."},
        {"x 0", {}, "\"x\" (the 1st 100 mm) is not a whole number of blows."},
        {"1 1 1 1 1 1 1 1 1 1 0", {}, "The 11th 100 mm needs at least one blow."},
        {"99999999999999999999", {}, "\"99999999999999999999\" (the 1st 100 mm) is not a whole number of blows."},
        {"+5 1200", {5, 1200}, nullptr},
    };
    for (const Case& c : cases) {
        const DcpBlows read = readDcpBlows(c.text);
        // Reading is all or nothing: one bad piece leaves blows empty, even when the pieces before
        // it were good.
        if (c.message) {
            EXPECT_FALSE(read.blows) << c.text;
            EXPECT_EQ(read.message, QString(c.message)) << c.text;
        } else {
            EXPECT_EQ(read.blows, c.blows) << c.text;
            EXPECT_FALSE(read.message) << c.text;
        }
    }
}

TEST(DcpBlows, OrdinalsAndSummary)
{
    // Numbers ending in 11, 12 or 13 take "th" in spite of their last digit, so 111 is "111th"
    // although 101 is "101st".
    const std::pair<long long, const char*> ordinals[] = {{1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},
                                                          {11, "11th"}, {12, "12th"}, {13, "13th"}, {21, "21st"},
                                                          {22, "22nd"}, {23, "23rd"}, {101, "101st"}, {111, "111th"}};
    for (const auto& [n, text] : ordinals)
        EXPECT_EQ(ordinal(n), text);
    // Three blow counts cover 3 × 0.1 m, so the test runs from 1.20 to 1.50 m, with 3 + 4 + 5 = 12
    // blows. An unreadable start depth counts as 0, but unreadable blows replace the whole summary
    // with a hint.
    EXPECT_EQ(dcpSummary("1.2", "3 4 5"), "3 × 100 mm, 1.20–1.50 m, 12 blows");
    EXPECT_EQ(dcpSummary("abc", "3 4"), "2 × 100 mm, 0.00–0.20 m, 7 blows");
    EXPECT_EQ(dcpSummary("0", "3 x"), "Blows for each 100 mm, in order: 3 4 6 8");
    EXPECT_EQ(dcpMaterials().size(), 11u);
    EXPECT_EQ(dcpMaterials().front().first, "unknown");
}

TEST(DcpCard, ItemsActionsAndReadings)
{
    // The pre-drilled 500 mm is the starting depth: the last cumulative 180 mm puts the bottom at
    // 0.68 m. The design CBR arrives as text and is still read as a number and rounded.
    const DcpOnHole served(Json::parse(R"({
        "uuid": "6f1c2e8a-6d3b-4b7c-9d7e-1a2b3c4d5e6f", "number": "DCP-0042", "pre_drill_depth_mm": 500,
        "method_code": "AS 1289.6.3.2", "tested_at": "2024-03-05T00:00:00", "average_cbr_percent": 12.0,
        "design_cbr_percent": "12.34", "status": "worked_out", "readings": [
          {"sequence": 1, "blow_increment": 4, "penetration_increment_mm": 100, "cumulative_penetration_mm": 100,
           "dcpi_mm_per_blow": 25, "estimated_cbr_percent": 9.46},
          {"sequence": 2, "blow_increment": 12, "penetration_increment_mm": 80, "cumulative_penetration_mm": 180,
           "observation_type": "refusal", "field_note": "hard"}]})"));
    EXPECT_EQ(dcpItems(served), (QStringList{"DCP-0042", "0.50–0.68 m", "AS 1289.6.3.2", "2024-03-05", "Average CBR 12 %",
                                             "Design CBR 12.3 %", "worked out"}));
    EXPECT_EQ(dcpAction(served), "Report (PDF)");
    const auto readings = served.readings();
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(dcpReadingCells(readings[0]), (QStringList{"0.50", "0.60", "4", "4", "25", "9.5", ""}));
    // The fourth cell is blows scaled to 100 mm, not a running total: 12 blows over 80 mm give 12
    // × 100 / 80 = 15. Readings without a penetration index or CBR leave those cells blank.
    EXPECT_EQ(dcpReadingCells(readings[1]), (QStringList{"0.60", "0.68", "12", "15", "", "", "Refusal · hard"}));
    EXPECT_EQ(dcpReportPath(served), "/dcp-tests/6f1c2e8a-6d3b-4b7c-9d7e-1a2b3c4d5e6f/pdf");

    // Missing fields and the unreadable average are left out of the card instead of showing
    // blanks, but the depth range stays, as zeros.
    const DcpOnHole draft(Json{{"number", "DCP (not yet sent)"}, {"status", "draft"}, {"average_cbr_percent", "n/a"}});
    EXPECT_EQ(dcpAction(draft), "Remove");
    EXPECT_EQ(dcpItems(draft), (QStringList{"DCP (not yet sent)", "0.00–0.00 m", "draft"}));
    // Same draft status as above, yet the action differs: a real number is what turns Remove into
    // a report.
    const DcpOnHole numbered(Json{{"number", "DCP-7"}, {"status", "draft"}});
    EXPECT_EQ(dcpAction(numbered), "Report (PDF)");

    // Only a uuid reaches the path: anything else sends nothing.
    for (const char* uuid : {"../x", "a/b", "6f1c2e8a-6d3b-4b7c-9d7e-1a2b3c4d5e6f/../../x", ""})
        EXPECT_FALSE(dcpReportPath(DcpOnHole(Json{{"uuid", uuid}}))) << uuid;
    EXPECT_FALSE(dcpReportPath(DcpOnHole(Json::object())));
    // Braces and capitals are accepted, and the path carries the plain lower-case form.
    EXPECT_EQ(dcpReportPath(DcpOnHole(Json{{"uuid", "{6F1C2E8A-6D3B-4B7C-9D7E-1A2B3C4D5E6F}"}})),
              "/dcp-tests/6f1c2e8a-6d3b-4b7c-9d7e-1a2b3c4d5e6f/pdf");
    EXPECT_EQ(wholeOrOne(12.0), "12");
    EXPECT_EQ(wholeOrOne(12.34), "12.3");
}

// Defects between 10.2 and 14.7 m, without core runs or core loss.
std::vector<Json> spreadDefects()
{
    std::vector<Json> defects;
    // Each metre from 10 to 15 has at least one defect, with two in the first and fourth.
    for (double depth : {10.2, 10.9, 11.5, 12.4, 13.1, 13.8, 14.7})
        defects.push_back({{"depth", depth}, {"defect_type", "joint"}});
    return defects;
}

TEST(FracturePlan, FixedBandsTypedBandsAndSummaries)
{
    const std::vector<Json> defects = spreadDefects();
    // With no core runs, the extent comes from the defects, widened to whole bands: 10.2 goes down
    // to 10.0 and 14.7 up to 15.0. That makes five bands of 1 m, or ten of 0.5 m.
    const FracturePlan metres = fracturePlan(false, {}, defects, defaultLeftOut(), 1.0, {});
    ASSERT_EQ(metres.bands.size(), 5u);
    EXPECT_EQ(metres.bands.front()["top_depth"], 10.0);
    EXPECT_EQ(metres.bands.back()["bottom_depth"], 15.0);
    const FracturePlan halves = fracturePlan(false, {}, defects, defaultLeftOut(), 0.5, {});
    ASSERT_EQ(halves.bands.size(), 10u);
    EXPECT_EQ(halves.bands.back()["bottom_depth"], 15.0);
    EXPECT_EQ(fractureSummary(metres, {}), "5 bands will be written.");
    EXPECT_EQ(fractureButton(metres, false), "Write 5 bands");
    EXPECT_EQ(fractureButton(metres, true), "Writing…");

    // A typed band from 5.0 to 6.0 m keeps 6.0–7.0 (they touch) and drops 5.5–6.5.
    const std::vector<Json> near = {{{"depth", 5.6}, {"defect_type", "joint"}}, {{"depth", 6.5}, {"defect_type", "joint"}}};
    const std::vector<Json> runs = {{{"top_depth", 5.5}, {"bottom_depth", 6.5}}, {{"top_depth", 6.0}, {"bottom_depth", 7.0}}};
    // The top depth is text and the bottom a number; both have to be read for the overlap to be
    // found.
    const std::vector<Json> typed = {{{"uuid", "t1"}, {"top_depth", "5.0"}, {"bottom_depth", 6.0}, {"source", "manual"}}};
    // With the flag on, the bands follow the core runs instead of fixed steps, so the two runs are
    // the only candidates.
    const FracturePlan kept = fracturePlan(true, runs, near, defaultLeftOut(), 1.0, typed);
    ASSERT_EQ(kept.bands.size(), 1u);
    EXPECT_EQ(kept.bands[0]["top_depth"], 6.0);
    EXPECT_EQ(kept.leftOut, 1);
    EXPECT_EQ(fractureSummary(kept, typed),
              "1 band will be written. 1 typed by hand is kept, and 1 worked-out band that overlaps them is left out.");

    // Bands without a source count as typed by hand. These lie at 0 to 2 m, clear of the new bands
    // from 10 m down, so the summary has no clause about bands left out.
    const std::vector<Json> twoTyped = {{{"top_depth", 0}, {"bottom_depth", 1}}, {{"top_depth", 1}, {"bottom_depth", 2}}};
    const FracturePlan four = fracturePlan(false, {}, defects, defaultLeftOut(), 1.0, twoTyped);
    EXPECT_EQ(fractureSummary(four, twoTyped), "5 bands will be written. 2 typed by hand are kept.");
    // The source marks these as worked out earlier. They cover the same ground as three of the new
    // bands, yet all five are written.
    const std::vector<Json> before = {{{"top_depth", 10}, {"bottom_depth", 11}, {"source", "defects"}},
                                      {{"top_depth", 11}, {"bottom_depth", 12}, {"source", "defects"}},
                                      {{"top_depth", 12}, {"bottom_depth", 13}, {"source", "defects"}}};
    const FracturePlan replacing = fracturePlan(false, {}, defects, defaultLeftOut(), 1.0, before);
    EXPECT_EQ(replacing.bands.size(), 5u) << "worked-out bands never hold new ones back";
    EXPECT_EQ(fractureSummary(replacing, before), "5 bands will be written. 3 worked out before will be replaced.");
}

TEST(FracturePlan, JointsLeftOutAndWorkspaceTypes)
{
    const std::vector<Json> defects = spreadDefects();
    QSet<QString> withJoints = defaultLeftOut();
    // Every defect in the list is a joint, so this leaves none to count. The bands are still
    // there, with a wider spacing and a lower frequency. Only the direction is checked, so the
    // formula can change without breaking this test.
    withJoints.insert("joint");
    const FracturePlan counted = fracturePlan(false, {}, defects, defaultLeftOut(), 1.0, {});
    const FracturePlan without = fracturePlan(false, {}, defects, withJoints, 1.0, {});
    EXPECT_GT(without.bands[0]["spacing_avg_mm"].get<double>(), counted.bands[0]["spacing_avg_mm"].get<double>());
    EXPECT_LT(without.bands[0]["fracture_frequency"].get<double>(), counted.bands[0]["fracture_frequency"].get<double>());

    const Reference reference(Json::parse(R"({"borehole_logging": {"ground_log_defect_types": [
        {"key": "site_break", "code": "SB", "label": "Site break", "behaves_as": "drilling_break"}]}})"));
    // A workspace's own type is replaced by the standard one it behaves as, a standard type passes
    // through, and a missing type becomes empty text, so later code can read the key on each
    // defect.
    const auto mapped = standardDefects({{{"depth", 1.0}, {"defect_type", "site_break"}},
                                         {{"depth", 2.0}, {"defect_type", "joint"}},
                                         {{"depth", 3.0}}},
                                        reference);
    EXPECT_EQ(mapped[0]["defect_type"], "drilling_break");
    EXPECT_EQ(mapped[1]["defect_type"], "joint");
    EXPECT_EQ(mapped[2]["defect_type"], "");
}

TEST(SurveyForm, Problems)
{
    struct Case {
        const char* plunge;
        const char* azimuth;
        const char* stations;
        double depth;
        const char* problem;
    };
    const char* plunge = "The plunge is -90 to 90°.";
    const char* azimuth = "The azimuth is 0 to 360°.";
    const char* lines = "Each survey line is depth, plunge, azimuth (e.g. 30, -58, 95).";
    // Fields are checked in the order plunge, azimuth, stations: the last row is wrong in all
    // three and reports the plunge. A station may leave out its azimuth but not its plunge, and
    // lines need not be in depth order. A station at exactly the hole's depth passes, so 25 is
    // fine in a 25 m hole and 25.5 is not.
    const Case cases[] = {
        {"-91", "", "", 25, plunge},
        {"abc", "", "", 25, plunge},
        {"NaN", "", "", 25, plunge},
        {"-60", "360", "", 25, nullptr},
        {"-60", "361", "", 25, azimuth},
        {"-60", "-1", "", 25, azimuth},
        {"-60", "Infinity", "", 25, azimuth},
        {"", "", "30, -58", 30, nullptr},
        {"", "", "30;-58;95\n10 -60 90\n20\t-59\t92", 30, nullptr},
        {"", "", "30", 30, lines},
        {"", "", "30, -58, 95, 1", 30, lines},
        {"", "", "30, -58, x", 30, lines},
        {"", "", "25, -60, 90", 25, nullptr},
        {"", "", "25.5, -60, 90", 25, "A survey station is below the hole’s depth (25.00 m)."},
        {"", "", "0.5, -60, 90", 0, "A survey station is below the hole’s depth (0.00 m)."},
        {"abc", "999", "x", 0, plunge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surveyProblem({c.plunge, c.azimuth, c.stations}, c.depth),
                  c.problem ? std::optional<QString>(c.problem) : std::nullopt)
            << c.plunge << " " << c.azimuth << " " << c.stations;
}

TEST(SurveyForm, SummaryStoredTextAndNextData)
{
    const Json hole = {{"final_depth", 20}, {"ground_level", 100}};
    // Plunge counts as vertical with either sign, and so does a blank one.
    for (const SurveyEntry& vertical : {SurveyEntry{"-90", "", ""}, SurveyEntry{"90", "", ""}, SurveyEntry{"", "", ""}})
        EXPECT_EQ(surveySummary(hole, vertical), "Vertical: the hole goes straight down.");
    // Along 20 m at 60°, the hole moves 20 × cos 60° = 10 m sideways and 20 × sin 60° = 17.32 m
    // down, which puts its end at RL 100 − 17.32 = 82.68. With no azimuth, the sideways part all
    // goes north.
    const QString inclined = surveySummary(hole, {"-60", "", ""});
    EXPECT_TRUE(inclined.startsWith("At 20.00 m along the hole: 0.00 m east and 10.00 m north of the collar, 17.32 m below it (RL 82.68)."))
        << inclined.toStdString();
    EXPECT_TRUE(inclined.endsWith(" no azimuth given: taken as 0° (grid north).")) << inclined.toStdString();
    // Here the ground level is text, not a number, and the RL is left out instead of being worked
    // out from it.
    const QString east = surveySummary({{"final_depth", 20}, {"ground_level", "100"}}, {"-60", "90", ""});
    EXPECT_EQ(east, "At 20.00 m along the hole: 10.00 m east and 0.00 m north of the collar, 17.32 m below it.");
    EXPECT_EQ(surveySummary(hole, {"-91", "", ""}), "The plunge is -90 to 90°.");

    // The stations are stored out of depth order on purpose: the form must list them from the top
    // down. Numbers keep the form they were stored in, so -60.0 keeps its decimal and 95 gains
    // none.
    const Json stored = {{"plunge_deg", -60.0}, {"azimuth_deg", 95}, {"borehole_size", "HQ"},
                         {"survey", Json::parse(R"([{"depth_m": 30.5, "plunge_deg": 58, "azimuth_deg": 95}, {"depth_m": 0, "plunge_deg": 60, "azimuth_deg": 90}])")}};
    const SurveyEntry entry = SurveyEntry::of(stored);
    EXPECT_EQ(entry.plunge, "-60.0");
    EXPECT_EQ(entry.azimuth, "95");
    EXPECT_EQ(entry.stations, "0, 60, 90\n30.5, 58, 95");

    // Stations are stored sorted by depth, with plunge as a positive number and an azimuth of 360
    // turned to 0. Cleared fields stay as keys holding null, and data the form does not show, such
    // as the borehole size, is carried over.
    const Json next = nextBoreholeData(stored, {" ", "", "30, -58, 360\n10, -60, 90"});
    EXPECT_EQ(next["borehole_size"], "HQ");
    EXPECT_TRUE(next["plunge_deg"].is_null());
    EXPECT_TRUE(next["azimuth_deg"].is_null());
    EXPECT_EQ(next["survey"], Json::parse(R"([{"depth_m": 10.0, "plunge_deg": 60.0, "azimuth_deg": 90.0},
                                            {"depth_m": 30.0, "plunge_deg": 58.0, "azimuth_deg": 0.0}])"));
    EXPECT_TRUE(nextBoreholeData(Json(), {"-45", "10", ""})["survey"].is_null());
    // Unlike the plunge of a station, the hole's own plunge keeps its sign.
    EXPECT_EQ(nextBoreholeData(Json(), {"-45", "10", ""})["plunge_deg"], -45.0);
}

TEST(HoleWriteLock, LockedHeldAndFree)
{
    Location row{.uuid = "h1", .data = R"({"identifier":"BH1"})", .serverId = 5};
    EXPECT_FALSE(holeWriteLock(LocationOnDevice(row, std::nullopt, "me")));
    // A claim by this same device does not lock the hole; only one held by another device does,
    // named if the claim carries a name.
    EXPECT_FALSE(holeWriteLock(LocationOnDevice(row, Claim{.deviceUuid = "me"}, "me")));
    EXPECT_EQ(holeWriteLock(LocationOnDevice(row, Claim{.deviceUuid = "other", .deviceName = "Rig tablet"}, "me")),
              "Read-only: being logged on Rig tablet");
    EXPECT_EQ(holeWriteLock(LocationOnDevice(row, Claim{.deviceUuid = "other"}, "me")),
              "Read-only: being logged on another computer");
    // The office lock is read from the row's data and applies with no claim at all.
    row.data = R"({"identifier":"BH1","is_locked":true})";
    EXPECT_EQ(holeWriteLock(LocationOnDevice(row, std::nullopt, "me")), "Read-only: locked in the office");
}

} // namespace

/*
 * Checks how ImportPlan::make turns a draft and the holes already in the log into a list of
 * changes and one outcome for each hole of the draft. Holes are matched by their key and records
 * by ImportPlan::same; the Overwrite rule then decides what happens to a match, and a validator
 * can refuse a record. The helpers at the top build one log and one draft whose rows are set
 * against each other, and the main test runs them under four rules. Other tests cover the
 * matching, the wording of notes and warnings, the patch of a header and the final depth of a new
 * hole.
 */
#include "app/log/import/ags_file.h"
#include "app/log/import/import_plan.h"
#include "tests/app/log/import/ags_fixtures.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// The log's holes as the import dialog would load them.
QHash<QString, ExistingHole> existingHoles() {
    // The hash is keyed by the form ImportHole::key gives, so an entry under "bh-1" would not be
    // found.
    QHash<QString, ExistingHole> holes;
    holes.insert("BH1", {.uuid = "h-1",
                         .header = Json::parse(R"({"identifier": "BH1", "final_depth": 8, "ground_level": 12.3})"),
                         .records = Json::parse(R"({
        "strata": [{"uuid": "s-1", "top_depth": 0, "bottom_depth": 1.2, "description": "Clay"}],
        "samples": [{"uuid": "a-1", "sample_number": "S1"}, {"uuid": "a-2", "sample_number": "S2"},
                    {"uuid": "a-3", "sample_number": "S3"}],
        "tests": [{"uuid": "t-1", "test_type": "SPT", "depth": 1.5}],
        "comments": [{"uuid": "c-1", "top_depth": 1, "comment": "Kept"}]})"),
                         .editable = true,
                         .lockReason = std::nullopt});
    // Not editable and without a reason, so the plan has to supply its own wording; BH4 below has
    // a reason, which must come through unchanged.
    holes.insert("BH2", {.uuid = "h-2", .header = Json::object(), .records = Json::object(), .editable = false,
                         .lockReason = std::nullopt});
    holes.insert("BH4", {.uuid = "h-4", .header = Json::object(), .records = Json::object(), .editable = false,
                         .lockReason = QString("Held by Site tablet")});
    // A near miss: "bh-1" must go to BH1, and a match that ignored zeros could pick this hole
    // instead.
    holes.insert("BH01", {.uuid = "h-01", .header = Json::object(), .records = Json::object(), .editable = true,
                          .lockReason = std::nullopt});
    return holes;
}

ImportDraft draft() {
    // The rows are set against BH1 in the log. The first stratum is 0.01 m off s-1 at both ends
    // and still matches it; "s1" matches S1; S4 is new. Both SPT rows are close enough to t-1, but
    // it can be matched only once, so the one at 1.51 m is created. "secrets" is no table of the
    // log and gives no change.
    ImportDraft draft;
    draft.holes.push_back({"bh-1", Json::parse(R"({"location_type": "borehole", "ground_level": 12.3,
                                                    "remarks": "From file"})"),
                           Json::parse(R"({
        "strata": [{"top_depth": 0.01, "bottom_depth": 1.19, "description": "Silty clay", "remarks": "moist"},
                   {"top_depth": 2.4, "bottom_depth": 9.0, "description": "Sand"}],
        "samples": [{"sample_number": "s1", "top_depth": 1.0}, {"sample_number": "S4", "top_depth": 2.0}],
        "tests": [{"test_type": "SPT", "depth": 1.50}, {"test_type": "SPT", "depth": 1.51}],
        "secrets": [{"top_depth": 0, "bottom_depth": 1}]})")});
    // The stratum is there to show that a hole that cannot be changed takes nothing in.
    draft.holes.push_back({"BH2", Json::object(), Json::parse(R"({"strata": [{"top_depth": 0, "bottom_depth": 1}]})")});
    draft.holes.push_back({"BH4", Json::object(), Json::object()});
    // The core run ends at 12.5 m, deeper than the stated 10, so the new hole must be created with
    // 12.5.
    draft.holes.push_back({"BH3", Json::parse(R"({"final_depth": 10, "status": "completed"})"),
                           Json::parse(R"({"core_runs": [{"top_depth": 11, "bottom_depth": 12.5}]})")});
    return draft;
}

// Refuses a stratum from 2.4 m, and a sample whose number the rows beside already hold.
Problems validator(const QString& table, const Json& record, const Json& beside, double) {
    Problems problems;
    // An exact comparison works because both sides come from the same decimal, 2.4. A record
    // without a top depth does not match.
    if (table == "strata" && kit::readNumber(record, "top_depth") == 2.4)
        problems.set("top_depth", "The top is below the hole.");
    // The rows beside must not include ones about to be deleted: when data sets are replaced, "s1"
    // comes in as a new row while the old S1 goes, and it would be refused if that one were still
    // counted. A matched row must likewise not clash with its own old number.
    if (table == "samples")
        for (const Json& row : beside)
            if (kit::textOr(row, "sample_number").toLower() == kit::textOr(record, "sample_number").toLower())
                problems.set("sample_number", "Sample number already used.");
    return problems;
}

// Gives one line for each change: the operation, the hole's key, then the record type and uuid
// where there are any, then the attributes as JSON. Since Json keeps its key order, the expected
// strings also fix the order of the attributes.
QString summary(const ImportChange& c) {
    QString text = c.op + " " + c.holeKey;
    if (c.recordType)
        text += " " + *c.recordType;
    if (c.uuid)
        text += " " + *c.uuid;
    return text + " " + QString::fromStdString(c.attributes.dump());
}

QStringList summaries(const ImportPlan& plan) {
    QStringList list;
    for (const ImportChange& c : plan.changes)
        list << summary(c);
    return list;
}

// The order here is the one the count lists in the test below rely on: added, filled, replaced,
// removed, kept.
std::vector<int> counters(const HoleOutcome& o) { return {o.added, o.filled, o.replaced, o.removed, o.kept}; }

} // namespace

TEST(ImportPlan, theFourRules) {
    // The status "completed" in the file becomes "in_progress", the depth goes from 10 to 12.5,
    // and the missing location type becomes borehole.
    const QString newHole =
        R"(create_hole BH3 {"final_depth":12.5,"status":"in_progress","identifier":"BH3","location_type":"borehole"})";
    // The refusal reads the same under each rule. The refused stratum still counts for the hole's
    // depth: its bottom at 9.0 m is why final_depth goes from 8 to 9 in each case.
    const QString note = "Stratum at 2.40 m: The top is below the hole.";
    struct Case {
        Overwrite rule;
        // In each table the deletions come before the creations, and the change to the hole itself
        // comes first of all.
        QStringList changes;            // of bh-1
        // Filled counts fields, not records: under emptyFields the 4 are the hole's remarks and
        // final depth, the stratum's remarks and the sample's top depth. The 1 kept is the SPT at
        // 1.50 m, which has nothing to fill. Under dataSets 1 stratum, 3 samples and 1 test are
        // removed, and 1, 2 and 2 are added.
        std::vector<int> counts;        // added, filled, replaced, removed, kept
    };
    // Under never, even the hole's empty remarks stay empty; only the final depth moves. Under
    // records, a match takes the whole record of the file, also where nothing differs, as with the
    // SPT t-1. Under dataSets, a table is cleared only if the draft has it, so the comment c-1
    // stays.
    const Case cases[] = {
        {Overwrite::never,
         {R"(update_hole BH1 h-1 {"final_depth":9.0})",
          R"(create BH1 samples {"sample_number":"S4","top_depth":2.0})",
          R"(create BH1 tests {"test_type":"SPT","depth":1.51})"},
         {2, 1, 0, 0, 3}},
        {Overwrite::emptyFields,
         {R"(update_hole BH1 h-1 {"remarks":"From file","final_depth":9.0})",
          R"(update BH1 strata s-1 {"remarks":"moist"})",
          R"(update BH1 samples a-1 {"top_depth":1.0})",
          R"(create BH1 samples {"sample_number":"S4","top_depth":2.0})",
          R"(create BH1 tests {"test_type":"SPT","depth":1.51})"},
         {2, 4, 0, 0, 1}},
        {Overwrite::records,
         {R"(update_hole BH1 h-1 {"remarks":"From file","final_depth":9.0})",
          R"(update BH1 strata s-1 {"top_depth":0.01,"bottom_depth":1.19,"description":"Silty clay","remarks":"moist"})",
          R"(update BH1 samples a-1 {"sample_number":"s1","top_depth":1.0})",
          R"(create BH1 samples {"sample_number":"S4","top_depth":2.0})",
          R"(update BH1 tests t-1 {"test_type":"SPT","depth":1.5})",
          R"(create BH1 tests {"test_type":"SPT","depth":1.51})"},
         {2, 2, 3, 0, 0}},
        {Overwrite::dataSets,
         {R"(update_hole BH1 h-1 {"remarks":"From file","final_depth":9.0})",
          R"(delete BH1 strata s-1 {})",
          R"(create BH1 strata {"top_depth":0.01,"bottom_depth":1.19,"description":"Silty clay","remarks":"moist"})",
          R"(delete BH1 samples a-1 {})", R"(delete BH1 samples a-2 {})", R"(delete BH1 samples a-3 {})",
          R"(create BH1 samples {"sample_number":"s1","top_depth":1.0})",
          R"(create BH1 samples {"sample_number":"S4","top_depth":2.0})",
          R"(delete BH1 tests t-1 {})",
          R"(create BH1 tests {"test_type":"SPT","depth":1.5})",
          R"(create BH1 tests {"test_type":"SPT","depth":1.51})"},
         {5, 2, 0, 5, 0}},
    };
    const auto holes = existingHoles();
    for (const Case& c : cases) {
        const ImportPlan plan = ImportPlan::make(draft(), holes, c.rule, validator);
        QStringList expected = c.changes;
        // The new hole comes out the same under each rule, as there is nothing in the log to
        // overwrite. BH2 and BH4 add no change, so these two lines end the list.
        expected << newHole << R"(create BH3 core_runs {"top_depth":11,"bottom_depth":12.5})";
        // Joined into one text so that a failure prints the two lists in full; the rule's number
        // tells which case it was.
        EXPECT_EQ(summaries(plan).join("\n").toStdString(), expected.join("\n").toStdString()) << int(c.rule);
        // Locked holes still get an outcome, and the outcomes keep the order of the draft, which
        // the indexes below depend on.
        ASSERT_EQ(plan.outcomes.size(), 4u);
        const HoleOutcome& bh1 = plan.outcomes[0];
        EXPECT_EQ(bh1.identifier, "bh-1");
        EXPECT_FALSE(bh1.isNew);
        EXPECT_EQ(counters(bh1), c.counts) << int(c.rule);
        EXPECT_EQ(bh1.notes, QStringList{note});
        EXPECT_EQ(bh1.lockedReason, std::nullopt);

        EXPECT_EQ(plan.outcomes[1].lockedReason, QString("It cannot be changed on this device."));
        // The counts stay at zero although the draft has a stratum for this hole.
        EXPECT_EQ(counters(plan.outcomes[1]), (std::vector<int>{0, 0, 0, 0, 0}));
        EXPECT_EQ(plan.outcomes[2].lockedReason, QString("Held by Site tablet"));
        EXPECT_TRUE(plan.outcomes[3].isNew);
        // The 1 is the core run; creating the hole is not counted.
        EXPECT_EQ(counters(plan.outcomes[3]), (std::vector<int>{1, 0, 0, 0, 0}));
    }
}

TEST(ImportPlan, sameRecordTable) {
    struct Case {
        const char* table;
        const char* here;
        const char* draft;
        bool same;
    };
    // Depths may differ by 0.02 m but not by 0.03, except for discontinuities, where 0.001 passes
    // and 0.0015 does not. In binary, 1.02 - 1 comes out slightly above 0.02, so the limit needs a
    // little slack. Text is compared trimmed and without case. Two samples without a number match,
    // but two tests without a depth do not.
    const Case cases[] = {
        {"samples", R"({"sample_number": " S1 "})", R"({"sample_number": "s1"})", true},
        {"samples", R"({})", R"({"sample_number": ""})", true},
        {"tests", R"({"test_type": "SPT", "depth": 1.5})", R"({"test_type": "spt", "depth": "1.52"})", true},
        {"tests", R"({"test_type": "SPT", "depth": 1.5})", R"({"test_type": "PP", "depth": 1.5})", false},
        {"tests", R"({"test_type": "SPT"})", R"({"test_type": "SPT"})", false},
        {"groundwater", R"({"depth": 3})", R"({"depth": 3.03})", false},
        {"discontinuities", R"({"defect_type": "joint", "depth": 3.0})", R"({"defect_type": "joint", "depth": 3.0015})", false},
        {"discontinuities", R"({"defect_type": "joint", "depth": 3.0})", R"({"defect_type": "joint", "depth": 3.001})", true},
        {"comments", R"({"top_depth": 1, "comment": "A"})", R"({"top_depth": 1.01, "comment": "a "})", true},
        {"progress", R"({"observed_at": "2024-01-01"})", R"({"observed_at": "2024-01-02"})", false},
        {"core_runs", R"({"top_depth": 1, "bottom_depth": 2})", R"({"top_depth": 1.02, "bottom_depth": 1.98})", true},
        {"strata", R"({"top_depth": 1, "bottom_depth": 2})", R"({"top_depth": 1, "bottom_depth": 2.03})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportPlan::same(c.table, Json::parse(c.here), Json::parse(c.draft)), c.same)
            << c.table << " " << c.here << " " << c.draft;
}

TEST(ImportPlan, describesLeftOutRecords) {
    ImportDraft draft;
    // These rows try the labels with parts missing: a number with spaces, a depth given as text,
    // no number at all, and a test with nothing in it.
    draft.holes.push_back({"BH9", Json::object(), Json::parse(R"({
        "samples": [{"sample_number": " U1 ", "top_depth": "1.5"}, {"depth": 2}],
        "tests": [{"test_type": "SPT", "depth": 4.5}, {}],
        "core_runs": [{"top_depth": 7, "bottom_depth": 8}]})")});
    // Refuses each record with two problems, so that the notes show only the first one being used.
    const ImportPlan plan = ImportPlan::make(draft, {}, Overwrite::emptyFields,
                                             [](const QString&, const Json&, const Json&, double) {
                                                 Problems p;
                                                 p.set("a", "First.");
                                                 p.set("b", "Second.");
                                                 return p;
                                             });
    ASSERT_EQ(plan.outcomes.size(), 1u);
    // A missing part drops out of the label instead of leaving a gap, down to plain "Test". Depths
    // get two decimals, so the text "1.5" reads 1.50 m. The core run is labelled by its table's
    // name with a space for the underscore.
    EXPECT_EQ(plan.outcomes[0].notes, (QStringList{"Sample U1 at 1.50 m: First.", "Sample at 2.00 m: First.",
                                                  "SPT at 4.50 m: First.", "Test: First.",
                                                  "core runs at 7.00 m: First."}));
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(plan.changes[0].op, "create_hole");
    // The depth comes from the bottom of the core run, although that run was itself refused.
    EXPECT_EQ(plan.changes[0].attributes["final_depth"], 8.0);
}

TEST(ImportPlan, headerPatchOfNestedMaps) {
    QHash<QString, ExistingHole> holes;
    // An empty text counts as a field to fill, but an azimuth of 0 is a value and must be kept.
    holes.insert("BH1", {.uuid = "h-1",
                         .header = Json::parse(R"({"final_depth": 10, "contractor": "", "easting": 10,
                             "borehole_data": {"plunge_deg": 60, "azimuth_deg": 0}})"),
                         .records = Json::object(),
                         .editable = true,
                         .lockReason = std::nullopt});
    ImportDraft draft;
    // The identifier and location type differ from the log or are missing there, yet neither may
    // appear in a patch. The easting "10" equals the number 10, so it gives no change either.
    draft.holes.push_back({"BH1", Json::parse(R"({"identifier": "x", "location_type": "cpt", "contractor": "Rigs",
        "easting": "10", "final_depth": 5, "borehole_data": {"plunge_deg": 70, "termination_reason": "Refusal"}})"),
                           Json::object()});
    // Null stands for a plan without changes. The attributes are returned as a copy, since the
    // plan ends with the lambda. The draft has no records, so there is nothing for a validator to
    // judge.
    const auto patchUnder = [&](Overwrite rule) {
        const ImportPlan plan = ImportPlan::make(draft, holes, rule, {});
        return plan.changes.empty() ? Json() : plan.changes[0].attributes;
    };
    EXPECT_EQ(patchUnder(Overwrite::never), Json());
    // A nested map goes into the patch whole: the log's plunge of 60 and azimuth of 0 are repeated
    // beside the added reason, so writing it in place of the old map loses neither.
    EXPECT_EQ(patchUnder(Overwrite::emptyFields), Json::parse(R"({"contractor": "Rigs",
        "borehole_data": {"plunge_deg": 60, "azimuth_deg": 0, "termination_reason": "Refusal"}})"));
    // Here the file's values win, even a final depth of 5 over the deeper 10, while the azimuth,
    // which the file does not give, still stays.
    EXPECT_EQ(patchUnder(Overwrite::records), Json::parse(R"({"contractor": "Rigs", "final_depth": 5,
        "borehole_data": {"plunge_deg": 70, "azimuth_deg": 0, "termination_reason": "Refusal"}})"));
}

TEST(ImportPlan, newHoleKeepsAMissingFinalDepthMissing) {
    struct Case {
        const char* header;
        const char* records;
        // No value means that the header must not have the key. A stated 0 is kept as 0, a missing
        // depth is taken from the deepest record, here 3.2, and a stated 4 stays because 3.2 does
        // not reach it.
        std::optional<double> finalDepth;
    };
    const Case cases[] = {
        {R"({})", R"({})", std::nullopt},
        {R"({"final_depth": null})", R"({"samples": [{"sample_number": "S1"}]})", std::nullopt},
        {R"({"final_depth": 0})", R"({})", 0.0},
        {R"({})", R"({"strata": [{"top_depth": 0, "bottom_depth": 3.2}]})", 3.2},
        {R"({"final_depth": 4})", R"({"strata": [{"top_depth": 0, "bottom_depth": 3.2}]})", 4.0},
    };
    for (const Case& c : cases) {
        ImportDraft draft;
        draft.holes.push_back({"TP9", Json::parse(c.header), Json::parse(c.records)});
        const ImportPlan plan = ImportPlan::make(draft, {}, Overwrite::emptyFields,
                                                 [](const QString&, const Json&, const Json&, double) { return Problems(); });
        // The hole itself is the first change, ahead of its records, so its header is found at
        // index 0.
        ASSERT_FALSE(plan.changes.empty());
        const Json& header = plan.changes[0].attributes;
        SCOPED_TRACE(std::string(c.header) + " " + c.records);
        EXPECT_EQ(kit::readNumber(header, "final_depth"), c.finalDepth);
        // Reading the number gives nothing for a missing key and for null alike, so this second
        // check is what catches a null written into the header.
        EXPECT_EQ(header.contains("final_depth"), c.finalDepth.has_value());
    }
}

// The plan of a flawed file names each flaw with its real reason: a hole the file names
// twice and which row wins, a value that is not a number (not the rule its absence then
// breaks), a new hole the file gives no place, a value left out of a record that comes in.
TEST(ImportPlan, aFlawedFileIsNamedWithItsReasons) {
    const ImportDraft flawed = ImportDraft::fromAgs(AgsFile::parse(decodeAgsText(agsBytes("flawed.ags"))));
    // Stands in for the log's own rules with a single one: a stratum needs a bottom depth below
    // its top.
    const RowValidator rules = [](const QString& table, const Json& record, const Json&, double) {
        Problems problems;
        const auto top = kit::readNumber(record, "top_depth");
        const auto bottom = kit::readNumber(record, "bottom_depth");
        if (table == "strata" && (!bottom || (top && *bottom <= *top)))
            problems.set("bottom_depth", "The bottom depth must be below the top depth.");
        return problems;
    };
    // The log is empty here, so the three holes are new.
    const ImportPlan plan = ImportPlan::make(flawed, {}, Overwrite::emptyFields, rules);
    ASSERT_EQ(plan.outcomes.size(), 3u);
    const HoleOutcome& bh1 = plan.outcomes[0];
    // The stratum has no bottom because "abc" could not be read. The validator refuses it for
    // that, but the note gives the unread value as the reason.
    EXPECT_EQ(bh1.notes, QStringList{"Stratum at 1.20 m: GEOL_BASE \"abc\" on line 20 is not a number."});
    // Notes name records that stay out, while warnings name things that come in with something
    // missing or chosen. The sample comes in without its recovery, so it is found here.
    EXPECT_EQ(bh1.warnings, (QStringList{"LOCA rows on lines 11 and 13 both name this hole: line 13's values are taken, "
                                         "line 11's only where line 13 has none.",
                                         "Sample D1 at 0.50 m: SAMP_RECV \"ninety\" on line 28 is not a number; the record "
                                         "comes in without it."}));
    // This stratum has no unread value to blame, so the validator's own words are shown.
    EXPECT_EQ(plan.outcomes[1].notes, QStringList{"Stratum at 2.00 m: The bottom depth must be below the top depth."});
    EXPECT_EQ(plan.outcomes[1].warnings,
              QStringList{"LOCA_NATE \"east\" on line 12 is not a number; the hole comes in without it."});
    EXPECT_EQ(plan.outcomes[2].identifier, "BH9");
    EXPECT_EQ(plan.outcomes[2].warnings, QStringList{"The file has no LOCA row for this hole, only its records: it comes "
                                                     "in as a new hole without a place."});
    // The reasons are never written.
    for (const ImportChange& change : plan.changes)
        EXPECT_FALSE(change.attributes.contains(unreadKey)) << change.attributes.dump();
    // A hole the log has already takes the records without a warning that it has no place.
    QHash<QString, ExistingHole> here;
    // The empty header gives no place either, so the hole's being in the log is what silences the
    // warning.
    here.insert("BH9", {.uuid = "h-9", .header = Json::object(), .records = Json::object(), .editable = true,
                        .lockReason = std::nullopt});
    EXPECT_TRUE(ImportPlan::make(flawed, here, Overwrite::emptyFields, rules).outcomes[2].warnings.isEmpty());
}

// What the import dialog says without its widgets: the logs offered by number and title,
// the holes of the file already in another log of the project, the records left out.
#include "app/desktop/import/import_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace import_model_test {

using namespace drelk;
using kit::Json;

// The tests hand small, made-up projects, holes and plans to the import model's text functions and
// compare the whole strings that come back, without a window, a database or a server. Rows are
// built from raw JSON, so a missing number or title is simply a missing key. The first two tests
// read the same set of projects, so changing a title or status there changes expectations in both;
// the last one builds up its own plan step by step.
Investigation logRow(const char* uuid, const char* data)
{
    return Investigation { .uuid = uuid, .data = data, .projectUuid = QStringLiteral("p1") };
}

// Project p1 has a log with number and title, one with a title, one with neither and a final one;
// p2 has no number. Rows carry p1 as their project, l5 included, so l5 counts as p2's through the
// nesting here.
std::vector<ProjectOnDevice> projects()
{
    return {
        ProjectOnDevice(Project { .uuid = "p1", .data = R"({"number":"P-12","name":"Rail"})" },
                        { logRow("l1", R"({"number":"J1","title":"Stage 1"})"), logRow("l2", R"({"title":"Stage 2"})"),
                          logRow("l3", R"({})"), logRow("l4", R"({"number":"J4","status":"final"})") }),
        ProjectOnDevice(Project { .uuid = "p2", .data = R"({"name":"Depot"})" }, { logRow("l5", R"({"number":"D1"})") }),
    };
}

// The identifier is pasted into the JSON unescaped, so it must hold no quote or backslash.
LocationOnDevice hole(const char* uuid, const char* log, const char* identifier)
{
    return LocationOnDevice(Location { .uuid = uuid, .data = QStringLiteral(R"({"identifier":"%1"})").arg(identifier),
                                       .investigationUuid = log },
                            std::nullopt, QStringLiteral("device-1"), QDateTime::currentDateTimeUtc());
}

// l4 is final and is not offered. Logs without a number come before J1, and absent parts leave no
// empty separator: l3 has neither number nor title and reads "New investigation", while Depot
// stands without a project number.
TEST(ImportModelTexts, LogsAreOfferedByNumberAndTitle)
{
    QStringList labels;
    for (const ImportLogChoice& choice : importLogChoices(projects()))
        labels << choice.uuid + " " + choice.label;
    // In the project's order of logs, by number.
    EXPECT_EQ(labels, (QStringList { "l2 P-12 · Rail · Stage 2", "l3 P-12 · Rail · New investigation", "l1 P-12 · Rail · J1 · Stage 1",
                                     "l5 Depot · D1" }));
}

TEST(ImportModelTexts, HolesAlreadyInAnotherLogOfTheProjectAreSaid)
{
    ImportDraft draft;
    // "bh-02" must match the stored BH02 despite case and hyphen, and the warning quotes it as the
    // file spells it.
    for (const char* id : { "BH01", "bh-02", "BH03", "BH04", "TP9" })
        draft.holes.push_back({ id, Json::object(), Json::object() });
    const Repository::HolesByInvestigation holes {
        { "l1", { hole("h1", "l1", "BH01"), hole("h2", "l1", "BH02"), hole("h3", "l1", "BH03") } },
        { "l2", { hole("h4", "l2", "BH04") } },
        { "l3", { hole("h5", "l3", "TP9") } }, // the first case's target itself
        { "l5", { hole("h6", "l5", "TP9") } }, // another project
    };
    struct Case {
        const char* target;
        std::optional<QString> warning;
    };
    // For l3, three holes are found in l1 and BH04 in l2, which makes 4: three are named and the
    // rest becomes "and 1 more". For l2, BH04 is the target's own, but TP9 in l3 now counts. l5
    // has no sibling log, and an unknown target gives no warning.
    const Case cases[] = {
        { "l3", QStringLiteral("4 of these holes (BH01, bh-02, BH03 and 1 more) are already in J1 · Stage 1, Stage 2 of this "
                               "project: importing here makes a second hole of each.") },
        { "l2", QStringLiteral("4 of these holes (BH01, bh-02, BH03 and 1 more) are already in J1 · Stage 1, New investigation of this "
                               "project: importing here makes a second hole of each.") },
        { "l5", std::nullopt },
        { "gone", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(holesElsewhereWarning(draft, c.target, projects(), holes), c.warning) << c.target;
}

TEST(ImportModelTexts, RecordsLeftOutAreCountedOnce)
{
    ImportPlan plan;
    plan.outcomes.push_back({ .identifier = "BH1", .notes = { "Stratum at 2.40 m: Overlaps." }, .lockedReason = std::nullopt });
    plan.outcomes.push_back({ .identifier = "BH2", .notes = {}, .lockedReason = std::nullopt });
    // BH2 has no notes, so it does not count as a hole with something left out.
    EXPECT_EQ(leftOutLine(plan), QStringLiteral("1 record is left out, in 1 hole."));
    plan.outcomes.push_back({ .identifier = "BH3", .notes = { "a", "b" }, .lockedReason = std::nullopt });
    // Notes are added up over the holes: 1 + 2 = 3 records, in 2 of the 3 outcomes.
    EXPECT_EQ(leftOutLine(plan), QStringLiteral("3 records are left out, in 2 holes."));
    // An empty plan gives no line at all, not a line with zeros.
    EXPECT_EQ(leftOutLine(ImportPlan {}), std::nullopt);
    // Warnings are counted beside them, and a hole with warnings alone is told too.
    plan.outcomes.push_back({ .identifier = "BH4", .notes = {}, .warnings = { "LOCA rows on lines 4 and 9 both name this hole." },
                              .lockedReason = std::nullopt });
    EXPECT_EQ(leftOutLine(plan), QStringLiteral("3 records are left out, in 2 holes. 1 warning, in 1 hole."));
    EXPECT_EQ(holeOutcomeSubtitle(plan.outcomes.back()), QStringLiteral("already here · 1 warning"));
    EXPECT_EQ(outcomeLines(plan.outcomes.back()), QStringList { "LOCA rows on lines 4 and 9 both name this hole." });
}

} // namespace import_model_test

// The summary's texts: figures, blocks and rows of an empty and of a full project, type
// labels, test names from the schema, people, metres and the PDF's file name.
#include "app/log/reference_store.h"
#include "app/log/summary/summary_content.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Joins value and label so that a single list comparison covers the texts, their number and their
// order.
QStringList figureTexts(const SummaryContent& content)
{
    QStringList out;
    for (const auto& f : content.figures)
        out << f.value + " " + f.label;
    return out;
}

// The title comes first, then one "label count" text per row in the block's order.
QStringList blockTexts(const SummaryBlock& block)
{
    QStringList out{block.title};
    for (const auto& [label, count] : block.rows)
        out << label + " " + QString::number(count);
    return out;
}

// Takes the names from the schema bundled with the program, so the tests below also notice when
// that schema's test types change.
QHash<QString, QString> bundledTestNames()
{
    ReferenceStore store;
    store.loadBundledSchema();
    return summaryTestNames(*store.reference()->schema);
}

} // namespace

// An empty project still has its four basic figures and its four blocks; only their rows are
// missing. The title is trimmed, and an empty number leaves no space in front of the name.
TEST(SummaryContent, EmptyProject)
{
    const auto content = SummaryContent::of({.number = "", .name = " North pit ", .clientName = "", .address = ""},
        ProjectSummary::of({}, {}, {}, Json::object()), {});
    EXPECT_EQ(content.title, "North pit");
    // An empty client, an empty address and a missing date range are left out instead of standing
    // as blank facts.
    EXPECT_TRUE(content.facts.isEmpty());
    EXPECT_EQ(figureTexts(content), (QStringList{"0 holes", "0.0 m cored", "0 samples", "0 tests"}));
    ASSERT_EQ(content.blocks.size(), 4u);
    for (const auto& block : content.blocks)
        EXPECT_TRUE(block.rows.empty()) << block.title.toStdString();
    EXPECT_EQ(content.blocks[3].title, "Logged by");
    EXPECT_TRUE(content.table.empty());
}

// Two holes without a type count as boreholes, next to an auger hole and a trial pit. Only the
// first has records; the second has nothing but two DCP tests.
TEST(SummaryContent, FiguresBlocksAndRows)
{
    const std::vector<std::pair<Json, QString>> holes{
        {{{"identifier", "BH1"}, {"final_depth", 20}, {"started_at", "2024-03-05"}, {"completed_at", "2024-03-07"},
             {"logged_by_user_id", 4}, {"status", "in_progress"}},
            "a"},
        {{{"identifier", "BH2"}, {"final_depth", 16}}, "b"},
        {{{"identifier", "AH1"}, {"location_type", "auger_hole"}, {"final_depth", 3.5}}, "c"},
        {{{"identifier", "TP1"}, {"location_type", "trial_pit"}, {"final_depth", 2.25}}, "d"},
    };
    const Json records{{"a",
        {{"core_runs", {{{"top_depth", 4}, {"bottom_depth", 6.5}}}},
            {"samples", {{{"sample_type", "split_spoon"}}, {{"sample_type", "bulk"}}, {{"sample_type", "bulk"}}}},
            {"tests", {{{"test_type", "SPT"}}, {{"test_type", "UCS"}}}}}}};
    const auto summary = ProjectSummary::of(holes, {{"b", 2}}, {{4, "Ana Ruiz"}}, records);
    const auto content = SummaryContent::of(
        {.number = "P1204", .name = "North pit", .clientName = "Harbour Co", .address = "1 Quay St"}, summary,
        bundledTestNames());
    EXPECT_EQ(content.title, "P1204 North pit");
    // Fatal, because the third fact is read by index below.
    ASSERT_EQ(content.facts.size(), 3);
    EXPECT_EQ(content.facts.mid(0, 2), (QStringList{"Harbour Co", "1 Quay St"}));
    EXPECT_TRUE(content.facts[2].contains(" to ")) << content.facts[2].toStdString();
    // Boreholes give 20 + 16 = 36 m and the core run 6.5 - 4 = 2.5 m. The auger hole is a type of
    // its own, so its 3.5 m stay a separate figure although the label is the same. The four tests
    // are two records and two DCP tests.
    EXPECT_EQ(figureTexts(content),
        (QStringList{"4 holes", "36.0 m drilled (boreholes)", "3.50 m drilled (boreholes)", "2.25 m excavated (test pits)",
            "2.50 m cored", "3 samples", "4 tests"}));
    EXPECT_EQ(blockTexts(content.blocks[0]), (QStringList{"Holes", "Boreholes 2", "Boreholes 1", "Test pits 1"}));
    // The rows don't follow the order of the records: the split spoon sample is recorded first,
    // yet Bulk 2 stands above it.
    EXPECT_EQ(blockTexts(content.blocks[1]), (QStringList{"Samples", "Bulk 2", "Split spoon 1"}));
    // DCP tests have no test record but still get a row, labelled DCP although the schema's names
    // don't hold that code.
    EXPECT_EQ(blockTexts(content.blocks[2]), (QStringList{"Tests", "DCP 2", "SPT 1", "UCS 1"}));
    EXPECT_EQ(blockTexts(content.blocks[3]), (QStringList{"Logged by", "Ana Ruiz 1"}));
    ASSERT_EQ(content.table.size(), 4u);
    // Nothing cored, no start and no logger leave empty cells, while samples and tests show 0. The
    // type label is the hole's own here, unlike the shared one in the figures and blocks.
    EXPECT_EQ(content.table[0], (QStringList{"AH1", "Auger hole", "3.50", "", "0", "0", "", "", "Planned"}));
    // The cells are compared in two parts that skip index 6, the start date.
    EXPECT_EQ(content.table[1].mid(0, 6), (QStringList{"BH1", "Borehole", "20.00", "2.50", "3", "2"}));
    EXPECT_EQ(content.table[1].mid(7), (QStringList{"Ana Ruiz", "In progress"}));
    // This hole has no records, so the 2 comes from its DCP tests alone.
    EXPECT_EQ(content.table[2][5], "2");
    EXPECT_EQ(content.table[3][1], "Test pit");
}

TEST(SummaryContent, TestNamesPeopleMetresAndFileNames)
{
    const auto names = bundledTestNames();
    EXPECT_EQ(names.value("SPT"), "SPT");
    EXPECT_EQ(names.value("VST"), "Vane shear");
    EXPECT_FALSE(names.contains("DCP"));

    // Of the four entries, the ids 3 and 4.0 count as numbers. The id given as text and the entry
    // that isn't an object are skipped.
    const Json reference{{"proof_roll",
        {{"people", {{{"id", 3}, {"name", "Ana"}}, {{"id", 4.0}}, {{"id", "5"}, {"name", "Text id"}}, "Bo"}}}}};
    const auto people = summaryPeople(reference);
    EXPECT_EQ(people.size(), 2);
    EXPECT_EQ(people.value(3), "Ana");
    // The default "absent" tells an entry with an empty name from a missing one: a person without
    // a name is kept.
    EXPECT_EQ(people.value(4, "absent"), "");
    EXPECT_TRUE(summaryPeople(Json{{"proof_roll", {{"people", "none"}}}}).isEmpty());

    // Whole metres get one decimal and other values two, so 36 becomes "36.0" and 36.5 becomes
    // "36.50".
    for (const auto& [metres, text] : std::vector<std::pair<double, QString>>{
             {36, "36.0"}, {36.5, "36.50"}, {12.35, "12.35"}, {0, "0.0"}, {-2, "-2.0"}})
        EXPECT_EQ(summaryMetres(metres), text) << metres;

    EXPECT_EQ(summaryFileName("P1204"), "P1204-summary.pdf");
    EXPECT_EQ(summaryFileName(""), "project-summary.pdf");
    // A project number is free text, so the result must hold no slash and no leading dot that
    // would turn the file name into a path.
    EXPECT_EQ(summaryFileName("../../etc/P1"), "_._etc_P1-summary.pdf");
}

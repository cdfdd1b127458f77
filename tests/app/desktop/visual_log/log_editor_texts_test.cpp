// The log editor's headless parts: toolbar texts, where clicks go, the values of a new
// record, the inspector's field order and messages, and the rows found again.
#include "app/desktop/visual_log/inspector_fields.h"
#include "app/desktop/visual_log/log_toolbar.h"
#include "app/desktop/visual_log/sheet_clicks.h"
#include "app/log/document/sheet/log_snapshot.h"
#include "app/log/reference_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Only the hole's own JSON is filled in and the other parts stay empty, so whatever a text shows
// beyond the keys given here comes from defaults in the code under test.
LogSnapshot snapshotOf(Json hole) { return LogSnapshot(std::move(hole), {}, Json::object(), Json::object(), Json::object()); }

std::shared_ptr<const Reference> bundled()
{
    // The lambda runs once, on the first call, so the tests that need the bundled schema share one
    // load. The store is gone when the lambda returns; the shared pointer is what keeps the
    // reference alive.
    static const std::shared_ptr<const Reference> reference = [] {
        ReferenceStore store;
        store.loadBundledSchema();
        return store.reference();
    }();
    return reference;
}

} // namespace

TEST(LogToolbar, SheetSettingsPagesAndIssues)
{
    // Depths print with at most two decimals and no trailing zeros, so 0.004 rounds to 0.00 and
    // comes out as "0".
    EXPECT_EQ(depthText(10), "10");
    EXPECT_EQ(depthText(1.5), "1.5");
    EXPECT_EQ(depthText(12.25), "12.25");
    EXPECT_EQ(depthText(0.004), "0");

    // Without a depth_per_sheet the text falls back to 10 m, and a break depth turns the coring
    // part into "Core from 12.5 m".
    EXPECT_EQ(sheetSettingsText(snapshotOf({{"final_depth", 30}, {"borehole_data", {{"corehole_break_depth", 12.5}}}})),
              "10 m / sheet · Core from 12.5 m");
    // The scale is given as a string here and must still be read as the number 7.5. With no break
    // depth the second part offers to start coring.
    EXPECT_EQ(sheetSettingsText(snapshotOf({{"final_depth", 30}, {"borehole_data", {{"depth_per_sheet", "7.5"}}}})),
              "7.5 m / sheet · Start coring");
    // A trial pit cannot be cored, so its text ends after the scale. Its 3 m depth does not
    // shorten the 10 m a sheet.
    EXPECT_EQ(sheetSettingsText(snapshotOf({{"final_depth", 3}, {"location_type", "trial_pit"}})), "10 m / sheet");

    // Three 10 m intervals give four pages: the break at 12.5 m falls inside 10–20 m, which is
    // therefore printed twice, once as soil and once as core.
    const LogSnapshot cored = snapshotOf({{"final_depth", 30}, {"borehole_data", {{"corehole_break_depth", 12.5}}}});
    QStringList pages;
    // The plan is held in a local because, before C++23, a range-for over cored.plan().sheets()
    // would not keep the temporary plan alive through the loop.
    const LogSheetPlan plan = cored.plan();
    for (const LogSheet& sheet : plan.sheets())
        pages << pageEntryText(sheet);
    EXPECT_EQ(pages, QStringList({"1 · Soil 0–10 m", "2 · Soil 10–20 m", "3 · Core 10–20 m", "4 · Core 20–30 m"}));

    EXPECT_EQ(issuesTitle(1), "1 layout issue");
    EXPECT_EQ(issuesTitle(4), "4 layout issues");
    // Each issue takes a line of its own, then a blank line parts them from the advice, which does
    // not depend on the issues.
    EXPECT_EQ(issuesMessage({"Sheet 1: A", "B"}),
              "Sheet 1: A\nB\n\nFix these to export the sheet. Text that does not fit usually needs a longer interval, "
              "a shorter description or more metres per sheet.");
    EXPECT_EQ(exportTooltip(true), "Fix the layout issues to export");
}

TEST(LogToolbar, PrintedRecordsEachOnceWithoutTheHeader)
{
    // The regions hold a header, one core run drawn in two places, and a stratum that shares the
    // core run's id.
    const std::vector<LogHitRegion> regions{
        {.rect = {0, 0, 5, 5}, .table = "header", .id = "", .depth = std::nullopt},
        {.rect = {0, 10, 5, 5}, .table = "core_runs", .id = "r1", .depth = 12.5},
        {.rect = {9, 10, 5, 5}, .table = "core_runs", .id = "r1", .depth = 12.5},
        {.rect = {0, 20, 5, 5}, .table = "strata", .id = "r1", .depth = std::nullopt},
    };
    QStringList labels;
    for (const PrintedRecord& record : printedRecords(regions))
        labels << record.label;
    // Four regions leave two labels. The header is skipped and the second core run repeats a table
    // and id already seen, while the stratum stays because an id counts only together with its
    // table. A region without a depth is labelled 0 m.
    EXPECT_EQ(labels, QStringList({"core runs · 12.5 m", "strata · 0 m"}));
}

TEST(SheetClicks, RegionsBlankSpaceAndNewRecordValues)
{
    // The squares cover 10 to 30 and 25 to 45 on both axes, so they share the corner from 25 to 30
    // that the first click hits.
    const std::vector<LogHitRegion> regions{{.rect = {10, 10, 20, 20}, .table = "strata", .id = "a", .depth = 1},
                                            {.rect = {25, 25, 20, 20}, .table = "samples", .id = "b", .depth = 2}};
    EXPECT_EQ(regionAt(regions, {26, 26})->id, "b"); // the later drawn wins where they overlap
    EXPECT_EQ(regionAt(regions, {9.2, 15})->id, "a"); // within the 1 pt around it
    // At 8.8 the point is 1.2 pt left of the edge at 10 and misses, whereas 9.2 was only 0.8 pt
    // away and still counted.
    EXPECT_EQ(regionAt(regions, {8.8, 15}), nullptr);

    // A final depth of 15 m at 10 m a sheet needs two sheets. The first serves to test a sheet's
    // own limits, the second the end of the hole.
    const LogSnapshot snapshot = snapshotOf({{"final_depth", 15}, {"borehole_data", {{"depth_per_sheet", 10}}}});
    const std::vector<LogSheet> sheets = snapshot.plan().sheets();
    const LogPageGeometry first(sheets[0], snapshot.logTemplate, false);
    const LogPageGeometry last(sheets[1], snapshot.logTemplate, false);
    // Places a point by the geometry's own column and depth mapping, so blankClick has to turn the
    // same mapping round to find the column and the depth again.
    const auto at = [](const LogPageGeometry& g, const char* column, double depth) {
        return QPointF(g.column(column).center().x(), g.y(depth));
    };
    const auto click = blankClick(first, at(first, "samples", 2.3456));
    ASSERT_TRUE(click);
    EXPECT_EQ(click->type, "samples");
    // The click keeps the exact depth; rounding to the centimetre happens later, in draftValues.
    EXPECT_NEAR(click->depth, 2.3456, 1e-9);
    EXPECT_EQ(blankClick(first, at(first, "ticks", 3)), std::nullopt);
    // A sheet takes depths from its start up to, but not including, its end: on the first sheet 0
    // starts a stratum and 10 starts nothing. The final depth closes the last sheet in the same
    // way at 15.
    EXPECT_EQ(blankClick(first, at(first, "description", 0))->type, "strata"); // at the sheet's start
    EXPECT_EQ(blankClick(first, at(first, "samples", 10)), std::nullopt);     // at its end
    EXPECT_EQ(blankClick(last, at(last, "samples", 15)), std::nullopt);       // the final depth
    EXPECT_EQ(blankClick(first, QPointF(first.right() + 5, first.y(4)))->type, "strata"); // outside every column
    // Some columns show a value of another table's record, so a click in the rqd column has to
    // start a core run.
    EXPECT_EQ(blankRecordType(QStringLiteral("rqd")), "core_runs");

    const RecordSchema& schema = *bundled()->schema;
    // The type decides which key receives the depth: samples start at top_depth, groundwater has a
    // single depth, and an unknown type falls back to depth. The value is rounded to two decimals,
    // 2.3456 to 2.35.
    EXPECT_EQ(draftValues(schema, "samples", 2.3456), Json({{"top_depth", 2.35}}));
    EXPECT_EQ(draftValues(schema, "groundwater", 2.3456), Json({{"depth", 2.35}}));
    // The double nearest to 1.005 lies slightly below it, so two decimals give 1.0 and not 1.01.
    EXPECT_EQ(draftValues(schema, "no_such_type", 1.005), Json({{"depth", 1.0}}));
    // Without a depth the draft starts with no values at all, rather than with a zero that would
    // look like a real one.
    EXPECT_EQ(draftValues(schema, "samples", std::nullopt), Json::object());
}

TEST(InspectorFields, RankedOrderTitleMessagesAndRowsFoundAgain)
{
    // Only the key is set on each spec, so the order checked below can depend on nothing but the
    // keys and the order they came in.
    const auto fields = [](QStringList keys) {
        std::vector<FieldSpec> list;
        for (const QString& key : keys) {
            FieldSpec field;
            field.key = key;
            list.push_back(field);
        }
        return list;
    };
    const auto keys = [](const std::vector<FieldSpec>& list) {
        QStringList out;
        for (const FieldSpec& f : list)
            out << f.key;
        return out;
    };
    // The two depths move to the front, top before bottom, although they were given the other way
    // round. The other three fields keep the order they had.
    EXPECT_EQ(keys(orderedFields(fields({"description", "colour", "bottom_depth", "top_depth", "notes"}))),
              QStringList({"top_depth", "bottom_depth", "description", "colour", "notes"}));
    EXPECT_EQ(keys(orderedFields(fields({"colour", "notes"}))), QStringList({"colour", "notes"}));

    RecordTypeSchema sample;
    sample.singular = "Sample";
    EXPECT_EQ(inspectorTitle(&sample, true), "Sample · Draft");
    // Without a schema for the type the title falls back to "Record". The flag alone decides
    // between Draft and Saved.
    EXPECT_EQ(inspectorTitle(nullptr, false), "Record · Saved");

    // The row has four errors on three fields: bottom_depth has one from validation and one about
    // its text.
    GridRow row = GridRow::make("k1", std::nullopt, Json::object());
    row.validationErrors.set("top_depth", "A top depth is needed.");
    row.validationErrors.set("bottom_depth", "A base is needed.");
    row.textErrors.set("bottom_depth", "Enter a number.");
    row.textErrors.set("colour", "Not a colour.");
    // Each field gives one line. For bottom_depth the text error replaces the validation error but
    // keeps its place, so "A base is needed." does not appear.
    EXPECT_EQ(rowMessages(row), "A top depth is needed.\nEnter a number.\nNot a colour.");

    std::vector<GridRow> rows{GridRow::make("k0", "u0", Json::object()), GridRow::make("k2", "u2", Json::object())};
    const GridRows shown(rows, nullptr);
    // The key is tried first and the uuid only when no row has that key. If neither matches, the
    // result is -1, which callers must check before using it as an index.
    EXPECT_EQ(rowIndex(shown, "k2", std::nullopt), 1);
    EXPECT_EQ(rowIndex(shown, "gone", QStringLiteral("u0")), 0); // a saved row keyed anew
    EXPECT_EQ(rowIndex(shown, "gone", QStringLiteral("u9")), -1);
}

/*
 * Drives a strata grid through typing, commits, focus moves, record updates and closing, with a
 * fake table and store behind it. Typed text goes into a row's working copy; a commit checks the
 * row and then either saves its changed keys and records an undo step, or holds the row with its
 * errors. Rows sort by top depth and an editable grid ends in an empty draft row, so positions
 * shift after saves and new records. Tests therefore look rows up by key wherever the order may
 * have changed. Faults such as locks and failing saves are switched on through the table and
 * store.
 */
#include "tests/app/grid/grid_fixture.h"

using drelk::CellPosition;
using drelk::CellRole;
using namespace drelk_testing;

namespace {

// Layers that meet end to end, which gives the split and boundary cases valid depths to work on.
// They take rows 0 to 2, so the draft sits at row 3.
const Json threeStrata = Json::array({stratum("a", 0, 1), stratum("b", 1, 2), stratum("c", 2, 3)});

QString keyOf(const StrataGrid& g, int row)
{
    return g.grid.rows()[row].key;
}

// Drops the result so that tasks of different types fit one signature. The task is taken by value
// because the coroutine frame must own it while suspended; a reference to the caller's temporary
// would dangle.
template <class T>
QCoro::Task<> awaitAny(QCoro::Task<T> task)
{
    co_await std::move(task);
}

} // namespace

TEST(GridRows, NewGridShowsOnlyItsDraftWhenEditable)
{
    StrataGrid g;
    ASSERT_EQ(g.grid.rows().size(), 1);
    EXPECT_FALSE(g.grid.rows()[0].dirty());
    EXPECT_FALSE(g.grid.rows()[0].uuid);
    g.editable = false;
    // The row list follows the flag without a refresh: the draft exists only while edits are
    // allowed.
    EXPECT_EQ(g.grid.rows().size(), 0);
}

TEST(GridRows, ColumnsFollowHiddenKeysAndTheUsersOrder)
{
    StrataGrid g;
    const int all = g.grid.columns().size();
    g.grid.hidden = {"description"};
    // The unknown key is ignored and the first "remarks" gives way to the second, which leaves
    // bottom_depth, remarks. Columns the order does not name follow in layout order.
    g.grid.order = {"remarks", "no_such_field", "bottom_depth", "remarks"};
    const drelk::GridColumns columns = g.grid.columns();
    ASSERT_EQ(columns.size(), all - 1);
    // "remarks" takes its last place in the order.
    const QStringList first{columns[0].key, columns[1].key, columns[2].key, columns[3].key};
    EXPECT_EQ(first, QStringList({"bottom_depth", "remarks", "top_depth", "ground_material_type_id"}));
    EXPECT_EQ(columns.indexOf("description"), -1);
}

TEST(GridRows, SetFieldRefusesAKeyOutsideTheLayout)
{
    StrataGrid g;
    // The refusal must come before the draft is turned into a real row, so there is still one row
    // and it is clean.
    EXPECT_THROW(g.grid.setField(0, "no_such_field", "1"), std::invalid_argument);
    EXPECT_EQ(g.grid.rows().size(), 1);
    EXPECT_FALSE(g.grid.rows()[0].dirty());
}

TEST(GridRows, HeldRowsAndTheOwnersSnapshots)
{
    StrataGrid g;
    g.grid.setRecords(threeStrata);
    std::vector<Json> told;
    g.grid.onHeld = [&told](const Json& snapshot) { told.push_back(snapshot); };

    // A parse error holds the row without asking the table to validate it.
    g.grid.setField(g.row("a"), "top_depth", "x");
    EXPECT_TRUE(told.empty()) << "an edited row is not held before a commit";
    EXPECT_FALSE(g.commit("a"));
    EXPECT_EQ(g.table->validations, 0);
    EXPECT_TRUE(g.at("a").held);
    EXPECT_TRUE(g.at("a").validationErrors.empty());
    ASSERT_EQ(told.size(), 1u);
    // The snapshot carries the whole working record, with the raw text "x" in place of a number,
    // so that restoreHeld can bring back exactly what was typed.
    EXPECT_EQ(told[0], Json::array({{{"key", "a"},
                                     {"uuid", "a"},
                                     {"working", {{"uuid", "a"}, {"top_depth", "x"}, {"bottom_depth", 1}, {"material_type", "soil"}}},
                                     {"touched", {"top_depth"}},
                                     {"parse_errors", {{"top_depth", "\u201Cx\u201D is not a number."}}}}}));
    // The owner is told only when the snapshot differs from the last one, so a plain refresh stays
    // silent.
    g.grid.refresh();
    EXPECT_EQ(told.size(), 1u);

    // Editing a held row keeps it held and changes its snapshot.
    g.grid.setField(g.row("a"), "top_depth", "0,5");
    EXPECT_TRUE(g.at("a").held);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1][0].contains("parse_errors"));

    // A failed validation keeps the table's messages.
    g.grid.setField(g.row("b"), "bottom_depth", " ");
    EXPECT_FALSE(g.commit("b"));
    EXPECT_EQ(g.at("b").validationErrors.value("bottom_depth"), "A base is needed.");
    EXPECT_EQ(g.at("b").errors().size(), 1u);
    ASSERT_EQ(told.size(), 3u);
    // Each snapshot lists all held rows, not just the one that changed: here a and b.
    EXPECT_EQ(told[2].size(), 2u);

    g.grid.setField(g.row("b"), "bottom_depth", "2");
    EXPECT_TRUE(g.at("b").validationErrors.empty());
    // The result counts the rows that could not be saved. The empty list that reports the last
    // release must arrive once, as the final call.
    EXPECT_EQ(awaitTask(g.grid.commitAll()), 0);
    EXPECT_EQ(std::count(told.begin(), told.end(), Json::array()), 1);
    EXPECT_EQ(told.back(), Json::array());
    const size_t calls = told.size();
    g.grid.refresh();
    EXPECT_EQ(told.size(), calls);
    EXPECT_TRUE(g.grid.heldRows().empty());
}

TEST(GridRows, RestoreHeldBringsSnapshotsBackHeld)
{
    StrataGrid g;
    g.grid.setRecords(Json::array({stratum("a", 0, 1), stratum("b", 1, 2)}));
    Json aEdited = stratum("a", 0, 3);
    aEdited["remarks"] = "wet";
    // Four situations: a matches a record by uuid, b has no uuid but a key already in use, n1 was
    // never saved, and gone names a record that is not in the grid. With the draft that makes five
    // rows.
    g.grid.restoreHeld(Json::array({
        {{"key", "a"}, {"uuid", "a"}, {"working", aEdited}, {"touched", {"bottom_depth", "remarks"}}},
        {{"key", "b"}, {"working", {{"top_depth", 9}}}},
        {{"key", "n1"},
         {"working", {{"top_depth", "x"}, {"material_type", "soil"}}},
         {"touched", Json::array()},
         {"parse_errors", {{"top_depth", "\u201Cx\u201D is not a number."}}}},
        {{"key", "gone"}, {"uuid", "gone"}, {"working", {{"top_depth", 4}}}, {"touched", {"top_depth"}}},
    }));

    ASSERT_EQ(g.grid.rows().size(), 5);
    EXPECT_EQ(QStringList({keyOf(g, 0), keyOf(g, 1), keyOf(g, 2), keyOf(g, 3)}), QStringList({"a", "b", "n1", "gone"}));
    EXPECT_TRUE(g.at("a").held);
    EXPECT_EQ(g.at("a").working(), aEdited);
    EXPECT_EQ(g.at("a").touched, QStringList({"bottom_depth", "remarks"}));
    EXPECT_TRUE(g.at("a").validationErrors.empty());
    EXPECT_FALSE(g.at("b").held) << "a known key is skipped";
    EXPECT_EQ(g.at("b").working()["top_depth"], 1);

    const GridRow& n1 = g.at("n1");
    EXPECT_TRUE(n1.held);
    EXPECT_FALSE(n1.uuid);
    // The snapshot's touched list is empty, so for a new row it is rebuilt from the keys of the
    // working values.
    EXPECT_EQ(n1.touched, QStringList({"top_depth", "material_type"}));
    EXPECT_EQ(n1.textErrors.value("top_depth"), "\u201Cx\u201D is not a number.");
    // A parse error keeps the row from being validated, so its missing base is not reported. The
    // row "gone" has no parse error and does get that message.
    EXPECT_TRUE(n1.validationErrors.empty());

    // The edit of a record that is gone comes back as a new row saved under its old uuid.
    EXPECT_FALSE(g.at("gone").uuid);
    EXPECT_EQ(g.at("gone").validationErrors.value("bottom_depth"), "A base is needed.");
    g.grid.setField(g.row("gone"), "bottom_depth", "5");
    EXPECT_TRUE(g.commit("gone"));
    EXPECT_EQ(g.store->saves.back().uuid, "gone");
}

TEST(GridRows, SetRecordsKeepsEditsAndTheFocusFollowsItsRow)
{
    StrataGrid g;
    g.grid.setRecords(threeStrata);
    g.grid.setField(g.row("b"), "remarks", "wet");
    // Typing into the draft at row 3 turns it into a row of its own, and a fresh draft appears
    // below it.
    g.grid.setField(3, "top_depth", "5");
    const QString typed = keyOf(g, 3);
    g.grid.focus = g.grid.anchor = CellPosition{2, 1};

    const Json b2 = stratum("b", 1, 2.5);
    const Json c2 = stratum("c", -1, 0);
    // The clean row a leaves with its record. Row c now starts at -1 and sorts first, so the focus
    // moves from row 2 to row 0 with it.
    g.grid.setRecords(Json::array({b2, c2}));
    ASSERT_EQ(g.grid.rows().size(), 4);
    EXPECT_EQ(QStringList({keyOf(g, 0), keyOf(g, 1), keyOf(g, 2)}), QStringList({"c", "b", typed}));
    EXPECT_EQ(g.at("b").stored, b2);
    // An edited row takes the new record as stored but keeps its whole working copy: the base
    // stays 2 although the record now says 2.5. The clean row c takes its new values at once.
    EXPECT_EQ(g.at("b").working()["bottom_depth"], 2);
    EXPECT_EQ(g.at("b").working()["remarks"], "wet");
    EXPECT_EQ(g.at("c").working(), c2);
    EXPECT_EQ(g.grid.focus, (CellPosition{0, 1}));
    EXPECT_EQ(g.grid.anchor, (CellPosition{0, 1}));

    // The draft is followed too.
    g.grid.focus = g.grid.anchor = CellPosition{3, 0};
    g.grid.setRecords(Json::array({stratum("a", 0, 1), b2, c2}));
    // The order is now c, a, b, the typed row and the draft, which puts the draft at 4.
    EXPECT_EQ(g.grid.focus.row, 4);

    // A dirty row outlives its record; the focus keeps the index of a row that is gone.
    g.grid.focus = g.grid.anchor = CellPosition{1, 0};
    g.grid.setRecords(Json::array({c2}));
    EXPECT_EQ(QStringList({keyOf(g, 0), keyOf(g, 1), keyOf(g, 2)}), QStringList({"c", "b", typed}));
    EXPECT_EQ(g.grid.focus.row, 1);
}

TEST(GridRows, CommitSavesChangedKeysAndRecordsTheirUndoPart)
{
    StrataGrid g;
    g.grid.setRecords(threeStrata);
    EXPECT_TRUE(g.commit("a")) << "an untouched row";
    EXPECT_TRUE(g.store->saves.empty());

    g.grid.setField(g.row("a"), "remarks", "wet");
    EXPECT_TRUE(g.commit("a"));
    ASSERT_EQ(g.store->saves.size(), 1u);
    EXPECT_EQ(g.store->saves[0].changes, Json({{"remarks", "wet"}}));
    EXPECT_EQ(g.store->saves[0].uuid, "a");
    const GridRow& a = g.at("a");
    EXPECT_FALSE(a.dirty());
    EXPECT_EQ(a.stored["_dirty"], true);
    EXPECT_EQ(a.working(), a.stored);
    ASSERT_EQ(g.grid.undoStack().size(), 1u);
    const drelk::GridPart& part = g.grid.undoStack()[0].parts.at(0);
    EXPECT_EQ(part.uuid, "a");
    // The record had no remarks, so the undo part keeps null as the earlier value. Only the
    // changed key is recorded, not the whole row.
    EXPECT_EQ(part.before, Json({{"remarks", nullptr}}));
    EXPECT_EQ(part.after, Json({{"remarks", "wet"}}));

    // Typing a value back to what is stored writes nothing.
    g.grid.setField(g.row("b"), "bottom_depth", "3");
    // The field has been touched, but the commit compares with the stored value, finds 2 equal to
    // 2 and clears the edit without a save.
    g.grid.setField(g.row("b"), "bottom_depth", "2");
    EXPECT_TRUE(g.commit("b"));
    EXPECT_EQ(g.store->saves.size(), 1u);
    EXPECT_FALSE(g.at("b").dirty());
}

TEST(GridRows, RowsThatCannotBeSavedAreHeldAndTheRestGoOn)
{
    StrataGrid g;
    g.grid.setRecords(threeStrata);

    // Locked in the office (or held elsewhere): nothing is saved.
    g.table->lockedUuids = {"a"};
    g.grid.setField(g.row("a"), "remarks", "wet");
    EXPECT_FALSE(g.commit("a"));
    EXPECT_TRUE(g.at("a").held);
    EXPECT_TRUE(g.store->saves.empty());
    g.table->lockedUuids.clear();

    // A grid that takes no edits saves nothing either, and keeps the row.
    g.editable = false;
    EXPECT_FALSE(g.commit("a"));
    EXPECT_TRUE(g.at("a").dirty());
    EXPECT_TRUE(g.store->saves.empty());
    g.editable = true;

    // A failed save holds its row with the failure; the next rows are still saved.
    g.store->failing = {"b"};
    g.grid.setField(g.row("b"), "remarks", "dry");
    g.grid.setField(g.row("c"), "remarks", "soft");
    EXPECT_EQ(awaitTask(g.grid.commitAll()), 1);
    // Row a, held since the lock, is saved in this round as well. The failed save of b leaves no
    // entry here and no undo step, so c comes second in both lists.
    ASSERT_EQ(g.store->saves.size(), 2u);
    EXPECT_EQ(g.store->saves[0].uuid, "a");
    EXPECT_EQ(g.store->saves[1].uuid, "c");
    const GridRow& b = g.at("b");
    EXPECT_TRUE(b.held);
    EXPECT_TRUE(b.dirty());
    EXPECT_EQ(b.saveError, "The disk is full.");
    EXPECT_EQ(b.working()["remarks"], "dry");
    ASSERT_EQ(g.grid.undoStack().size(), 2u);
    EXPECT_EQ(g.grid.undoStack()[1].parts.at(0).uuid, "c");
    EXPECT_FALSE(g.at("a").held);

    g.store->failing.clear();
    EXPECT_TRUE(g.commit("b"));
    EXPECT_FALSE(g.at("b").held);
    EXPECT_FALSE(g.at("b").saveError);
}

TEST(GridRows, StartDraftSeedsAndFillsANewRow)
{
    StrataGrid g;
    // The new row starts with the table's own material type, and the given depth is added to it.
    // Both count as touched. The row is kept as a copy because discardDraft removes it from the
    // grid.
    const GridRow row = g.grid.startDraft({{"top_depth", 4.5}});
    EXPECT_EQ(row.working(), Json({{"material_type", "soil"}, {"top_depth", 4.5}}));
    EXPECT_EQ(row.touched, QStringList({"material_type", "top_depth"}));
    ASSERT_EQ(g.grid.rows().size(), 2);
    EXPECT_EQ(keyOf(g, 0), row.key);
    g.grid.discardDraft(row);
    EXPECT_EQ(g.grid.rows().size(), 1);
}

TEST(GridFocus, MovingInsideARowNeverCommitsIt)
{
    StrataGrid g;
    g.grid.setRecords(Json::array({stratum("a", 0, 1), stratum("b", 1, 2)}));
    EXPECT_EQ(g.grid.focus, (CellPosition{2, 0})) << "the focus followed the draft below the records";
    g.grid.focus = g.grid.anchor = CellPosition{0, 0};
    ASSERT_TRUE(g.grid.beginEdit(QStringLiteral("7")));
    // Moving closes the editor first, which is how the 7 reaches the working copy. No save follows
    // until the focus leaves the row.
    awaitTask(g.grid.move(0, 1));
    EXPECT_EQ(g.at("a").working()["top_depth"], 7.0);
    awaitTask(g.grid.move(0, 1));
    EXPECT_TRUE(g.store->saves.empty());
    awaitTask(g.grid.move(1, 0));
    ASSERT_EQ(g.store->saves.size(), 1u);
    EXPECT_EQ(g.store->saves[0].uuid, "a");
    // "a" now sorts below "b": the focus stays on the row the user went to.
    EXPECT_EQ(keyOf(g, g.grid.focus.row), "b");
    EXPECT_EQ(g.grid.focus.column, 2);
}

TEST(GridFocus, ExtendKeepsTheAnchor)
{
    StrataGrid g;
    g.grid.setRecords(threeStrata);
    g.grid.focus = g.grid.anchor = CellPosition{0, 0};
    g.moveTo(2, 3, true);
    // Only the focus moves when extending, so the selection spans from the anchor at 0,0 to the
    // focus at 2,3. A plain move sets the anchor to the new cell again.
    EXPECT_EQ(g.grid.selection(), (drelk::GridSelection{.firstColumn = 0, .lastColumn = 3, .firstRow = 0, .lastRow = 2}));
    g.moveTo(1, 1);
    EXPECT_EQ(g.grid.anchor, (CellPosition{1, 1}));
}

TEST(GridFocus, TabAndShiftTabWrap)
{
    StrataGrid g;
    g.grid.setRecords(Json::array({stratum("a", 0, 1), stratum("b", 1, 2)}));
    const int last = g.grid.columns().size() - 1;
    struct Case {
        CellPosition from;
        bool backwards;
        CellPosition to;
    };
    // Rows 0 and 1 are records and row 2 is the draft. Past either end of the grid there is no row
    // to go to, so Tab wraps inside the same row: 2,last goes to 2,0 and, backwards, 0,0 goes to
    // 0,last.
    const Case cases[] = {
        {{0, 0}, false, {0, 1}},       {{0, last}, false, {1, 0}}, {{1, 0}, true, {0, last}},
        {{2, last}, false, {2, 0}},    {{0, 0}, true, {0, last}},  {{1, 3}, true, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.row) + "," + std::to_string(c.from.column));
        g.grid.focus = g.grid.anchor = c.from;
        awaitTask(g.grid.tab(c.backwards));
        EXPECT_EQ(g.grid.focus, c.to);
    }
}

TEST(GridFocus, NoColumnsNoMove)
{
    StrataGrid g;
    g.table->withoutLayout = true;
    g.grid.updateEdit(QStringLiteral("typed"));
    g.moveTo(0, 3);
    // With no columns there is no cell to go to, so the move must give up before it closes the
    // editor; otherwise the typed text would be lost.
    EXPECT_EQ(g.grid.editing, "typed");
    EXPECT_EQ(g.grid.focus, (CellPosition{0, 0}));
}

TEST(GridFocus, BeginEditRefusesReadOnlyCells)
{
    StrataGrid g;
    g.grid.setRecords(Json::array({stratum("a", 0, 1)}));
    g.grid.focus = g.grid.anchor = CellPosition{0, 0};
    g.grid.updateEdit(QStringLiteral("kept"));
    g.table->lockedUuids = {"a"};
    EXPECT_FALSE(g.grid.beginEdit());
    g.table->lockedUuids.clear();
    g.table->readOnlyKeys = {"top_depth"};
    EXPECT_FALSE(g.grid.beginEdit(QStringLiteral("1")));
    g.table->readOnlyKeys.clear();
    g.editable = false;
    EXPECT_FALSE(g.grid.beginEdit());
    // None of the three refusals may disturb the text already being edited.
    EXPECT_EQ(g.grid.editing, "kept");

    g.editable = true;
    g.grid.anchor = CellPosition{0, 3};
    EXPECT_TRUE(g.grid.beginEdit());
    // Opened without a text, the editor starts from the cell's value, here the top depth of 0. It
    // also draws the anchor back to the focused cell.
    EXPECT_EQ(g.grid.editing, "0");
    EXPECT_EQ(g.grid.anchor, g.grid.focus);
}

TEST(GridFocus, ClosingTheEditorUnchangedKeepsEveryDigit)
{
    StrataGrid g;
    // Both numbers have more digits than a cell shows; 2.5e-7 reads "0". Writing the shown text
    // back on close would change them, so unchanged text must leave the value alone.
    g.grid.setRecords(Json::array({{{"uuid", "a"}, {"top_depth", 12.34567891}, {"bottom_depth", 2.5e-7}}}));
    for (int column : {0, 1}) {
        g.grid.focus = g.grid.anchor = CellPosition{0, column};
        ASSERT_TRUE(g.grid.beginEdit());
        g.grid.commitEdit();
        EXPECT_FALSE(g.grid.editing);
    }
    EXPECT_FALSE(g.at("a").dirty());
    EXPECT_EQ(g.at("a").working()["top_depth"], 12.34567891);
    EXPECT_EQ(g.grid.text(0, 1), "0");

    // The focus is still on column 1 from the last pass of the loop.
    ASSERT_TRUE(g.grid.beginEdit());
    g.grid.updateEdit(QStringLiteral("0,5"));
    g.grid.commitEdit();
    EXPECT_EQ(g.at("a").working()["bottom_depth"], 0.5);
    EXPECT_TRUE(g.at("a").dirty());
}

TEST(GridRoles, CalculatedBeforeOverrideBeforeRequired)
{
    StrataGrid g;
    // A top depth of only spaces counts as missing, which makes the cell required.
    g.grid.setRecords(Json::array({{{"uuid", "a"}, {"top_depth", "  "}, {"bottom_depth", 1}}}));
    const int top = g.column("top_depth");
    EXPECT_EQ(g.grid.roleAt(0, top), CellRole::required);
    g.table->overrideKeys = {"top_depth"};
    EXPECT_EQ(g.grid.roleAt(0, top), CellRole::override);
    g.table->calculatedKeys = {"top_depth"};
    // The calculated role needs the read-only key as well. Once both apply, it wins over the
    // override.
    EXPECT_EQ(g.grid.roleAt(0, top), CellRole::override) << "calculated but not read-only";
    g.table->readOnlyKeys = {"top_depth"};
    EXPECT_EQ(g.grid.roleAt(0, top), CellRole::calculated);
    g.table->overrideKeys.clear();
    g.table->calculatedKeys.clear();
    g.table->readOnlyKeys.clear();

    EXPECT_EQ(g.grid.roleAt(0, g.column("bottom_depth")), std::nullopt);
    EXPECT_EQ(g.grid.roleAt(1, top), std::nullopt) << "the untouched draft";
    EXPECT_EQ(g.grid.roleAt(5, top), std::nullopt);
    EXPECT_EQ(g.grid.roleAt(0, -1), std::nullopt);
    // Any typed value turns the draft into a real row, and from then on its missing top depth is
    // marked.
    g.grid.setField(1, "remarks", "wet");
    EXPECT_EQ(g.grid.roleAt(1, top), CellRole::required);
    g.editable = false;
    // Without editing there is nothing to fill in, so the required mark goes.
    EXPECT_EQ(g.grid.roleAt(0, top), std::nullopt);
}

TEST(GridFocus, FocusRecordFindsTheRowAndKeepsAColumnItCannotFind)
{
    StrataGrid g;
    g.grid.setRecords(threeStrata);
    g.grid.focus = g.grid.anchor = CellPosition{0, 2};
    // The row is found even though the column is not, so the focus goes to row 2 and keeps column
    // 2. An unknown record, as in the last call, moves nothing.
    awaitTask(g.grid.focusRecord("c", QStringLiteral("no_such_field")));
    EXPECT_EQ(g.grid.focus, (CellPosition{2, 2}));
    awaitTask(g.grid.focusRecord("b", QStringLiteral("remarks")));
    EXPECT_EQ(g.grid.focus, (CellPosition{1, g.column("remarks")}));
    awaitTask(g.grid.focusRecord("nobody"));
    EXPECT_EQ(g.grid.focus, (CellPosition{1, g.column("remarks")}));
}

TEST(GridFocus, CellTextsMessagesAndThePreviewOfANewRow)
{
    StrataGrid g;
    g.grid.setRecords(Json::array({stratum("a", 0, 1)}));
    const int material = g.column("material_type");
    const int pattern = g.column("graphic_pattern");
    EXPECT_EQ(g.grid.preview(material), "Soil");
    EXPECT_EQ(g.grid.text(0, g.column("bottom_depth")), "1");

    g.grid.setField(0, "graphic_pattern", "no legend");
    g.grid.setField(0, "top_depth", "x");
    // The flag shows before any commit, while the unreadable depth is what makes the commit fail.
    EXPECT_EQ(g.grid.flagAt(0, pattern), QStringLiteral("\u201Cno legend\u201D is not a legend in the catalogue."));
    EXPECT_FALSE(g.commit("a"));
    EXPECT_EQ(g.grid.errorAt(0, g.column("top_depth")), QStringLiteral("\u201Cx\u201D is not a number."));
    EXPECT_EQ(g.grid.errorAt(0, material), std::nullopt);
}

// The grid may close while its rows are written (a theme change rebuilds the window):
// what ends after that touches nothing of it (the sanitizers catch any read).
TEST(GridLifetime, WritesThatEndAfterTheGridHasClosedTouchNothingOfIt)
{
    using Start = std::function<QCoro::Task<>(StrataGrid&)>;
    struct Case {
        const char* name;
        Start start;
    };
    // The operations return different task types; awaitAny brings those with a result to the
    // common one. Each must have something to write, or it would end before the grid is closed.
    const Case cases[] = {
        {"commit all", [](StrataGrid& g) { return awaitAny(g.grid.commitAll()); }},
        {"leave the row", [](StrataGrid& g) { return g.grid.moveTo(g.row("c"), 0); }},
        {"upper case", [](StrataGrid& g) { return g.grid.upperCase(); }},
        {"undo", [](StrataGrid& g) { return g.grid.undo(); }},
        {"split", [](StrataGrid& g) { return awaitAny(g.grid.splitAt("a", 0.5)); }},
        {"boundary", [](StrataGrid& g) { return awaitAny(g.grid.moveBoundary("c", "b", 2.5)); }},
        {"delete", [](StrataGrid& g) { return awaitAny(g.grid.deleteSelectedRows()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = std::make_unique<StrataGrid>();
        g->grid.setRecords(threeStrata);
        g->moveTo(g->row("b"), g->column("remarks"));
        if (std::string_view(c.name) == "undo") {
            // A saved edit to take back, with no typing in the focused row.
            g->grid.setField(g->row("a"), "remarks", "firm");
            // This save has to finish before the gate is set, so that only the undo is left
            // waiting.
            ASSERT_TRUE(g->commit("a"));
        } else {
            g->grid.setField(g->row("b"), "remarks", "dry");
            g->grid.setField(g->row("c"), "remarks", "soft");
        }

        QTimer gate;
        gate.setSingleShot(true);
        // An hour is far longer than the test needs, so the gate cannot open before the grid is
        // gone.
        gate.start(std::chrono::hours(1));
        g->store->gate = &gate;
        // The coroutine runs as soon as it is called and stops at the gated write. Only then is
        // the grid destroyed, and restarting the timer with 0 lets the write finish on the next
        // turn of the event loop.
        QCoro::Task<> running = c.start(*g);
        g.reset();
        gate.start(0);
        awaitTask(std::move(running));
    }
}

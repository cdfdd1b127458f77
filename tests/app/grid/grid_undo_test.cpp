// Undo, redo and the row operations through the repository's store: what undo writes
// back, the uuid of a record made again, fills, copies, splits and boundary moves.
#include "tests/app/grid/grid_fixture.h"

using namespace drelk_testing;

namespace {

int column(const drelk::GridController& grid, const char* key)
{
    return grid.columns().indexOf(QString::fromLatin1(key));
}

// Each step is saved to the database and comes back through the records stream, so the helpers
// wait for the stream before a test reads the grid again. Undo works on stored records, and a test
// that runs ahead of the stream would look at old rows.
class GridUndo : public StrataGridOverDatabase {
protected:
    // Types a stratum into the draft and saves it; gives its uuid once it is back.
    QString add(double top, double bottom, const char* remarks = "")
    {
        // The last row is the draft. It keeps this index while it is typed into, though a new
        // draft appears below it.
        const int row = grid.rows().size() - 1;
        grid.setField(row, "top_depth", QString::number(top));
        grid.setField(row, "bottom_depth", QString::number(bottom));
        if (*remarks)
            grid.setField(row, "remarks", remarks);
        // The draft's key becomes the record's uuid, so callers can pass the returned key to
        // document().
        const QString key = grid.rows()[row].key;
        settle([&] { EXPECT_TRUE(awaitTask(grid.commitRow(key))); });
        return key;
    }
    // Runs the step and waits for the stream to answer it.
    void settle(const std::function<void()>& step)
    {
        // Taken before the step, since the emission may arrive while the step is still awaited. A
        // step that writes nothing must not go through here, as no emission would answer it.
        const size_t seen = records.values.size();
        step();
        records.waitFor(seen + 1);
    }
    // Counts the strata of the last emission rather than the grid's rows, which include the draft.
    // SetUp has waited for a first emission, so back() is valid.
    int stored() { return int(records.values.back().value("strata", Json::array()).size()); }
    // Waits (at most 5 s) until the stream has given `count` strata.
    void waitUntilStored(int count)
    {
        // Waits for a count rather than for one more emission, which suits steps that save several
        // records.
        QElapsedTimer timer;
        timer.start();
        while (stored() != count && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(stored(), count);
    }
    void select(int firstRow, int lastRow, int firstColumn = 0, int lastColumn = 0)
    {
        // Set directly and not through moveTo, which would save the row being left.
        grid.anchor = {.row = firstRow, .column = firstColumn};
        grid.focus = {.row = lastRow, .column = lastColumn};
    }
};

} // namespace

TEST_F(GridUndo, UnsavedEditsAreRevertedBeforeAnyStoredChange)
{
    const QString key = add(0, 1, "dry");
    grid.focus = grid.anchor = {.row = 0, .column = column(grid, "remarks")};
    grid.setField(0, "remarks", "wet");
    ASSERT_TRUE(grid.canUndo());
    // Awaited without settle, because reverting an unsaved edit writes nothing and the stream
    // stays silent.
    awaitTask(grid.undo());
    EXPECT_FALSE(grid.rows()[0].dirty());
    EXPECT_EQ(grid.rows()[0].working()["remarks"], "dry");
    EXPECT_EQ(stored(), 1) << "the saved row is still there";

    settle([&] { awaitTask(grid.undo()); });
    EXPECT_FALSE(document(key)) << "the second undo takes back the creation";
    EXPECT_TRUE(grid.canRedo());
    settle([&] { awaitTask(grid.redo()); });
    ASSERT_EQ(stored(), 1);
    EXPECT_NE(kit::textOr(records.values.back()["strata"][0], "uuid"), key) << "made again under a new uuid";
}

TEST_F(GridUndo, UndoingADeleteMakesTheRecordAgainAndEveryLaterPartFollowsIt)
{
    const QString key = add(0, 1, "dry");
    grid.setField(0, "remarks", "wet");
    settle([&] { awaitTask(grid.commitRow(key)); });
    select(0, 0);
    // The stack now holds three steps for this record: its creation, the change from "dry" to
    // "wet", and the delete.
    settle([&] { EXPECT_EQ(awaitTask(grid.deleteSelectedRows()), 1); });
    EXPECT_FALSE(document(key));

    settle([&] { awaitTask(grid.undo()); });
    ASSERT_EQ(stored(), 1);
    // The new uuid is read from the stream, the only record in it being the one made again.
    const QString again = kit::textOr(records.values.back()["strata"][0], "uuid");
    EXPECT_NE(again, key);
    EXPECT_EQ((*document(again))["remarks"], "wet");

    // The edit made before the delete is undone on the record made again, not on a
    // stray record under the old uuid.
    settle([&] { awaitTask(grid.undo()); });
    EXPECT_FALSE(document(key));
    EXPECT_EQ((*document(again))["remarks"], "dry");
    EXPECT_EQ(stored(), 1);

    // The first redo sets the remark to "wet" again, the second repeats the delete. The final
    // count is awaited below, not each emission.
    awaitTask(grid.redo());
    awaitTask(grid.redo());
    EXPECT_FALSE(document(again)) << "redoing the delete deletes the record made again";
    EXPECT_FALSE(document(key));
    waitUntilStored(0);
}

TEST_F(GridUndo, LockedRowsAndGridsThatTakeNoEditsChangeNothing)
{
    const QString key = add(0, 1, "dry");
    grid.setField(0, "remarks", "wet");
    settle([&] { awaitTask(grid.commitRow(key)); });

    table->lockedUuids.insert(key);
    awaitTask(grid.undo());
    EXPECT_EQ((*document(key))["remarks"], "wet") << "a change touching a locked row is not applied";
    // The creation and the edit are both still there: a refused undo does not use up its step.
    EXPECT_EQ(grid.undoStack().size(), 2u);
    select(0, 0);
    EXPECT_EQ(grid.deleteRefusal(), "Locked in the office.");
    EXPECT_EQ(awaitTask(grid.deleteSelectedRows()), 0);

    table->lockedUuids.clear();
    // Here the whole grid takes no edits, so undo is off although the lock is gone and the stack
    // still has steps.
    editable = false;
    EXPECT_FALSE(grid.canUndo());
    EXPECT_FALSE(grid.canRedo());
    awaitTask(grid.undo());
    EXPECT_EQ((*document(key))["remarks"], "wet");
    EXPECT_EQ(awaitTask(grid.deleteSelectedRows()), 0);
    EXPECT_TRUE(document(key));
}

TEST_F(GridUndo, FillBasesWritesTheNextTopWithThreeDecimals)
{
    // The first rows of all four holes have top 0, so the next top must be looked for within the
    // same location_uuid: a1 gets 12.5 from a2. The top of b2 is the text "12" and is read as 12,
    // while 12.3456 is rounded to 12.346. Only a1, b1 and c1 are filled, which gives the 3 below.
    const Json rows = Json::array({{{"uuid", "a1"}, {"location_uuid", "a"}, {"top_depth", 0}},
                                   {{"uuid", "a2"}, {"location_uuid", "a"}, {"top_depth", 12.5}, {"bottom_depth", 13}},
                                   {{"uuid", "b1"}, {"location_uuid", "b"}, {"top_depth", 0}},
                                   {{"uuid", "b2"}, {"location_uuid", "b"}, {"top_depth", "12"}, {"bottom_depth", 14}},
                                   {{"uuid", "c1"}, {"location_uuid", "c"}, {"top_depth", 0}},
                                   {{"uuid", "c2"}, {"location_uuid", "c"}, {"top_depth", 12.3456}},
                                   {{"uuid", "d1"}, {"location_uuid", "d"}, {"top_depth", 0}, {"bottom_depth", "0.5"}}});
    // Saved through the repository and not the grid, so the undo stack is still empty when the
    // bases are filled.
    for (const Json& record : rows)
        awaitTask(repo.saveRecord(record, "h1", "strata", kit::textOr(record, "uuid")));
    waitUntilStored(7);

    EXPECT_EQ(awaitTask(grid.fillBases()), 3);
    EXPECT_EQ((*document("a1"))["bottom_depth"], 12.5);
    EXPECT_EQ((*document("b1"))["bottom_depth"], 12);
    EXPECT_EQ((*document("c1"))["bottom_depth"], 12.346);
    EXPECT_FALSE(document("c2")->contains("bottom_depth")) << "the last of a hole without a final depth";
    EXPECT_EQ((*document("d1"))["bottom_depth"], "0.5") << "a readable base stays";
    EXPECT_EQ(grid.undoStack().size(), 3u) << "each row saved is its own step";
}

TEST_F(GridUndo, CopySelectionLeavesTheDraftOut)
{
    add(0, 1, "grey\tsilt");
    add(1, 2.5, "line\none");
    const int remarks = column(grid, "remarks");
    // The selection runs down to the draft, yet the copy has three lines: the header and the two
    // strata.
    select(0, grid.rows().size() - 1, column(grid, "bottom_depth"), remarks);
    const QString copied = grid.copySelection(true);
    const QStringList lines = copied.split('\n');
    ASSERT_EQ(lines.size(), 3) << copied.toStdString();
    EXPECT_TRUE(lines[1].startsWith("1\t")) << lines[1].toStdString();
    // A tab or line break inside a cell is copied as a space, since either would break the text
    // into wrong cells or rows.
    EXPECT_TRUE(lines[1].endsWith("grey silt"));
    EXPECT_TRUE(lines[2].endsWith("line one"));
    EXPECT_FALSE(copied.endsWith('\n'));
}

TEST_F(GridUndo, SplitAndBoundaryMoves)
{
    const QString upper = add(0, 2);
    const QString lower = add(2, 5);
    // The upper stratum runs from 0 to 2. Its two ends and a depth outside it are no place to
    // split, so a split has to lie strictly inside.
    for (double depth : {0.0, 2.0, 7.0})
        EXPECT_FALSE(awaitTask(grid.splitAt(upper, depth))) << depth;
    EXPECT_TRUE(grid.undoStack().size() == 2u) << "nothing recorded";

    EXPECT_TRUE(awaitTask(grid.splitAt(lower, 3)));
    waitUntilStored(3);
    EXPECT_EQ((*document(lower))["bottom_depth"], 3.0);
    EXPECT_EQ(grid.undoStack().size(), 3u) << "one step for both saves";
    EXPECT_EQ(grid.undoStack().back().parts.size(), 2u);

    // Up: the row above shrinks first; down: the row below.
    const auto order = [&](double depth) {
        // The parts of the newest step stand in the order of their saves, so their uuids show
        // which row was written first.
        EXPECT_TRUE(awaitTask(grid.moveBoundary(lower, upper, depth)));
        QStringList saved;
        for (const drelk::GridPart& part : grid.undoStack().back().parts)
            saved << part.uuid;
        return saved;
    };
    // Moving from 2 to 1.5 saves the upper row first. With the lower row first, both would cover
    // 1.5 to 2 between the two saves.
    EXPECT_EQ(order(1.5), QStringList({upper, lower}));
    EXPECT_EQ((*document(upper))["bottom_depth"], 1.5);
    EXPECT_EQ((*document(lower))["top_depth"], 1.5);
    // From 1.5 down to 1.8 it is the lower row that gives way, so it goes first.
    EXPECT_EQ(order(1.8), QStringList({lower, upper}));

    // A move whose second save is refused leaves both as they were.
    table->lockedUuids.insert(lower);
    const size_t steps = grid.undoStack().size();
    // Moving up to 1.2 puts the upper row first, so the lock on the lower row hits the second
    // save.
    EXPECT_FALSE(awaitTask(grid.moveBoundary(lower, upper, 1.2)));
    EXPECT_EQ((*document(upper))["bottom_depth"], 1.8);
    EXPECT_EQ((*document(lower))["top_depth"], 1.8);
    EXPECT_EQ(grid.undoStack().size(), steps);
    // The refused depth must not stay behind in the row as an unsaved edit either.
    EXPECT_FALSE(grid.rows()[grid.rows().indexOf(lower)].dirty());
}

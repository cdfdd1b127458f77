// One edit down the whole road: typed into the draft, saved through the repository when
// the focus leaves the row, and back through the records stream.
#include "tests/app/grid/grid_fixture.h"

using namespace drelk_testing;

namespace {

using GridEdit = StrataGridOverDatabase;

} // namespace

TEST_F(GridEdit, TypedIntoTheDraftSavedOnLeavingTheRowAndBackThroughTheStream)
{
    // The hole has no strata yet, so the single row is the blank draft. The size is asserted
    // because the next line reads row 0.
    ASSERT_EQ(grid.rows().size(), 1);
    const QString draftKey = grid.rows()[0].key;
    grid.setField(0, "top_depth", "0");
    grid.setField(0, "bottom_depth", "1,5");
    // Typing into the draft puts a fresh, untouched draft below it. Nothing is written or
    // scheduled for sync while the focus stays on row 0.
    ASSERT_EQ(grid.rows().size(), 2);
    EXPECT_EQ(grid.rows()[0].key, draftKey) << "the typed row keeps its index";
    EXPECT_NE(grid.rows()[1].key, draftKey);
    EXPECT_FALSE(grid.rows()[1].dirty());
    EXPECT_EQ(grid.focus.row, 0);
    EXPECT_TRUE(mutationsOf(draftKey).empty());
    EXPECT_EQ(syncClock.started, 0);

    // The count is taken before the move, because the stream may answer while the save is still
    // awaited.
    const size_t seen = records.values.size();
    awaitTask(grid.moveTo(1, 0));
    const std::optional<Json> stored = document(draftKey);
    ASSERT_TRUE(stored);
    // The text "1,5" with its decimal comma is stored as the number 1.5. The material was not
    // typed: it comes from StrataTable::seed.
    EXPECT_EQ((*stored)["bottom_depth"], 1.5);
    EXPECT_EQ((*stored)["material_type"], "soil");
    EXPECT_EQ(mutationsOf(draftKey).size(), 1u);
    EXPECT_EQ(syncClock.started, 1);

    records.waitFor(seen + 1);
    ASSERT_EQ(grid.rows().size(), 2);
    const GridRow& row = grid.rows()[0];
    // The draft's key becomes the uuid of the record, so the emission finds the same row instead
    // of adding a second one.
    EXPECT_EQ(row.uuid, draftKey);
    EXPECT_FALSE(row.dirty());
    EXPECT_FALSE(row.held);
    EXPECT_EQ(row.working()["bottom_depth"], 1.5);
    EXPECT_EQ(grid.focus.row, 1) << "the focus stays on the draft the user went to";
    EXPECT_EQ(grid.rows()[grid.focus.row].key, grid.rows().back().key);
}

TEST_F(GridEdit, AnEditMadeWhileTheSaveIsPendingStaysTouched)
{
    grid.setField(0, "top_depth", "0");
    grid.setField(0, "bottom_depth", "1");
    const QString key = grid.rows()[0].key;
    size_t seen = records.values.size();
    EXPECT_TRUE(awaitTask(grid.commitRow(key)));
    records.waitFor(seen + 1);

    grid.setField(0, "bottom_depth", "2");
    seen = records.values.size();
    // A QCoro task starts running when it is called, so the save is already under way when the
    // remark is typed below.
    QCoro::Task<bool> saving = grid.commitRow(key);
    grid.setField(0, "remarks", "wet");
    EXPECT_TRUE(awaitTask(std::move(saving)));
    const GridRow& saved = grid.rows()[0];
    EXPECT_EQ(saved.stored["bottom_depth"], 2.0);
    // The save clears only what it wrote. The later remark stays touched and is missing from the
    // stored document.
    EXPECT_EQ(saved.touched, QStringList({"remarks"}));
    EXPECT_EQ(saved.working()["remarks"], "wet");
    EXPECT_EQ((*document(key))["bottom_depth"], 2.0);
    EXPECT_FALSE(document(key)->contains("remarks"));

    // This emission carries the record without the remark, and taking it in must not wipe the
    // typed text.
    records.waitFor(seen + 1);
    EXPECT_TRUE(grid.rows()[0].dirty());
    EXPECT_EQ(grid.rows()[0].working()["remarks"], "wet");
    EXPECT_TRUE(awaitTask(grid.commitRow(key)));
    EXPECT_EQ((*document(key))["remarks"], "wet");
    EXPECT_EQ(syncClock.started, 3);
}

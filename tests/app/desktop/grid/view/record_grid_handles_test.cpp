// The record grid over a hole's strata grid from the registry of open grids on a real
// database, as the workspace opens it: a typed draft row is saved, queued and marked
// until sent; a refused row is held, counted and kept in the database until Escape takes
// it back; leaving the grid commits; a locked hole's grid is read-only; a row being typed
// when another device takes the hole is finished in the grid and saved whole, the grid
// keeping the keys, and keys typed after it say the grid is read-only; a row whose change
// waits in the review is marked.
#include "app/desktop/grid/view/hint_line.h"
#include "app/desktop/message_bar_host.h"
#include "app/grid/open/grid_handles.h"
#include "core/src/api_exception.h"
#include "core/src/db/core_tables.h"
#include "tests/app/desktop/grid/view/record_grid_fixture.h"

using namespace grid_view_test;

namespace {

// A grid is taken from the registry for one document, shown in a window and typed into, and what
// it saves is read back from a separate records stream and from the tables. The registry owns the
// controller and the preferences, the window owns the view, and the view refers to both, so a
// window always goes before its grid is closed. Each call to the server fails as offline, which
// keeps saved changes in the queue. What a server would have changed, such as a claim or a refused
// change, is written straight into the tables with SQL. `open` can be called again within a test
// once the window is reset and the grid closed.
class RecordGridOverHandlesTest : public drelk_testing::GridDatabaseTest {
protected:
    drelk::ReferenceStore reference;
    kit::MemoryDeviceStore device;
    std::unique_ptr<drelk::GridHandles> handles;
    std::unique_ptr<grid_test::Host> host;
    // Belongs to the registry and is fetched anew by each `open`; it must not be used after the
    // grid is closed.
    drelk::GridHandle* handle = nullptr;
    // A child of the window's page, destroyed together with `host`.
    drelk::RecordGrid* view = nullptr;
    drelk_testing::Emissions<Json> records;
    kit::Subscription watching;
    // The id names the grid in the registry and in the key its held rows are stored under. The
    // JSON document is stored beside the held rows.
    const drelk::GridDocument strata{.id = QStringLiteral("h1/table/strata"),
                                     .document = {{"kind", "table"}, {"location_uuid", "h1"}, {"record_type", "strata"}},
                                     .locationUuid = QStringLiteral("h1"),
                                     .recordType = QStringLiteral("strata")};

    void SetUp() override
    {
        GridDatabaseTest::SetUp();
        reference.loadBundledSchema();
        // The final depth is the limit the refused row runs into: a base at 9 lies below 6.
        awaitTask(repo.updateLocation("h1", {{"final_depth", 6}}));
        auto offline = [](QString, kit::ApiRequest) -> QCoro::Task<Json> {
            throw kit::OfflineException(QStringLiteral("offline"));
            // Not reached, but it makes the lambda a coroutine. The exception then comes out where
            // the task is awaited and not at the call itself.
            co_return Json();
        };
        handles = std::make_unique<drelk::GridHandles>(
            drelk::GridHandlesServices{repo, engine, reference, db, offline}, device);
        watching = repo.watchAllRecords("h1", records.sink());
        // Waits for the first emission, as `strataStored` reads the last one and needs at least
        // one to be there.
        records.waitFor(1);
    }
    // The window goes first because its view refers to a controller the registry owns. The
    // registry follows while the database is still open, and the base class closes up last.
    void TearDown() override
    {
        host.reset();
        handles.reset();
        grid_test::settle();
        GridDatabaseTest::TearDown();
    }

    // The grid of the hole's strata showing top, base and description, in a window.
    void open(std::optional<QString> lock = std::nullopt, kit::Brightness brightness = kit::Brightness::light)
    {
        handle = &handles->of(strata);
        // The handle has to finish loading before its columns are set and the view is built over
        // it.
        awaitTask(handle->ready());
        grid_test::settle();
        QStringList keys;
        for (const drelk::FieldSpec& field : reference.reference()->schema->type(QStringLiteral("strata"))->fields)
            keys << field.key;
        // Needs the full key list beside the chosen keys, so that it knows which columns to hide.
        handle->prefs().showOnly({"top_depth", "bottom_depth", "description"}, keys);
        host = std::make_unique<grid_test::Host>(brightness, QSize(900, 420));
        view = new drelk::RecordGrid({.controller = handle->controller(),
                                      .prefs = handle->prefs(),
                                      .store = device,
                                      .title = QStringLiteral("BH1 · Strata"),
                                      .lockText = std::move(lock)},
                                     host->page);
        // The view is 370 high in a window of 420, which leaves a strip below it for a widget
        // outside the grid.
        view->setGeometry(0, 0, 900, 370);
        view->show();
        // A widget gets the keyboard focus only in an active window. Without this the table would
        // not have it, and the keys would have no widget to go to.
        host->window.activateWindow();
        grid_test::settle();
        view->table()->setFocus();
        grid_test::settle();
    }
    drelk::GridController& grid() const { return handle->controller(); }
    static void press(Qt::Key key)
    {
        QTest::keyClick(QApplication::focusWidget(), key);
        grid_test::settle();
    }
    // The focused widget is looked up again for each character, because the first one opens a cell
    // editor that takes the focus. Only Latin-1 characters can be typed this way.
    static void type(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            grid_test::settle();
        }
    }
    // The strata of the latest emission, without waiting; after a change, wrap it in `waitUntil`.
    Json strataStored() const { return records.values.back().value("strata", Json::array()); }
    // For this grid the key is "held_rows:h1/table/strata". Gives no value when the key is absent,
    // which is how the tests see that nothing is held.
    std::optional<QString> heldInDatabase() { return awaitTask(kit::readMeta(db, "held_rows:" + strata.id)); }
};

} // namespace

TEST_F(RecordGridOverHandlesTest, TypedRowsAreSavedQueuedAndMarkedUntilSent)
{
    open();
    ASSERT_EQ(QApplication::focusWidget(), view->table());
    type("1.2");
    press(Qt::Key_Tab);
    // The first cell has been left but the row has not, so it is changed and not yet saved.
    EXPECT_EQ(drelk::rowHeaderLook(grid(), 0).marker, drelk::RowMarker::touched) << "the header shows the pencil";
    type("3.45");
    press(Qt::Key_Tab);
    type("Sandy CLAY");
    press(Qt::Key_Return);
    // Enter in the last column leaves the row and starts the save, which finishes later in the
    // database.
    ASSERT_TRUE(grid_test::waitUntil([&] { return strataStored().size() == 1; }));
    const Json saved = strataStored()[0];
    EXPECT_EQ(saved["top_depth"], 1.2);
    EXPECT_EQ(saved["bottom_depth"], 3.45);
    EXPECT_EQ(saved["description"], "Sandy CLAY");
    const QString uuid = kit::textOr(saved, "uuid");
    // Three cells were typed, yet there is one queued change: the row is saved as a whole and not
    // cell by cell.
    ASSERT_EQ(mutationsOf(uuid).size(), 1u);
    EXPECT_EQ(mutationsOf(uuid)[0].operation, "create");
    const drelk::RowHeaderLook look = drelk::rowHeaderLook(grid(), 0);
    EXPECT_EQ(look.marker, drelk::RowMarker::unsent);
    EXPECT_EQ(look.toolTip, "Saved here; not yet on the server");
    // The new draft row below the saved one is not counted.
    EXPECT_EQ(view->headerTexts().at(1), "1 row");

    // A second row half typed is saved when the focus leaves the grid.
    QLineEdit outside(host->page);
    // Placed in the strip below the view. As a local it is destroyed at the end of the test,
    // before the window is, so the page does not delete it a second time.
    outside.setGeometry(0, 380, 100, 30);
    outside.show();
    // The saved stratum is row 0, so row 1 is the new draft row.
    awaitTask(grid().moveTo(1, 0));
    type("3.45");
    press(Qt::Key_Tab);
    type("5");
    ASSERT_TRUE(view->editor());
    QTest::mouseClick(&outside, Qt::LeftButton);
    // The simulated click is followed by an explicit change of focus, so the test does not depend
    // on the click alone to move it.
    outside.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(grid_test::waitUntil([&] { return strataStored().size() == 2; })) << strataStored().dump();
    // The 5 was still in the open editor when the focus left, so leaving has to take over the
    // editor's text before the row is saved.
    EXPECT_EQ(strataStored()[1]["bottom_depth"], 5);
    EXPECT_FALSE(heldInDatabase()) << "nothing held";
}

TEST_F(RecordGridOverHandlesTest, RefusedRowIsHeldInTheDatabaseUntilEscapeTakesItBack)
{
    open();
    type("2");
    press(Qt::Key_Tab);
    type("9");
    press(Qt::Key_Down); // deeper than the hole's 6 m: held
    ASSERT_EQ(grid().heldRows().size(), 1u);
    const drelk::RowHeaderLook held = drelk::rowHeaderLook(grid(), 0);
    EXPECT_EQ(held.marker, drelk::RowMarker::held);
    EXPECT_TRUE(held.toolTip.startsWith("Not saved: ")) << held.toolTip.toStdString();
    EXPECT_TRUE(view->headerTexts().contains("1 row not saved"));
    EXPECT_TRUE(strataStored().empty()) << "nothing written";
    // The held row is written to the database after the grid already shows it as held.
    ASSERT_TRUE(grid_test::waitUntil([&] { return heldInDatabase().has_value(); }));
    const Json kept = kit::parseJson(heldInDatabase()->toStdString());
    EXPECT_EQ(kept["document"], strata.document);
    ASSERT_EQ(kept["rows"].size(), 1u);
    // The refused value is kept as typed, so that the row can be finished later.
    EXPECT_EQ(kept["rows"][0]["working"]["bottom_depth"], 9);

    // Escape acts on the row with the focus, and Down was pressed in the held row to leave it, so
    // the focus is put back there first.
    awaitTask(grid().moveTo(0, 1));
    press(Qt::Key_Escape);
    EXPECT_TRUE(grid().heldRows().empty());
    EXPECT_FALSE(view->headerTexts().contains("1 row not saved"));
    EXPECT_TRUE(grid_test::waitUntil([&] { return !heldInDatabase(); })) << "the key goes with the last held row";
}

TEST_F(RecordGridOverHandlesTest, LockedHoleGivesAReadOnlyGrid)
{
    // Stored before the hole is locked, so the read-only grid has a row to show.
    awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 1.4}, {"description", "Made ground"}}, "h1", "strata"));
    awaitTask(repo.updateLocation("h1", {{"is_locked", true}}));
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        open(QStringLiteral("locked in the office"), brightness);
        EXPECT_FALSE(grid().editable());
        EXPECT_TRUE(view->headerTexts().contains("Read-only · locked in the office"));
        EXPECT_TRUE(view->newRowButton()->isHidden());
        // An editable grid would have two rows here, the stored one and the draft.
        EXPECT_EQ(grid().rows().size(), 1) << "the stored row, no draft row";
        // Typing a character and pressing F2 are the two ways the tests open an editor, and
        // neither may do so here.
        type("5");
        press(Qt::Key_F2);
        EXPECT_FALSE(grid().editing);
        grid_test::screenshot(host->window, "desktop_grid",
                              brightness == kit::Brightness::dark ? "grid_locked_hole_dark" : "grid_locked_hole_light");
        // The view goes before the grid it shows. Closing the grid makes the next `open` build a
        // new one, so the second theme does not start from the state of the first.
        host.reset();
        handles->close(strata.id);
        grid_test::settle();
    }
    EXPECT_EQ(strataStored().size(), 1u);
    EXPECT_EQ(strataStored()[0]["description"], "Made ground");
}

TEST_F(RecordGridOverHandlesTest, ARowBeingTypedWhenTheHoleIsTakenElsewhereIsFinishedAndSavedWhole)
{
    // The hole needs a server id, because the claim inserted further down names it by that number,
    // 7, and not by its uuid.
    exec("UPDATE locations SET server_id = 7 WHERE uuid = 'h1'");
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        open(std::nullopt, brightness);
        auto* bars = new drelk::MessageBarHost(&host->window);
        // The last row is the draft row, which is row 0 as long as nothing is stored.
        awaitTask(grid().moveTo(grid().rows().size() - 1, 0));
        type("1.2");
        press(Qt::Key_Tab);
        type("3.4");
        press(Qt::Key_Tab);
        type("Firm CL");
        ASSERT_TRUE(view->editor()) << "the description is being typed";

        exec("INSERT INTO claims (uuid, location_id, device_uuid, device_name) VALUES ('held-h1', 7, 'other', "
             "'Field tablet')");
        // The claim reaches the grid through the database. The grid stops being editable while the
        // editor is still open, and that is the state the next checks look at.
        ASSERT_TRUE(grid_test::waitUntil([&] { return !grid().editable(); }));
        grid_test::settle();
        ASSERT_TRUE(view->editor()) << "the cell being typed in stays open";
        EXPECT_TRUE(view->editor()->hasInputFocus()) << "the keys stay with the grid";
        EXPECT_EQ(view->hintLine()->hint().text,
                  "BH1 is held by Field tablet \u00B7 finish this row: it waits in the sync review");
        grid_test::screenshot(host->window, "desktop_grid",
                              brightness == kit::Brightness::dark ? "grid_held_elsewhere_typing_dark"
                                                                  : "grid_held_elsewhere_typing_light");
        // The rest of the typing goes on in the row; Enter leaves it, which saves it whole.
        type("AY");
        // "Firm CL" from before the claim and "AY" from after it have to arrive as one text, in a
        // row saved together with both depths.
        press(Qt::Key_Return);
        ASSERT_TRUE(grid_test::waitUntil([&] { return strataStored().size() == 1; }));
        EXPECT_EQ(strataStored()[0]["description"], "Firm CLAY");
        EXPECT_EQ(strataStored()[0]["top_depth"], 1.2);
        EXPECT_EQ(strataStored()[0]["bottom_depth"], 3.4);
        // The grid counts as finishing until the row has been left; only then does the hint change
        // to plain read-only.
        EXPECT_TRUE(grid_test::waitUntil([&] { return !grid().finishing(); })) << "the row is left";
        EXPECT_TRUE(grid().heldRows().empty());
        grid_test::settle();
        EXPECT_EQ(view->hintLine()->hint().text, "BH1 is held by Field tablet \u00B7 read-only");
        EXPECT_EQ(QApplication::focusWidget(), view->table());
        EXPECT_TRUE(bars->shownText().isEmpty()) << "nothing said while the row was being finished";
        // The first key after the row is done. No message was shown before it, so the one checked
        // below is caused by this key.
        type("x");
        EXPECT_FALSE(view->editor()) << "nothing more is typed into a read-only grid";
        EXPECT_EQ(bars->shownText(), "This table is read-only: BH1 is held by Field tablet. What is typed here is not "
                                     "kept.")
            << "and the grid says so";
        EXPECT_EQ(QApplication::focusWidget(), view->table());
        grid_test::screenshot(host->window, "desktop_grid",
                              brightness == kit::Brightness::dark ? "grid_held_elsewhere_dark"
                                                                  : "grid_held_elsewhere_light");

        // The second theme needs the same start: no claim, an editable grid and no stratum. A
        // stratum left over would make the wait for exactly one fail.
        exec("DELETE FROM claims");
        ASSERT_TRUE(grid_test::waitUntil([&] { return grid().editable(); }));
        awaitTask(repo.deleteRecord(kit::textOr(strataStored()[0], "uuid")));
        ASSERT_TRUE(grid_test::waitUntil([&] { return strataStored().empty(); }));
        host.reset();
        handles->close(strata.id);
        grid_test::settle();
    }
}

// A record whose change the server did not take is marked on its row as waiting in the
// review, not shown as if it were on the server.
TEST_F(RecordGridOverHandlesTest, ARowWhoseChangeWaitsInTheReviewIsMarked)
{
    const QString uuid =
        awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", 1.4}, {"description", "Made ground"}}, "h1", "strata"));
    // Puts the queued changes into the state of a refusal without a server. There is no condition,
    // so the whole table is changed; it is done before the grid opens.
    exec("UPDATE mutations SET status = 'rejected_locked', result = '{}'");
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        open(std::nullopt, brightness);
        // The mark depends on the state of the queue in the database and can appear after the row
        // itself, so it is waited for.
        ASSERT_TRUE(grid_test::waitUntil([&] { return drelk::rowHeaderLook(grid(), 0).marker == drelk::RowMarker::review; }));
        EXPECT_EQ(drelk::rowHeaderLook(grid(), 0).toolTip, "Not on the server: this change waits in the sync review");
        grid_test::screenshot(host->window, "desktop_grid",
                              brightness == kit::Brightness::dark ? "grid_row_in_review_dark" : "grid_row_in_review_light");
        host.reset();
        handles->close(strata.id);
        grid_test::settle();
    }
    // Settled: the mark goes.
    exec("UPDATE mutations SET status = 'pending', result = NULL");
    // The grid was closed at the end of the loop, so this one is built anew. With the change
    // pending again, the same row has to show as unsent.
    open();
    ASSERT_TRUE(grid_test::waitUntil([&] { return drelk::rowHeaderLook(grid(), 0).marker == drelk::RowMarker::unsent; }));
    EXPECT_FALSE(uuid.isEmpty());
}

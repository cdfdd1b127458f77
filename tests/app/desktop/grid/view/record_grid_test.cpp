// The record grid over a hole's strata on a real database: typing a new stratum through
// the draft row saves it, a refused row is held and counted, Escape takes it back,
// leaving the grid commits; the header bar, the frozen columns and the empty table.
#include "app/desktop/grid/view/grid_cells.h"

#include <QHelpEvent>
#include <QPainter>
#include "tests/app/desktop/grid/view/record_grid_fixture.h"

using namespace grid_view_test;

namespace {

// A screenshot of the window with the tooltip shown at a viewport point over it.
void screenshotWithToolTip(QWidget& window, QWidget* viewport, QPoint at, const QString& name)
{
    // The event lives on the stack because sendEvent delivers it before returning. The settling
    // after it gives the tip time to appear.
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    grid_test::settle();
    // Grabbing the window draws only its own widgets. The tip is a top-level window of its own, so
    // it has to be found and painted into the image separately.
    QImage image = window.grab().toImage();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible()) {
            QPainter painter(&image);
            // The tip's corner goes through global coordinates into the window's, so it lands in
            // the picture where it stood on the screen.
            painter.drawPixmap(window.mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
        }
    const QString dir = QStringLiteral(DRELK_ARTEFACTS "/desktop_grid/");
    // Saving an image does not create folders, so the path is made first.
    QDir().mkpath(dir);
    image.save(dir + name + QStringLiteral(".png"));
}

// The five columns most tests show. With them the header bar counts 30 more as hidden, so adding
// or dropping a key here changes that text too.
const QStringList strataColumns{"top_depth", "bottom_depth", "description", "graphic_pattern", "display_colour"};

} // namespace

// Follows one stratum from the first key to the queue. Tab moves between cells of the draft row,
// Return ends the row, and the row header is read before and after the save because its marker
// goes from touched to unsent.
TEST_F(RecordGridTest, TypedDraftRowIsSavedQueuedAndMarkedUntilSent)
{
    open(strataColumns);
    // The draft row is already on the grid here but is not counted, hence "0 rows". After the save
    // the same label says "1 row".
    EXPECT_EQ(view->headerTexts(), (QStringList{"BH1 · Strata", "0 rows", "Show 30 hidden columns", "New row"}));
    ASSERT_EQ(focused(), view->table());
    type("1.2");
    press(Qt::Key_Tab);
    // Only the top depth has been typed, so the row is still a draft at index 0. Its marker and
    // its number, index plus one, show before anything is saved.
    EXPECT_EQ(drelk::rowHeaderLook(*grid, 0).marker, drelk::RowMarker::touched);
    EXPECT_EQ(drelk::rowHeaderLook(*grid, 0).number, 1) << "a touched draft shows its number";
    type("3.45");
    press(Qt::Key_Tab);
    type("Sandy CLAY");
    press(Qt::Key_Return);
    grid_test::settle();
    const Json strata = strataShown(1);
    ASSERT_EQ(strata.size(), 1u);
    EXPECT_EQ(strata[0]["top_depth"], 1.2);
    EXPECT_EQ(strata[0]["bottom_depth"], 3.45);
    EXPECT_EQ(strata[0]["description"], "Sandy CLAY");
    const QString uuid = kit::textOr(strata[0], "uuid");
    // The uuid of the stored stratum finds its entry in the queue. The size is asserted because
    // the next line reads element 0.
    ASSERT_EQ(mutationsOf(uuid).size(), 1u) << "its create is queued";
    EXPECT_EQ(mutationsOf(uuid)[0].operation, "create");
    const drelk::RowHeaderLook saved = drelk::rowHeaderLook(*grid, 0);
    EXPECT_EQ(saved.marker, drelk::RowMarker::unsent);
    EXPECT_EQ(saved.toolTip, "Saved here; not yet on the server");
    // The saved stratum now has row 0 and a fresh draft row 1. Return keeps the column, so the
    // next description can be typed straight away.
    EXPECT_EQ(focus(), (drelk::CellPosition{1, column("description")})) << "Enter moved down to the draft row";
    EXPECT_EQ(view->headerTexts().at(1), "1 row");
    // The x of 10 lies in the row header, left of the first cell, and the y is borrowed from a
    // cell of row 0. This checks that the table finds the same text by position as the row header
    // look gives.
    EXPECT_EQ(view->table()->toolTipAt(QPoint(10, cellCentre(0, 0).y())), "Saved here; not yet on the server");
}

TEST_F(RecordGridTest, RefusedRowIsHeldCountedAndTakenBackByEscape)
{
    open(strataColumns);
    addStratum({{"top_depth", 0}, {"bottom_depth", 1}, {"description", "Topsoil"}, {"graphic_pattern", "topsoil"},
        {"display_colour", "#00FF00"}});
    // Row 0 is the stored Topsoil from 0 to 1 m, so row 1 is the draft. Typing 2 and 9 there makes
    // a stratum from 2 to 9 m, which only the depth of the hole forbids.
    awaitTask(grid->moveTo(1, 0));
    type("2");
    press(Qt::Key_Tab);
    type("9");
    press(Qt::Key_Down); // leaves the row: deeper than the hole, so held
    grid_test::settle();

    ASSERT_EQ(grid->heldRows().size(), 1u);
    const drelk::RowHeaderLook held = drelk::rowHeaderLook(*grid, 1);
    EXPECT_EQ(held.marker, drelk::RowMarker::held);
    EXPECT_TRUE(held.toolTip.startsWith("Not saved: ")) << held.toolTip.toStdString();
    // The reason is shown behind one prefix. A second "Not saved: " would mean that both the
    // rule's text and the row header had added it.
    EXPECT_EQ(held.toolTip.count("Not saved: "), 1);
    EXPECT_TRUE(view->headerTexts().contains("1 row not saved"));
    EXPECT_EQ(view->heldLabel()->toolTip(), "Rows that break a rule stay here, on this computer, until they are "
                                            "fixed. Esc on a row takes back what was typed.");
    // The last values read from the database still hold just the Topsoil stratum, so the held row
    // exists in the grid alone.
    EXPECT_EQ(records.values.back().value("strata", Json::array()).size(), 1u) << "nothing written";
    grid_test::screenshot(host->window, "desktop_grid", "grid_held_row");
    screenshotWithToolTip(host->window, view->table()->viewport(), QPoint(20, cellCentre(1, 0).y()),
        "grid_held_row_tooltip");

    // Pressing Down took the focus off the held row. Escape takes back the row it is pressed on,
    // so the focus goes there first.
    awaitTask(grid->moveTo(1, 1));
    press(Qt::Key_Escape);
    EXPECT_TRUE(grid->heldRows().empty());
    EXPECT_FALSE(view->headerTexts().contains("1 row not saved"));
    // The two rows are the stored stratum and the empty draft.
    EXPECT_EQ(grid->rows().size(), 2) << "the never-saved row went; the draft stays";
}

TEST_F(RecordGridTest, FocusLeavingTheGridCommitsWhatWasTyped)
{
    open(strataColumns);
    // A child of the page, but local to the test: it is destroyed before the page and takes itself
    // off the parent's list, so it is not deleted twice.
    QLineEdit outside(host->page);
    outside.setGeometry(0, 380, 100, 30);
    outside.show();
    // The grid ends at y 370 and the line edit starts at 380, so the click lands on the line edit
    // and not on the table.
    view->setGeometry(0, 0, 900, 370);
    grid_test::settle();
    view->table()->setFocus();
    type("0");
    press(Qt::Key_Tab);
    type("1.5");
    // The 1.5 is still in an open editor, with no Tab or Return after it. Without this check the
    // test could pass on a value that a key had already committed.
    ASSERT_TRUE(view->editor());
    QTest::mouseClick(&outside, Qt::LeftButton);
    // The focus is also set outright, so that the grid loses it even if the simulated click does
    // not move it.
    outside.setFocus(Qt::MouseFocusReason);
    const Json strata = strataShown(1);
    ASSERT_EQ(strata.size(), 1u);
    EXPECT_EQ(strata[0]["bottom_depth"], 1.5);
}

TEST_F(RecordGridTest, ReadOnlyGridSaysWhyAndTakesNoTyping)
{
    editable = false;
    open(strataColumns, QStringLiteral("locked in the office"));
    addStratum({{"top_depth", 0}, {"bottom_depth", 1.4}, {"description", "Made ground"}});
    EXPECT_TRUE(view->headerTexts().contains("Read-only · locked in the office"));
    EXPECT_TRUE(view->newRowButton()->isHidden());
    // A typed character and F2 are the two ways tried to begin an edit. Neither may open an editor
    // or call back with a change.
    type("5");
    press(Qt::Key_F2);
    EXPECT_FALSE(grid->editing);
    EXPECT_EQ(editedCalls, 0);
    // A grid that can be edited has one row more than its strata. Here the counts are equal.
    EXPECT_EQ(grid->rows().size(), 1) << "no draft row";
    grid_test::screenshot(host->window, "desktop_grid", "grid_read_only");
}

TEST_F(RecordGridTest, EmptyTableSaysWhetherTheLayoutIsMissingOrEveryColumnHidden)
{
    open(strataColumns);
    EXPECT_EQ(view->emptyText(), QString());
    // An empty list of columns to show hides every key. The table then gives way to the text and
    // the button that brings the columns back.
    prefs->showOnly({}, allKeys());
    grid_test::settle();
    EXPECT_EQ(view->emptyText(), drelk::RecordGrid::allHiddenText);
    EXPECT_TRUE(view->showHiddenButton()->isVisible());
    EXPECT_FALSE(view->table()->isVisible());
    QTest::mouseClick(view->showHiddenButton(), Qt::LeftButton);
    grid_test::settle();
    EXPECT_EQ(view->emptyText(), QString());
    EXPECT_TRUE(view->table()->isVisible());
}

TEST_F(RecordGridTest, FrozenColumnsStayWhileTheRestScrollsSideways)
{
    QStringList shown = allKeys();
    // All columns in a window 700 wide are more than fit, which the sideways scrolling below
    // depends on.
    open(shown, std::nullopt, kit::Brightness::light, QSize(700, 360));
    addStratum({{"top_depth", 0}, {"bottom_depth", 1.2}, {"description", "Firm brown sandy CLAY"},
        {"graphic_pattern", "sandy_clay"}, {"display_colour", "#8B5A2B"}});
    const drelk::GridGeometry before = view->table()->geometry();
    EXPECT_EQ(before.frozen, 2);
    // Inside the frozen columns no sideways scroll happens.
    press(Qt::Key_Right);
    press(Qt::Key_Left);
    EXPECT_EQ(view->table()->geometry().scrollX, 0);
    press(Qt::Key_End);
    const drelk::GridGeometry scrolled = view->table()->geometry();
    EXPECT_GT(scrolled.scrollX, 0);
    EXPECT_EQ(scrolled.cellRect(0, 0).left(), drelk::GridGeometry::rowHeaderWidth) << "frozen stays";
    const QRect last = scrolled.cellRect(0, grid->columns().size() - 1);
    // End puts the focus on the last column, and the grid scrolls until that cell's right edge is
    // inside the viewport.
    EXPECT_LE(last.right(), scrolled.viewport.width()) << "the focus column is revealed";
    press(Qt::Key_Home);
    // Column 0 is frozen and visible at any scroll, so Home has nothing to reveal and leaves the
    // scroll as it was.
    EXPECT_EQ(view->table()->geometry().scrollX, scrolled.scrollX) << "a frozen focus column scrolls nothing";
    // The first Right goes to column 1, still frozen. The second goes to column 2, which lies
    // hidden to the left of the scrolled part, so the grid scrolls back to 0 to show it.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(view->table()->geometry().scrollX, 0) << "the first scrolling column is revealed";
    awaitTask(grid->moveTo(0, 10));
    grid_test::settle();
    grid_test::screenshot(host->window, "desktop_grid", "grid_frozen_scrolled");
    // The rectangle the pickers open at, in window coordinates.
    const QRect cell = view->cellRect(0, 0);
    EXPECT_EQ(cell.size(), QSize(72, 26));
    // The 46 is the width of the row header, where frozen column 0 begins at any sideways scroll,
    // and 38 is the height above the first row.
    EXPECT_EQ(cell.topLeft(), view->table()->viewport()->mapTo(&host->window, QPoint(46, 38)));
    // An index one past the last column names no column, and the rectangle then has a width of
    // 100.
    EXPECT_EQ(view->cellRect(0, grid->columns().size()).width(), 100);
}

TEST_F(RecordGridTest, ScreenshotsOfTheMainStatesInBothThemes)
{
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const QString suffix = brightness == kit::Brightness::dark ? "_dark" : "_light";
        open(strataColumns, std::nullopt, brightness);
        // The strata stay in the database when the window goes, so the dark pass shows the same
        // two rows. Adding them again would give four.
        if (brightness == kit::Brightness::light) {
            addStratum({{"top_depth", 0}, {"bottom_depth", 0.4}, {"description", "Topsoil"},
                {"graphic_pattern", "topsoil"}, {"display_colour", "#5C4033"}});
            addStratum({{"top_depth", 0.4}, {"bottom_depth", 2.1}, {"description", "Firm brown sandy CLAY"},
                {"graphic_pattern", "sandy_clay"}, {"display_colour", "#00FF00"}});
        }
        awaitTask(grid->moveTo(1, 1));
        // The anchor is set between a plain move and one that extends, so the selection runs from
        // cell 0,0 to 1,1: two rows by two columns.
        grid->anchor = {0, 0};
        awaitTask(grid->moveTo(1, 1, true));
        grid_test::settle();
        grid_test::screenshot(host->window, "desktop_grid", "grid_selection" + suffix);
        // The light window is gone and settled before the next pass opens the dark one.
        host.reset();
        grid_test::settle();
    }
}

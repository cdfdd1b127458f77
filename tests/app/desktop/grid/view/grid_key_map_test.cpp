// The grid's keyboard map as a table of cases over stored strata: each case starts with
// the focus on the third row's description and no edit open, sends one key to the table
// and checks whether it was handled and what it did.
#include "app/desktop/grid/legend_picker.h"
#include "app/desktop/grid/view/hint_line.h"
#include "tests/app/desktop/grid/view/record_grid_fixture.h"

#include <QClipboard>
#include <QLabel>
#include <QShortcut>
#include <map>

using namespace grid_view_test;

namespace {

// One row of the keyboard table. The handled field is what send must return; prepare may be left
// empty, while check is called without a test and must be set.
struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool handled;
    std::function<void()> prepare;
    std::function<void()> check;
};

} // namespace

class GridKeyMapTest : public RecordGridTest {
protected:
    // Sends the key to the table as the keyboard would; true when it was taken.
    bool send(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {})
    {
        // Sent directly instead of through QTest, so that the accepted flag can be read
        // afterwards. Qt passes an ignored key press on to the parent widgets, so true means that
        // the table or a widget above it took the key.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(view->table(), &event);
        const bool handled = event.isAccepted();
        // Gives work started by the key time to finish before the caller looks at the result.
        grid_test::wait(150);
        return handled;
    }
    void openWithRows(int count, int viewportHeight = 400)
    {
        // The window's height is the sum of the header bar, the hint line and the wanted viewport,
        // so the table's viewport gets exactly the height asked for.
        open({"top_depth", "bottom_depth", "description", "graphic_pattern"}, std::nullopt, kit::Brightness::light,
            QSize(900, drelk::GridGeometry::headerBarHeight + drelk::HintLine::height + viewportHeight));
        // The strata join without gaps: row 2 runs from 1.0 to 1.5 and is called "layer 3".
        for (int i = 0; i < count; ++i)
            addStratum({{"top_depth", i * 0.5}, {"bottom_depth", i * 0.5 + 0.5},
                {"description", QStringLiteral("layer %1").arg(i + 1).toStdString()}});
    }
    QString description(int row) const { return grid->text(row, column("description")); }
};

TEST_F(GridKeyMapTest, KeysOfBothTablesWithTheirEdgeCases)
{
    openWithRows(16);
    // Sixteen stored rows and the draft row, so 17; an insert is expected to give 18.
    const int rows = grid->rows().size();
    // The Page Down case relies on this height, at which a page is 13 rows.
    ASSERT_EQ(view->table()->viewport()->height(), 400);
    const int desc = column("description");
    // The inner function copies the count, because it runs long after this call has returned, but
    // it reads the grid's rows only when the case is checked.
    const auto rowsAre = [this](int count) { return [this, count] { EXPECT_EQ(grid->rows().size(), count); }; };
    // The neighbours in the table differ by one modifier, to show that a key is taken only in its
    // exact form: Ctrl with = is left alone and adding Shift inserts a row. The focus starts on
    // row 2, hence "layer 3" in the texts. The pasted text has two lines and reaches row 3 as
    // well.
    const std::vector<KeyCase> cases{
        {"Ctrl+= alone", Qt::Key_Equal, Qt::ControlModifier, "=", false, {}, rowsAre(rows)},
        {"Ctrl+Shift+=", Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, "+", true, {}, rowsAre(rows + 1)},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, "+", true, {}, rowsAre(rows + 1)},
        {"keypad Ctrl++", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "+", true, {}, rowsAre(rows + 1)},
        {"Ctrl+U alone", Qt::Key_U, Qt::ControlModifier, "", false, {},
            [&] { EXPECT_EQ(description(2), "layer 3"); }},
        {"Ctrl+Shift+U", Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier, "", true, {},
            [&] { EXPECT_EQ(description(2), "LAYER 3"); }},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "", true, {},
            [&] { EXPECT_EQ(QGuiApplication::clipboard()->text(), "layer 3"); }},
        {"Ctrl+Shift+C", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "", true, {},
            [&] { EXPECT_EQ(QGuiApplication::clipboard()->text(), "Description\nlayer 3"); }},
        {"Page Down at 400 high", Qt::Key_PageDown, Qt::NoModifier, "", true, {},
            [&] { EXPECT_EQ(focus().row, 2 + 13); }},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, "", true, {},
            [&] {
                EXPECT_EQ(focus(), (drelk::CellPosition{1, desc}));
                EXPECT_EQ(grid->anchor, focus()) << "not extended";
            }},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, "", true, {},
            [&] {
                EXPECT_EQ(focus(), (drelk::CellPosition{3, desc}));
                EXPECT_EQ(grid->anchor, (drelk::CellPosition{2, desc})) << "extended";
            }},
        {"Alt+a", Qt::Key_A, Qt::AltModifier, "a", false, {}, [&] { EXPECT_FALSE(grid->editing); }},
        {"typing a", Qt::Key_A, Qt::NoModifier, "a", true, {}, [&] { EXPECT_EQ(grid->editing, "a"); }},
        {"F2", Qt::Key_F2, Qt::NoModifier, "", true, {}, [&] { EXPECT_EQ(grid->editing, "layer 3"); }},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier, "", false, {},
            [&] { EXPECT_EQ(focus(), (drelk::CellPosition{2, desc})); }},
        {"Ctrl+Enter with a pending paste", Qt::Key_Return, Qt::ControlModifier, "", true,
            [&] { ASSERT_TRUE(grid->paste("pasted one\npasted two")); },
            [&] {
                EXPECT_FALSE(grid->pendingPaste);
                EXPECT_EQ(description(2), "pasted one");
            }},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, "", true, {},
            [&] { EXPECT_EQ(focus(), (drelk::CellPosition{0, 0})); }},
        {"Ctrl+Z after an edit", Qt::Key_Z, Qt::ControlModifier, "", true,
            [&] { grid->setCell(2, desc, QStringLiteral("changed")); },
            [&] { EXPECT_EQ(description(2), "layer 3"); }},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        grid->cancelPaste();
        grid->cancelEdit();
        // Every case starts from the same cell, wherever the one before left the focus.
        awaitTask(grid->moveTo(2, desc));
        grid_test::settle();
        view->table()->setFocus();
        // Calling an empty std::function would throw.
        if (c.prepare)
            c.prepare();
        // An EXPECT, so that a wrong result still lets the rows be put back for the next case.
        EXPECT_EQ(send(c.key, c.modifiers, c.text), c.handled);
        c.check();
        // Back to sixteen stored rows, as they were: rows never saved go without a commit.
        grid->cancelEdit();
        grid->cancelPaste();
        grid->revertRow();
        // Starts above the draft row and goes upwards, so that removing a row does not shift those
        // still to be visited.
        for (int i = grid->rows().size() - 2; i >= 0; --i)
            if (!grid->rows()[i].uuid) {
                // Reverting acts on the focused row, so focus and anchor are set on the unsaved
                // row first.
                grid->focus = grid->anchor = {i, 0};
                grid->revertRow();
            }
        // These are the rows whose text the cases change: row 2 by upper case and row 3 by the
        // second line of the paste. A text that is already right is not written again.
        for (int row : {2, 3}) {
            const QString wanted = QStringLiteral("layer %1").arg(row + 1);
            if (description(row) != wanted)
                grid->setCell(row, desc, wanted);
        }
        awaitTask(grid->commitAll());
        grid_test::wait(100);
        // An ASSERT, because the cases compare with this count and would all fail after a leftover
        // row.
        ASSERT_EQ(grid->rows().size(), rows);
    }
}

TEST_F(GridKeyMapTest, PageIsOneRowInALowViewport)
{
    openWithRows(4, 100);
    // Starts at the top, so the row reached is the page size itself.
    awaitTask(grid->moveTo(0, 0));
    EXPECT_TRUE(send(Qt::Key_PageDown, Qt::NoModifier));
    EXPECT_EQ(focus().row, 1);
}

TEST_F(GridKeyMapTest, LockedGridTakesTheInsertAndDeleteKeysWithoutChangingAnything)
{
    openWithRows(2);
    editable = false;
    // The changed flag takes effect in the grid through the refresh.
    grid->refresh();
    grid_test::settle();
    // Counted after the refresh, so that only a change made by the keys would show.
    const int rows = grid->rows().size();
    // The keys count as handled although nothing happens, so they do not travel on to the widgets
    // above the table.
    EXPECT_TRUE(send(Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, "+"));
    EXPECT_TRUE(send(Qt::Key_Plus, Qt::ControlModifier, "+"));
    EXPECT_TRUE(send(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_EQ(grid->rows().size(), rows);
    EXPECT_EQ(description(0), "layer 1");
    EXPECT_EQ(editedCalls, 0);
}

TEST_F(GridKeyMapTest, SelectAllAndDeleteAsksForTheStoredRowsOnly)
{
    openWithRows(10);
    // Everything is selected, the draft row included, yet the question must name only the 10
    // stored rows.
    EXPECT_TRUE(send(Qt::Key_A, Qt::ControlModifier, "a"));
    EXPECT_TRUE(send(Qt::Key_Minus, Qt::ControlModifier, "-"));
    QStringList labels;
    // The question is found by its visible texts, so the test does not depend on the dialog's
    // type. Hidden labels elsewhere in the window are left out.
    for (QLabel* label : host->window.findChildren<QLabel*>())
        if (label->isVisible())
            labels << label->text();
    EXPECT_TRUE(labels.contains("Delete 10 rows?")) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("They are removed with the next sync. Ctrl+Z brings them back."));
    QPushButton* remove = nullptr;
    for (QPushButton* button : host->window.findChildren<QPushButton*>())
        if (button->isVisible() && button->text() == "Delete")
            remove = button;
    // Must stop here when the button is not found, as the next line clicks it.
    ASSERT_TRUE(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    grid_test::settle();
    EXPECT_EQ(strataShown(0).size(), 0u);
    EXPECT_EQ(grid->rows().size(), 1) << "only the draft row is left";
}

TEST_F(GridKeyMapTest, F4OnALegendFieldOpensTheLegendPicker)
{
    openWithRows(1);
    awaitTask(grid->moveTo(0, column("graphic_pattern")));
    EXPECT_TRUE(send(Qt::Key_F4, Qt::NoModifier));
    grid_test::settle();
    drelk::LegendPicker* picker = host->window.findChild<drelk::LegendPicker*>();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    grid_test::screenshot(host->window, "desktop_grid", "grid_legend_picker");
    // Escape goes to the picker's search box, which holds the typing while the picker is open;
    // closing it must hand the focus back.
    QTest::keyClick(picker->search(), Qt::Key_Escape);
    grid_test::settle();
    EXPECT_EQ(focused(), view->table()) << "the grid takes the focus back";
}

TEST_F(GridKeyMapTest, CtrlKReachesTheWindowWhileTheGridKeepsItsOwnCtrlKeys)
{
    openWithRows(3);
    // Counts by the key's text. Reading a key that never fired adds an entry of 0, which is what
    // the Ctrl+D check needs.
    std::map<QString, int> fired;
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::CTRL | Qt::Key_D)}) {
        auto* shortcut = new QShortcut(keys, &host->window);
        // With this context the shortcut can fire whichever widget of the window has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, [&fired, keys] { ++fired[keys.toString()]; });
    }
    // With the table focused, then with a cell edit open.
    for (const bool editing : {false, true}) {
        if (editing) {
            press(Qt::Key_F2);
            ASSERT_TRUE(view->editor()) << "F2 opens the edit";
        }
        // Cleared in each round, so one press of Ctrl+K must count exactly 1 both times.
        fired.clear();
        press(Qt::Key_K, Qt::ControlModifier);
        press(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(fired["Ctrl+K"], 1) << editing;
        // Qt first offers a shortcut's key to the focused widget as an override; a widget that
        // accepts it gets the key press and the shortcut stays silent. This must hold for the
        // table and for the open editor alike.
        EXPECT_EQ(fired["Ctrl+D"], 0) << "the grid's fill-down key stays the grid's; editing " << editing;
    }
}

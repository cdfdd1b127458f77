// The long texts of a grid's focused row over a real database: the messages, the
// heading, typing into the row at each keystroke, saving when the editor is left, the
// text tools in the editors and editors disabled on a locked hole.

#include "app/desktop/bottom_panel/centred_message.h"
#include "app/desktop/row_detail/long_text_editor.h"
#include "app/desktop/row_detail/row_detail.h"
#include "app/desktop/spelling/spelling.h"
#include "app/desktop/text_tools/text_macros.h"
#include "tests/app/desktop/preview/preview_fixture.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

using namespace preview_test;
using drelk::RowDetail;

// Types into a RowDetail widget with real key events and compares its first editor with the
// working and stored values of the grid's rows. A test normally gets a controller from comments(),
// hands it to show(), which builds the widget inside a test window, and then reads the state
// through editor(), message() and comment(). The widget pointer is null until show() has run, so
// editor() and message() must come after it. Saves and locks arrive through the event loop, which
// is why the tests poll with settle() rather than checking at once.
class RowDetailTest : public PreviewTest {
protected:
    RowDetail* detail = nullptr;

    drelk::GridController& comments()
    {
        const drelk::DesktopDocument table = desktop_test::table("h1", "comments");
        drelk::GridHandle& handle =
            handles->of({.id = table.id(), .document = table.toJson(), .locationUuid = "h1", .recordType = "comments"});
        // The controller is handed out after the handle's ready task has finished, so a test can
        // read rows() straight away.
        awaitTask(handle.ready());
        return handle.controller();
    }
    void show(drelk::GridController* grid, kit::Brightness brightness = kit::Brightness::light)
    {
        desktop_test::Window& shown = window(brightness, QSize(760, 300));
        detail = new RowDetail(grid, drelk::TextMacros::of(deviceStore), drelk::Spelling::of(deviceStore));
        shown.page->layout()->addWidget(detail);
        static_cast<QVBoxLayout*>(shown.page->layout())->setStretchFactor(detail, 1);
        pause();
    }
    QString message() const
    {
        // Takes the text of the first CentredMessage among all descendants; with none there, an
        // empty string comes back.
        for (QWidget* widget : detail->findChildren<QWidget*>())
            if (auto* shown = dynamic_cast<drelk::CentredMessage*>(widget))
                return shown->text();
        return {};
    }
    // Null when there is no editor, as without a grid, so a test checks it before typing.
    QPlainTextEdit* editor() const { return detail->editors().empty() ? nullptr : detail->editors()[0]->edit(); }
    static QString comment(const drelk::GridController& grid, int row)
    {
        // Reads the working copy rather than the stored one, so typed text is seen before any
        // save.
        return kit::textOr(grid.rows()[row].working(), "comment");
    }
};

TEST_F(RowDetailTest, WithoutAGridItAsksForATable)
{
    show(nullptr);
    EXPECT_TRUE(detail->editors().empty());
    EXPECT_EQ(detail->heading(), QString());
    EXPECT_EQ(message(), RowDetail::noGrid);
}

TEST_F(RowDetailTest, TypingWritesTheCellAtEachKeyAndLeavingSavesTheRow)
{
    drelk::GridController& grid = comments();
    show(&grid);
    EXPECT_EQ(detail->heading(), "New row");
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(drelk::LongTextEditor::hint(),
              "F3 expands a text macro · Ctrl+Shift+U capitals · right-click a red word for spellings");
    editor()->setFocus();
    QTest::keyClicks(editor(), "Core");
    EXPECT_EQ(comment(grid, 0), "Core");
    QTest::keyClick(editor(), Qt::Key_L);
    EXPECT_EQ(comment(grid, 0), "Corel");
    EXPECT_EQ(detail->heading(), "Row 1");
    // The text is already in the working row and the heading has changed, yet no uuid means that
    // no record has been saved.
    EXPECT_FALSE(grid.rows()[0].uuid);
    desktop_test::screenshot(w->window, "typing-light", "desktop/row_detail");

    grid.setField(0, "top_depth", "1.5");
    grid.setField(0, "category", "general");
    // Moving the focus to the page is what leaves the editor; the two cells above were set through
    // the controller while the editor still had focus.
    w->page->setFocus();
    // A uuid shows that the record exists and a clean row that nothing is left unsaved; both are
    // needed before the stored comment is read. On a timeout the row's state and the focus are
    // printed.
    ASSERT_TRUE(settle([&] { return grid.rows()[0].uuid.has_value() && !grid.rows()[0].dirty(); }))
        << grid.rows()[0].held << " " << editor()->hasFocus() << " "
        << grid.rows()[0].errors().size();
    EXPECT_EQ(kit::textOr(grid.rows()[0].stored, "comment"), "Corel");
}

TEST_F(RowDetailTest, CapitalsAndMacrosWorkInTheEditor)
{
    drelk::GridController& grid = comments();
    show(&grid);
    editor()->setFocus();
    QTest::keyClicks(editor(), "sand");
    // Nothing is selected here, and the whole word still becomes capitals.
    QTest::keyClick(editor(), Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(comment(grid, 0), "SAND");

    const std::vector<drelk::TextMacro>& macros = drelk::TextMacros::of(deviceStore).macros();
    ASSERT_FALSE(macros.empty());
    // The space parts the macro's key from SAND, so F3 replaces the key alone and "SAND " stays in
    // front of the macro's text.
    QTest::keyClicks(editor(), " " + macros.front().key);
    QTest::keyClick(editor(), Qt::Key_F3);
    EXPECT_EQ(comment(grid, 0), "SAND " + macros.front().text);
}

TEST_F(RowDetailTest, ALockedHoleShowsTheEditorsDisabled)
{
    awaitTask(repo.saveRecord({{"top_depth", 2.0}, {"category", "general"}, {"comment", "Casing to 3 m"}}, "h1",
                              "comments"));
    drelk::GridController& grid = comments();
    // The two rows are the record saved above and the empty row for a new one.
    ASSERT_TRUE(settle([&] { return grid.rows().size() == 2; }));
    awaitTask(grid.moveTo(0, 0));
    show(&grid, kit::Brightness::dark);
    EXPECT_EQ(detail->heading(), "Row 1");
    EXPECT_EQ(editor()->toPlainText(), "Casing to 3 m");
    ASSERT_NE(editor(), nullptr);
    EXPECT_TRUE(editor()->isEnabled());
    // The editor was enabled just before, so its later disabling comes from the lock and not from
    // how it was opened.
    setHole("h1", {{"identifier", "BH1"}, {"is_locked", true}});
    ASSERT_TRUE(settle([&] { return !grid.editable(); }));
    grid.refresh();
    ASSERT_TRUE(settle([&] { return !editor()->isEnabled(); }));
    desktop_test::screenshot(w->window, "locked-dark", "desktop/row_detail");
}

} // namespace

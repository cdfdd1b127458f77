// The text macros editor offscreen: problems shown as typed, Save only without one,
// Reset to defaults, blank rows and trimmed keys; screenshots light and dark.
#include "app/desktop/text_tools/text_macros_dialog.h"
#include "core/src/device_store.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

using drelk::TextMacro;
using drelk::TextMacros;

// Opens the macros dialog over a store in memory and drives it with real clicks and keys. The
// constructor starts the dialog's coroutine and waits for the editor, and closed turns true once
// that coroutine has finished. The helpers search the widgets again on each call, so they see rows
// added, removed or reset in the meantime. Tests then compare three places that can differ: the
// rows in the editor, the macros held and the value in the store.
struct Opened {
    desktop_test::Window window;
    kit::MemoryDeviceStore store;
    TextMacros macros{store};
    // Holds the running coroutine for as long as the dialog is open; it reads the window and
    // macros of this object.
    std::optional<QCoro::Task<>> shown;
    bool closed = false;

    explicit Opened(kit::Brightness brightness = kit::Brightness::light)
        : window(brightness)
    {
        // The object is passed as a parameter and not captured. A coroutine keeps its parameters
        // in its own frame, while the lambda and its captures are gone at the end of this
        // statement.
        shown.emplace([](Opened* self) -> QCoro::Task<> {
            co_await drelk::showTextMacrosDialog(self->window.page, self->macros);
            self->closed = true;
        }(this));
        EXPECT_TRUE(desktop_test::settle([this] { return editor() != nullptr; }));
    }
    drelk::TextMacrosEditor* editor() const
    {
        auto* dialog = window.dialog();
        return dialog ? dialog->findChild<drelk::TextMacrosEditor*>() : nullptr;
    }
    // A removed row is hidden at once and deleted later.
    static bool removed(const QWidget* row)
    {
        // isHidden() is also true for a new child that has not been shown yet, so the explicit
        // attribute is needed to tell such a row from a removed one.
        return row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden();
    }
    // Finds the inputs of one column by accessible name, "Key" or "Text". The parent of an input
    // is taken as its row.
    QList<QLineEdit*> inputs(const QString& name) const
    {
        QList<QLineEdit*> found;
        for (auto* input : editor()->findChildren<QLineEdit*>())
            if (input->accessibleName() == name && !removed(input->parentWidget()))
                found << input;
        return found;
    }
    QString problem() const
    {
        // A hidden label may still hold an old message, so its text counts only while it would be
        // visible in the editor.
        auto* label = editor()->findChild<QLabel*>(QStringLiteral("problem"));
        return label->isVisibleTo(editor()) ? label->text() : QString();
    }
    void click(const QString& text) { QTest::mouseClick(window.dialogButton(text), Qt::LeftButton); }
};

TEST(TextMacrosDialog, problemsSaveAndReset)
{
    Opened opened;
    EXPECT_EQ(opened.inputs(QStringLiteral("Key")).size(), 20);
    desktop_test::screenshot(*opened.window.window.window(), QStringLiteral("text_macros"), QStringLiteral("text_tools"));

    // The second key "sc" typed as SC repeats the first.
    QLineEdit* second = opened.inputs(QStringLiteral("Key")).at(1);
    // Selecting everything first makes the typed key replace the old one instead of being added to
    // it.
    second->selectAll();
    QTest::keyClicks(second, QStringLiteral("SC"));
    QLineEdit* first = opened.inputs(QStringLiteral("Key")).at(0);
    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("sc"));
    // Keys are compared without regard to case, so "sc" in the first row clashes with "SC" in the
    // second.
    EXPECT_EQ(opened.problem(), QStringLiteral("SC is used twice."));
    EXPECT_FALSE(opened.window.dialogButton(QStringLiteral("Save"))->isEnabled());

    first->selectAll();
    QTest::keyClicks(first, QStringLiteral("s c"));
    EXPECT_EQ(opened.problem(), QStringLiteral("“s c”: a macro key is letters and digits."));
    desktop_test::screenshot(*opened.window.window.window(), QStringLiteral("text_macros_problem"),
        QStringLiteral("text_tools"));

    // Reset brings the built-ins back; nothing is stored yet.
    opened.click(QStringLiteral("Reset to defaults"));
    EXPECT_EQ(opened.problem(), QString());
    EXPECT_FALSE(opened.store.values().contains(TextMacros::storeKey));

    // A blank row is ignored; a key with blanks around it is saved trimmed.
    opened.click(QStringLiteral("+ Macro"));
    // Two rows are added and only the last is filled in, which leaves a blank one before it.
    opened.click(QStringLiteral("+ Macro"));
    QLineEdit* added = opened.inputs(QStringLiteral("Key")).last();
    QTest::keyClicks(added, QStringLiteral(" tp "));
    QTest::keyClicks(opened.inputs(QStringLiteral("Text")).last(), QStringLiteral("Test pit "));
    EXPECT_EQ(opened.problem(), QString());
    ASSERT_TRUE(opened.window.dialogButton(QStringLiteral("Save"))->isEnabled());
    opened.click(QStringLiteral("Save"));
    ASSERT_TRUE(desktop_test::settle([&] { return opened.closed; }));
    // The 20 built-ins and "tp" make 21, so the blank row was dropped. The key lost its blanks,
    // but the text keeps the one at its end.
    ASSERT_EQ(opened.macros.macros().size(), 21u);
    EXPECT_EQ(opened.macros.macros().back(), (TextMacro{"tp", "Test pit "}));
    EXPECT_EQ(opened.macros.macros().front(), TextMacros::builtIns().front());
    // Waits separately, as the store may be written after the dialog has closed.
    EXPECT_TRUE(desktop_test::settle([&] { return opened.store.values().contains(TextMacros::storeKey); }));
}

TEST(TextMacrosDialog, emptyListResetAndRemoveAndCancel)
{
    Opened opened(kit::Brightness::dark);
    // Empties the stored and held lists behind the open dialog, whose 20 rows must not change with
    // them.
    QCoro::waitFor(opened.store.write(TextMacros::storeKey, QStringLiteral("[]")));
    QCoro::waitFor(opened.macros.restore());
    ASSERT_TRUE(opened.macros.macros().empty());
    // The rows were copied when the dialog opened: remove one, then cancel.
    QTest::mouseClick(opened.editor()->findChildren<QToolButton*>().first(), Qt::LeftButton);
    EXPECT_TRUE(desktop_test::settle([&] { return opened.inputs(QStringLiteral("Key")).size() == 19; }));
    desktop_test::screenshot(*opened.window.window.window(), QStringLiteral("text_macros_dark"),
        QStringLiteral("text_tools"));
    opened.click(QStringLiteral("Cancel"));
    ASSERT_TRUE(desktop_test::settle([&] { return opened.closed; }));
    // The 19 rows left in the editor were not saved: Cancel keeps the empty list.
    EXPECT_TRUE(opened.macros.macros().empty());

    Opened again;
    QCoro::waitFor(again.store.write(TextMacros::storeKey, QStringLiteral("[]")));
    QCoro::waitFor(again.macros.restore());
    again.click(QStringLiteral("Reset to defaults"));
    again.click(QStringLiteral("Save"));
    ASSERT_TRUE(desktop_test::settle([&] { return again.closed; }));
    // Nothing was held when Reset was clicked, so the rows must come from the built-ins and not
    // from the current list.
    EXPECT_EQ(again.macros.macros(), TextMacros::builtIns());
}

} // namespace

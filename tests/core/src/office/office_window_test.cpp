// The office window's keyboard with real key events sent to an offscreen window: key tips
// stage by stage, what reaches the line edit in the body, the backstage's tip, and command
// shortcuts by where the focus is. Screenshots of the key tips after Alt and after a tab's tip.
#include "core/src/office/command_shortcuts.h"
#include "core/src/office/key_tip_badge.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_window.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/theme_switch.h"
#include "office_test_support.h"

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kit;

namespace {


// The key presses (by name) and releases ("^" and the name) that reach the watched widgets.
class Recorder : public QObject {
public:
    std::vector<QString> got;

protected:
    // Returns false so that the event still goes on to the watched widget: recording changes
    // nothing in the behaviour under test.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // QKeySequence supplies the names, so Escape is recorded as "Esc" although the step
            // that sends it is called "Escape", and the Ctrl key is recorded as "Control".
            const QString name = QKeySequence(key->key()).toString();
            got.push_back(event->type() == QEvent::KeyPress ? name : u'^' + name);
        }
        return false;
    }
};

// A complete office window with a line edit in its body, shown, active and focused. Members are
// destroyed in reverse order, so the shortcuts and the recorder go before the host, and runs,
// which the commands point into, goes last.
struct WindowFixture {
    office_test::Runs runs;
    QWidget host;
    OfficeWindow* window = nullptr;
    QLineEdit* edit = nullptr;
    Recorder recorder;
    // Has no default and is set in the constructor's initialiser list, because fields() reads it
    // while the window is being built.
    bool collapsed;
    std::unique_ptr<CommandShortcuts> shortcuts;

    explicit WindowFixture(bool collapse = false, Brightness brightness = Brightness::light)
        : collapsed(collapse)
    {
        applyTheme(&host, appTheme(brightness));
        host.resize(1100, 520);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        // fields() also creates the line edit and stores it in edit, so edit is null until this
        // line has run.
        window = new OfficeWindow(fields(), &host);
        layout->addWidget(window);
        // This second call of commands() makes separate copies that count in the same runs. A key
        // handled both by the window and by these bindings would therefore show up as 2.
        shortcuts = std::make_unique<CommandShortcuts>(&host, commandBindings(commands()));
        host.show();
        host.activateWindow();
        // The line edit can only take the keyboard focus in an active window. EXPECT is used
        // because the fatal ASSERT macros cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
        edit->setFocus();
        // Installed just before the constructor ends, so the recorder holds only keys that the
        // test sends itself.
        edit->installEventFilter(&recorder);
        settle();
    }
    std::vector<OfficeCommand> commands()
    {
        auto list = office_test::homeCommands(runs);
        for (OfficeCommand& c : list) {
            // Undo is disabled in homeCommands; with a shortcut it lets a test see what happens to
            // the keys of a disabled command.
            if (c.id == "edit.undo")
                c.shortcut = primary(Qt::Key_Z);
        }
        // Ten commands with the tips A to J, and one whose letters are all taken: "10".
        for (int i = 0; i < 11; ++i) {
            // The first ten turns give the labels A to J. The eleventh is labelled A again, under
            // the id data.ten, so its only letter is already in use.
            const QString letter(QChar(u'A' + (i == 10 ? 0 : i)));
            auto c = office_test::command(i == 10 ? "data.ten" : "data." + letter, letter, "Tables", icons::table(), runs);
            // office_test::command puts every command on the Home tab, so the tab is replaced
            // before the command is stored.
            c.tab = "Data";
            list.push_back(c);
        }
        return list;
    }
    OfficeWindowFields fields()
    {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        edit = new QLineEdit(body);
        edit->setObjectName("bodyEdit");
        column->addWidget(edit);
        column->addStretch();
        auto* title = new QLabel("Kelvorand Borehole Logging");
        auto* status = new QLabel("Ready");
        return OfficeWindowFields{.titleBar = title,
            .commands = commands(),
            .tabs = office_test::desktopTabs,
            .contextualGroups = {},
            .groupSettings = {},
            .groupOrder = office_test::groupOrder(),
            .ribbonCollapsed = collapsed,
            .onToggleRibbon = [] {},
            .backstageLabel = "Project",
            .pages = {BackstagePage{.title = "Info", .icon = icons::file(), .commands = {}}},
            .backstageFooter = nullptr,
            .body = body,
            .statusBar = status};
    }
    // processEvents does not by itself carry out deleteLater here, so those deletions are sent
    // explicitly; otherwise findChildren could still return widgets that are on their way out. It
    // repeats because handling one round may post further events.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    std::vector<QString> badges() const
    {
        std::vector<QString> tips;
        for (auto* badge : window->ribbon()->findChildren<KeyTipBadge*>())
            tips.push_back(badge->tip());
        // findChildren returns the badges in tree order; sorting makes the list comparable. Digits
        // sort before letters, so "10" comes ahead of "A".
        std::sort(tips.begin(), tips.end());
        return tips;
    }
    // Sends one token of a case. A token without a branch of its own is sent as the key of its
    // first character, which works because Qt's codes for capital letters and digits equal their
    // Unicode values: "D" gives Key_D. A new token with a longer name needs its own branch, or
    // only its first letter is sent.
    void step(const QString& token, Recorder& backstageRecorder)
    {
        // Keys go to the native window, so Qt picks the receiving widget by focus as it does for a
        // real keyboard. The handle exists only because the host has been shown.
        QWindow* w = host.windowHandle();
        if (token == "Alt")
            QTest::keyClick(w, Qt::Key_Alt);
        else if (token == "Alt+D")
            QTest::keyClick(w, Qt::Key_D, Qt::AltModifier);
        else if (token == "Escape")
            QTest::keyClick(w, Qt::Key_Escape);
        else if (token == "Down")
            QTest::keyClick(w, Qt::Key_Down);
        else if (token == "Return")
            QTest::keyClick(w, Qt::Key_Return);
        else if (token == "repeat Down")
            QTest::simulateEvent(w, true, Qt::Key_Down, Qt::NoModifier, QString(), true);
        else if (token == "up X")
            QTest::simulateEvent(w, false, Qt::Key_X, Qt::NoModifier, "x", false);
        else if (token == "watch backstage")
            window->backstage()->installEventFilter(&backstageRecorder);
        else
            QTest::keyClick(w, Qt::Key(token.at(0).unicode()));
        settle();
    }
};

// One row of the table: the steps to send to a fresh window, then the state expected after the
// last of them. The rows use designated initialisers, which must follow the order of these fields.
struct KeyCase {
    const char* name;
    std::vector<QString> steps;
    // Empty means that no key tips are showing.
    std::optional<KeyTipStage> stage;
    std::vector<QString> editGot;
    // Compared with the whole map of counts, so the default demands that no command ran at all.
    std::map<QString, int> ran = {};
    bool backstage = false;
    QString tab = "Home";
    bool collapsed = false;
    bool peeking = false;
    QString typed = {};
    // Stays empty unless the steps include "watch backstage", which installs the recorder.
    std::vector<QString> backstageGot = {};
    const char* screenshot = nullptr;
};

TEST(OfficeWindow, KeyTipsByRealKeys)
{
    const auto tabs = KeyTipStage::tabs;
    const auto commands = KeyTipStage::commands;
    // In editGot a key that the tips use up is absent. For Alt, H, N the edit sees Alt go down but
    // not up, nothing of H, and only the release of N: its press ran the command and ended the
    // tips, so the release passes through. A key that merely dismisses the tips, such as Down,
    // arrives with both press and release. For "10", the 1 is kept as typed and the 0 completes
    // it, while Z after 1 clears the typed text and keeps the stage.
    const std::vector<KeyCase> cases = {
        {.name = "a lone Alt shows the tabs' tips", .steps = {"Alt"}, .stage = tabs, .editGot = {"Alt"},
            .screenshot = "window_key_tips_tabs"},
        {.name = "Alt again hides them", .steps = {"Alt", "Alt"}, .stage = std::nullopt, .editGot = {"Alt", "Alt"}},
        {.name = "Alt hides the commands' tips", .steps = {"Alt", "D", "Alt"}, .stage = std::nullopt,
            .editGot = {"Alt", "Alt"}, .tab = "Data"},
        {.name = "Alt held with D shows and handles nothing", .steps = {"Alt+D"}, .stage = std::nullopt,
            .editGot = {"Alt", "D", "^D", "^Alt"}},
        {.name = "F opens the backstage", .steps = {"Alt", "F"}, .stage = std::nullopt, .editGot = {"Alt"},
            .backstage = true},
        {.name = "a tab's tip switches tab and shows its commands' tips", .steps = {"Alt", "H"}, .stage = commands,
            .editGot = {"Alt"}, .screenshot = "window_key_tips_commands"},
        {.name = "a tab's tip on another tab", .steps = {"Alt", "D"}, .stage = commands, .editGot = {"Alt"},
            .tab = "Data"},
        {.name = "a tab's tip peeks a collapsed ribbon", .steps = {"Alt", "D"}, .stage = commands, .editGot = {"Alt"},
            .tab = "Data", .collapsed = true, .peeking = true},
        {.name = "Escape steps back to the tabs", .steps = {"Alt", "D", "Escape"}, .stage = tabs, .editGot = {"Alt"},
            .tab = "Data"},
        {.name = "a second Escape hides the tips", .steps = {"Alt", "D", "Escape", "Escape"}, .stage = std::nullopt,
            .editGot = {"Alt", "^Esc"}, .tab = "Data"},
        {.name = "an arrow hides the tips and reaches the line edit", .steps = {"Alt", "Down"}, .stage = std::nullopt,
            .editGot = {"Alt", "Down", "^Down"}},
        {.name = "Enter hides the tips and reaches the line edit", .steps = {"Alt", "D", "Return"},
            .stage = std::nullopt, .editGot = {"Alt", "Return", "^Return"}, .tab = "Data"},
        {.name = "1 waits when only 10 exists", .steps = {"Alt", "D", "1"}, .stage = commands, .editGot = {"Alt"},
            .tab = "Data", .typed = "1"},
        {.name = "then 0 runs the command of 10", .steps = {"Alt", "D", "1", "0"}, .stage = std::nullopt,
            .editGot = {"Alt", "^0"}, .ran = {{"data.ten", 1}}, .tab = "Data"},
        {.name = "a letter that begins no tip clears the typed letters", .steps = {"Alt", "D", "1", "Z"},
            .stage = commands, .editGot = {"Alt"}, .tab = "Data"},
        {.name = "a command's tip runs it once", .steps = {"Alt", "H", "N"}, .stage = std::nullopt,
            .editGot = {"Alt", "^N"}, .ran = {{"row.new", 1}}},
        {.name = "a disabled command's tip runs nothing", .steps = {"Alt", "H", "U"}, .stage = std::nullopt,
            .editGot = {"Alt", "^U"}},
        {.name = "key-ups and repeats are swallowed", .steps = {"Alt", "repeat Down", "up X"}, .stage = tabs,
            .editGot = {"Alt"}},
        {.name = "with the backstage open every key passes, Alt too",
            .steps = {"Alt", "F", "watch backstage", "Alt", "Alt", "H"}, .stage = std::nullopt, .editGot = {"Alt"},
            .backstage = true, .backstageGot = {"Alt", "^Alt", "Alt", "^Alt", "H", "^H"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window, so tab, stage and counts never carry over from the row
        // before.
        WindowFixture f(c.collapsed);
        // Declared after the fixture and so destroyed before the window it may be watching; Qt
        // drops an event filter when the filter object is destroyed.
        Recorder backstageRecorder;
        for (const QString& token : c.steps)
            f.step(token, backstageRecorder);
        OfficeRibbonController& controller = f.window->controller();
        EXPECT_EQ(controller.stage(), c.stage);
        EXPECT_EQ(f.recorder.got, c.editGot);
        EXPECT_EQ(f.runs.counts, c.ran);
        EXPECT_EQ(f.window->backstageOpen(), c.backstage);
        EXPECT_EQ(controller.tab(), c.tab);
        EXPECT_EQ(controller.peeking, c.peeking);
        EXPECT_EQ(controller.typed(), c.typed);
        EXPECT_EQ(backstageRecorder.got, c.backstageGot);
        if (c.screenshot)
            office_test::screenshot(f.host, c.screenshot);
    }
}

TEST(OfficeWindow, BadgesOfEachStage)
{
    WindowFixture f;
    // step requires a recorder, but only the "watch backstage" token uses it.
    Recorder unused;
    f.step("Alt", unused);
    // Six tabs and F for the backstage. Home has H, so Hole shows O, and that leaves Output with
    // U.
    EXPECT_EQ(f.badges(), (std::vector<QString>{"D", "F", "H", "I", "O", "U", "V"}));
    f.step("D", unused);
    EXPECT_EQ(f.badges(), (std::vector<QString>{"10", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));
}

// Sends Ctrl (and Shift) with the key to the window.
void press(WindowFixture& f, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // With modifiers, keyClick also presses and releases the modifier keys themselves, which is
    // why "Control" turns up in the recorded lists.
    QTest::keyClick(f.host.windowHandle(), key, modifiers);
    f.settle();
}

// Each block has its own fixture, destroyed at the closing brace, so the next block's window can
// become active with fresh counts.
TEST(OfficeWindow, ShortcutsByWhereTheFocusIs)
{
    {
        SCOPED_TRACE("focus in the body: the host's bindings run it once, the window none");
        WindowFixture f;
        press(f, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(f.runs["row.new"], 1);
        // The press of N is missing because the shortcut took it; its release and both events of
        // Ctrl still reach the edit.
        EXPECT_EQ(f.recorder.got, (std::vector<QString>{"Control", "^N", "^Control"}));
        // The modifiers have to match exactly: Ctrl+Shift+N is not Ctrl+N, so the count stays at
        // 1.
        press(f, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(f.runs["row.new"], 1);
    }
    {
        SCOPED_TRACE("no focus inside the window: the window runs it; a disabled one is swallowed");
        WindowFixture f;
        // Clears the focus but leaves the host active, so Qt delivers the keys to the top-level
        // widget, where atWindow watches.
        QApplication::focusWidget()->clearFocus();
        ASSERT_EQ(QApplication::focusWidget(), nullptr);
        Recorder atWindow;
        f.host.installEventFilter(&atWindow);
        press(f, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(f.runs["row.new"], 1);
        press(f, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(f.runs["row.new"], 1);
        // Drops what the two presses of N left behind, so that the count below covers Ctrl+Z
        // alone.
        atWindow.got.clear();
        press(f, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(f.runs["edit.undo"], 0);
        // Counts presses only, as a release would be recorded as "^Z". The disabled command
        // neither runs nor lets its key through to the host.
        EXPECT_EQ(std::count(atWindow.got.begin(), atWindow.got.end(), QString("Z")), 0);
    }
    {
        SCOPED_TRACE("a command that moves the focus: its key's release, sent where the focus was, holds nothing");
        WindowFixture f;
        auto* other = new QLineEdit(f.edit->parentWidget());
        // A child added to a parent that is already visible stays hidden until shown, and a hidden
        // widget cannot take the focus.
        other->show();
        // Sent straight to the edit instead of through the window, so that the release can still
        // go there after the focus has moved.
        QTest::keyPress(f.edit, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(f.runs["row.new"], 1);
        // The command here only counts, so the test moves the focus itself, between the press and
        // the release of N.
        other->setFocus();
        QTest::keyRelease(f.edit, Qt::Key_N, Qt::ControlModifier);
        QTest::keyRelease(f.edit, Qt::Key_Control);
        f.settle();
        press(f, Qt::Key_N, Qt::ControlModifier);
        // The first press made it 1. Reaching 2 shows that the release sent to the old widget left
        // no key counted as held.
        EXPECT_EQ(f.runs["row.new"], 2);
    }
    {
        SCOPED_TRACE("a dialog over the window: untouched");
        WindowFixture f;
        // A QPointer turns null when the dialog deletes the field, so the check below cannot read
        // a dangling pointer.
        QPointer<QLineEdit> field;
        bool closed = false;
        // The coroutine gets its data as parameters because captures live in the lambda object, a
        // temporary that is gone while the coroutine is still suspended. The references point at
        // locals of this block, so the dialog has to be closed before the block ends.
        runDetached([](QWidget* context, QPointer<QLineEdit>& field, bool& closed) -> QCoro::Task<> {
            auto shown = showOfficeDialogAny(context, [&field](OfficeDialog& dialog) {
                field = new QLineEdit(&dialog);
                return field.data();
            });
            // Suspends here until the dialog has closed, so closed turns true only after that.
            co_await std::move(shown);
            closed = true;
        }(f.window, field, closed), "A dialog over the window");
        f.settle();
        ASSERT_TRUE(field);
        ASSERT_EQ(QApplication::focusWidget(), field.data());
        Recorder inDialog;
        field->installEventFilter(&inDialog);
        press(f, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(f.runs["row.new"], 0);
        // The opposite of the first block: with the dialog open the press of N arrives at the
        // field, exactly once, and the command does not run.
        EXPECT_EQ(std::count(inDialog.got.begin(), inDialog.got.end(), QString("N")), 1);
        QTest::keyClick(f.host.windowHandle(), Qt::Key_Escape);
        // Closing may take several turns of the event loop, so this waits up to two seconds for
        // the coroutine to finish with the locals it refers to.
        EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
    }
}

} // namespace

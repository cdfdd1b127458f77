// The phone and tablet shell over a real database signed in to the local server: layout by
// width with the stacks kept, reselecting, the Meta keys, syncing at once and on resume,
// the avatar's letter; the investigations screen listing the device's investigations and
// syncing on a pull; and the careful sign-out. Screenshots of the shell and the spinner.
#include "app/screens/home_screen.h"
#include "app/screens/phone_destinations.h"
#include "app/widgets/settings/settings_screen.h"
#include "app/widgets/settings/sign_out_with_care.h"
#include "core/src/account.h"
#include "core/src/device_store.h"
#include "core/src/office/app_lifecycle.h"
#include "core/src/office/glass_tab_bar.h"
#include "core/src/office/page_stack.h"
#include "core/src/office/sidebar_shell.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/large_title_page.h"
#include "app/log/reference_store.h"
#include "tests/app/screens/screen_waits.h"
#include "tests/support/engine_claims.h"
#include "tests/support/synced_computer.h"

#include <QDir>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using screens_test::settle;
using testing_support::awaitTask;

namespace {

// The folder is shared with the other screen tests, and a repeated name replaces the earlier
// picture, so a new shot needs a name that none of them uses.
void screenshot(QWidget& view, const QString& name)
{
    const QString dir = QStringLiteral(DRELK_ARTEFACTS "/screens/");
    QDir().mkpath(dir);
    QApplication::processEvents();
    view.grab().save(dir + name + QStringLiteral(".png"));
}

// A signed-in device: the synced computer, and a session with an account for the shell.
struct Device {
    // The members are initialised in this order, not in that of the constructor's list: the claims
    // need the computer, and the session needs the store and its Api. Keep each after what it is
    // built from.
    testing_support::LocalServer& server;
    test::SyncedComputer computer;
    ReferenceStore reference;
    test::ComputerClaims claims{computer, "Field tablet"};
    kit::MemoryDeviceStore store;
    kit::Api sessionApi;
    kit::Session session;
    kit::Preferences preferences;
    kit::FakeAppLifecycle lifecycle;
    // Counts the engine's change signals. A test compares it before and after a step to tell
    // whether that step set a sync going.
    int engineChanges = 0;

    explicit Device(testing_support::LocalServer& s, const QString& name = "Ada Stone")
        : server(s)
        , computer(s, "field@example.com")
        , sessionApi(s.origin())
        , session(sessionApi, store)
        , preferences(store)
    {
        // The session is handed a finished sign-in answer instead of asking the server for one. It
        // carries the computer's own device uuid, so the account shown by the shell and the engine
        // that syncs stand for the same device.
        const kit::Json answer = {{"token", "t"},
            {"user", {{"uuid", "u-1"}, {"name", name.toStdString()}, {"email", "field@example.com"}}},
            {"workspace", {{"name", "Kelvorand Surveys"}, {"timezone", "UTC"}}},
            {"device", {{"uuid", computer.deviceUuid.toStdString()}, {"name", "Field tablet"}, {"platform", "linux"}}}};
        awaitTask(session.completeTokenSignIn(answer));
        QObject::connect(&computer.engine, &kit::SyncEngine::changed, [this] { ++engineChanges; });
    }
    ScreenServices services() { return ScreenServices{session, computer.repository, computer.engine, reference, claims.keeper}; }
};

// The window is declared after the device and the server, so it is destroyed before the services
// its screens use. The default width of 1200 gives the sidebar; a test that wants the tab bar
// passes a width below 900.
struct ShellFixture {
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    std::unique_ptr<Device> device;
    std::unique_ptr<QWidget> window;
    kit::AppShell* shell = nullptr;

    explicit ShellFixture(QSize size = QSize(1200, 800), kit::Brightness brightness = kit::Brightness::light)
    {
        device = std::make_unique<Device>(server);
        window = std::make_unique<QWidget>();
        kit::applyTheme(window.get(), kit::appTheme(brightness));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new kit::AppShell(phoneDestinations(device->services(), device->preferences), device->session,
            device->computer.engine, device->lifecycle, window.get());
        layout->addWidget(shell);
        window->resize(size);
        window->show();
        window->activateWindow();
        // Key presses and focus need an active window; without it the tests on the Meta keys could
        // not reach the focused field.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
        // The sync of the opening ends before the cases begin.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !device->computer.engine.syncing(); }, 15000));
    }
    void resize(int width)
    {
        // The shell changes its layout while the queued events run, so they are handled before the
        // caller looks at it.
        window->resize(width, window->height());
        settle();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::MetaModifier)
    {
        // Sent to the native window and not to a widget, so the key takes the usual route, past
        // the shortcuts first and then to the view with the focus. Sent straight to a widget, it
        // would not test the shell's own keys.
        QTest::keyClick(window->windowHandle(), key, modifiers);
        settle();
    }
};

TEST(AppShell, LayoutByWidthKeepsSelectionAndStacks)
{
    ShellFixture f;
    EXPECT_TRUE(f.device->computer.engine.lastSyncedAt()) << "the shell syncs when it opens";
    EXPECT_TRUE(f.shell->showsSidebar());
    screenshot(*f.window, "shell_1200_sidebar");
    // The cast is right only while showsSidebar() holds. The chrome differs by width, so this
    // pointer is not used after the window narrows, and the tab bar is fetched anew below.
    auto* sidebar = static_cast<kit::SidebarShell*>(f.shell->chrome());
    EXPECT_EQ(sidebar->accountName()->text(), "Ada Stone");
    EXPECT_EQ(sidebar->avatar()->accessibleName(), "A");
    QTest::mouseClick(sidebar->toggle(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(sidebar->collapsed());
    EXPECT_EQ(sidebar->sidebar()->width(), 64);
    // Folded to 64 pixels, the sidebar names its items in their tool tips.
    EXPECT_EQ(sidebar->item(1)->toolTip(), "Settings");
    screenshot(*f.window, "shell_1200_collapsed");

    QTest::mouseClick(sidebar->item(1), Qt::LeftButton);
    EXPECT_EQ(f.shell->selected(), 1);
    // The extra page marks the second stack: depth 2 there and 1 in the first. Both must be the
    // same after the layout has changed.
    f.shell->stack(1)->push(new QLabel("Account details"));
    // 899 and 900 are the two sides of the limit: the tab bar below 900, the sidebar from 900 on.
    f.resize(899);
    EXPECT_FALSE(f.shell->showsSidebar());
    EXPECT_EQ(f.shell->selected(), 1);
    EXPECT_EQ(f.shell->stack(1)->depth(), 2);
    EXPECT_EQ(f.shell->stack(0)->depth(), 1);
    f.resize(900);
    EXPECT_TRUE(f.shell->showsSidebar());
    EXPECT_EQ(f.shell->stack(1)->depth(), 2);

    // Choosing the selected destination pops it to its first page; another keeps it.
    f.resize(400);
    auto* tabs = static_cast<kit::GlassTabShell*>(f.shell->chrome());
    QTest::mouseClick(tabs->tab(0), Qt::LeftButton);
    EXPECT_EQ(f.shell->selected(), 0);
    EXPECT_EQ(f.shell->stack(1)->depth(), 2);
    screenshot(*f.window, "shell_400_tab_bar");
    QTest::mouseClick(tabs->tab(1), Qt::LeftButton);
    // The click before this one only selects the destination and leaves its two pages. This one
    // finds it already selected and takes it back to its first page.
    QTest::mouseClick(tabs->tab(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(f.shell->stack(1)->depth(), 1);
    EXPECT_TRUE(tabs->tab(1)->isChecked());
}

// The key presses (by name) that reach the watched widget.
class Recorder : public QObject {
public:
    std::vector<QString> got;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Names the key without its modifiers. Returning false below lets the event go on to the
        // watched widget, so the recording changes nothing.
        if (event->type() == QEvent::KeyPress)
            got.push_back(QKeySequence(static_cast<QKeyEvent*>(event)->key()).toString());
        return false;
    }
};

TEST(AppShell, MetaKeysAndSyncing)
{
    ShellFixture f(QSize(400, 800));
    auto* focus = new QLineEdit(f.shell->stack(0)->top());
    focus->show();
    focus->setFocus();
    Recorder recorder;
    focus->installEventFilter(&recorder);

    // Meta+3 selects no destination, so it must not be swallowed. The press of Meta itself arrives
    // first, hence two entries.
    f.key(Qt::Key_3);
    EXPECT_EQ(f.shell->selected(), 0);
    EXPECT_EQ(recorder.got, (std::vector<QString>{"Meta", "3"})) << "Meta+3 goes on to the focused view";
    f.key(Qt::Key_2);
    EXPECT_EQ(f.shell->selected(), 1);
    f.shell->stack(1)->push(new QLabel("Details"));
    f.key(Qt::Key_BracketLeft);
    EXPECT_EQ(f.shell->stack(1)->depth(), 1);
    // A second Meta+[ on the first page does nothing: the stack is never emptied.
    f.key(Qt::Key_BracketLeft);
    EXPECT_EQ(f.shell->stack(1)->depth(), 1);
    f.key(Qt::Key_1);
    EXPECT_EQ(f.shell->selected(), 0);

    // Resuming within 120 s of a good sync starts none; Meta+R starts one at once.
    const int before = f.device->engineChanges;
    // The fixture waited for the opening sync, so the last good one is moments old and resuming
    // has to leave the count as it was.
    f.device->lifecycle.resume();
    settle();
    EXPECT_EQ(f.device->engineChanges, before);
    // key() handles the queued events before it returns, so the count must have risen by the next
    // line without a wait.
    f.key(Qt::Key_R);
    EXPECT_GT(f.device->engineChanges, before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.device->computer.engine.syncing(); }, 15000));
    EXPECT_FALSE(f.device->computer.engine.lastError());
}

TEST(AppShell, AvatarLetter)
{
    struct Case {
        QString name;
        QString letter;
    };
    // The first name starts with an E followed by a combining accent, two code points that must
    // stay together as one letter. A small é becomes a capital, and a name that is empty or only
    // spaces gives "U".
    const std::vector<Case> cases = {
        {QString::fromUtf8("E\u0301lodie Marchand"), QString::fromUtf8("E\u0301")},
        {QString::fromUtf8("\u00e9mile"), QString::fromUtf8("\u00c9")},
        {"ada", "A"},
        {"", "U"},
        {"   ", "U"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::avatarLetter(c.name), c.letter) << c.name.toStdString();
}

void pull(kit::LargeTitlePage& page, double distance)
{
    // Above its top the content has a negative position, so a positive `distance` is turned round
    // here, both as the position and as the overshoot.
    QScrollEvent drag(QPointF(0, -distance), QPointF(0, -distance), QScrollEvent::ScrollUpdated);
    QCoreApplication::sendEvent(page.scrollArea()->viewport(), &drag);
}

TEST(HomeScreen, ListsTheDevicesInvestigationsAndSyncsOnAPull)
{
    ShellFixture f(QSize(400, 760));
    auto* home = static_cast<HomeScreen*>(f.shell->stack(0)->top());
    // The empty notice appears only after the first read, so it is awaited with its queued events.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return home->findChild<QWidget*>("noInvestigations"); }, 5000));
    screenshot(*f.window, "home_empty");

    Repository& repository = f.device->computer.repository;
    awaitTask(repository.createProject(kit::Json{{"name", "Harbour Road"}},
        kit::Json{{"number", "INV-1"}, {"title", "Stage 1 boreholes"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return home->investigations().size() == 1; }, 5000));
    ASSERT_EQ(home->tiles().size(), 1u);
    EXPECT_EQ(home->tiles()[0]->titleLabel()->text(), "Stage 1 boreholes");
    // Only the start is compared, because the unsent count may follow it.
    EXPECT_TRUE(home->tiles()[0]->subtitleLabel()->text().startsWith("INV-1 · Harbour Road · 0 holes"));
    long long pending = -1;
    // `pending` starts at -1 so that a zero can only come from the callback. The subscription is
    // kept in a variable for the whole test, as the last wait still needs it to report the queue
    // running empty.
    kit::Subscription count = f.device->computer.engine.queue().watchPendingCount([&](long long n) { pending = n; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending > 0; }, 5000));

    // A pull runs a sync on the local server, which takes the queued changes.
    pull(*home->page(), kit::LargeTitlePage::pullDistance + 20);
    EXPECT_TRUE(home->page()->refreshing());
    screenshot(*f.window, "refresh_spinner");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->page()->refreshing(); }, 15000));
    EXPECT_FALSE(f.device->computer.engine.lastError());
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending == 0; }, 5000));
    screenshot(*f.window, "home_listed");
}

TEST(SignOutWithCare, RefusedWhileSendingThenAsks)
{
    ShellFixture f(QSize(1200, 800));
    // Creating a project also creates its investigation, and the alert below counts them as two
    // changes.
    awaitTask(f.device->computer.repository.createProject(kit::Json{{"name", "Quarry"}}, kit::Json{{"title", "Pits"}}));
    f.shell->select(1);
    auto* settings = static_cast<SettingsScreen*>(f.shell->stack(1)->top());
    EXPECT_EQ(settings->accountName()->text(), "Ada Stone");
    QTest::mouseClick(settings->themeButton("dark"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.device->preferences.themeMode() == kit::ThemeMode::dark; }, 2000));
    EXPECT_TRUE(settings->themeButton("dark")->isChecked());
    EXPECT_FALSE(settings->themeButton("system")->isChecked());
    screenshot(*f.window, "settings");

    // The open alert's texts and buttons, once it is shown.
    const auto alert = [&]() -> QStringList {
        // Texts are gathered before buttons, so the list reads title, message and then the
        // buttons. Layers that are not visible are passed over, as a closed alert may still be
        // among the window's children.
        QStringList shown;
        const bool opened = QTest::qWaitFor([&] {
            settle();
            for (auto* layer : f.window->findChildren<kit::ModalLayer*>(QString::fromLatin1(kit::alertName)))
                if (layer->isVisible()) {
                    for (QLabel* label : layer->findChildren<QLabel*>())
                        shown << label->text();
                    for (QPushButton* button : layer->findChildren<QPushButton*>())
                        shown << button->text();
                }
            return !shown.isEmpty();
        }, 5000);
        EXPECT_TRUE(opened) << "no alert showed";
        return shown;
    };
    const auto press = [&](const QString& text) {
        // Does nothing when no visible alert has such a button; the check that follows the press
        // then fails.
        for (auto* layer : f.window->findChildren<kit::ModalLayer*>(QString::fromLatin1(kit::alertName)))
            if (layer->isVisible())
                for (QPushButton* button : layer->findChildren<QPushButton*>())
                    if (button->text() == text)
                        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    };
    // Two changes not sent yet: refused, still signed in.
    QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
    EXPECT_EQ(alert(), (QStringList{"Still sending",
                           "2 changes have not reached the server. Signing out now would lose them. Sync first.", "OK"}));
    press("OK");
    EXPECT_TRUE(f.device->session.account());

    // Once they are sent, the question names the account.
    f.device->computer.sync();
    QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
    const QStringList question = alert();
    // Title, message and two buttons. Asserted, because the lines below index into the list.
    ASSERT_EQ(question.size(), 4);
    EXPECT_EQ(question[0], "Sign out?");
    EXPECT_TRUE(question[1].startsWith("Signed in as field@example.com."));
    press("Sign out");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f.device->session.account(); }, 5000));
}

} // namespace

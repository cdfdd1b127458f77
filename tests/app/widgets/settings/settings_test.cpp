// The settings page over a real database signed in to the local server, inside the app
// root that follows the session and the theme mode: the account and sync tiles, Sync now
// and Download everything again, the theme segments, and the careful sign-out that is
// refused while changes or photos wait to be sent and keeps what the server has not taken.
#include "app/widgets/review/sync_review_screen.h"
#include "app/widgets/settings/settings_screen.h"
#include "app/widgets/settings/sign_out_with_care.h"
#include "app/log/reference_store.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/office/page_stack.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/kelvorand_app.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/sign_in_page.h"
#include "tests/app/screens/screen_waits.h"
#include "tests/support/engine_claims.h"
#include "tests/support/screenshot.h"
#include "tests/support/synced_computer.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;
using screens_test::settle;
using screens_test::waitFor;
using testing_support::awaitTask;

namespace {

// Builds the answer a sign-in completes from, so no request is needed to get a signed-in session.
// Only the device uuid comes from the caller. The name, email, workspace and device name are fixed
// here and compared again in the tile checks and in the sign-out question, so a change to one of
// them must be made in both places.
const Json tokenAnswer(const QString& deviceUuid)
{
    return Json{{"token", "t"},
        {"user", {{"uuid", "u-1"}, {"name", "Ada Stone"}, {"email", "field@example.com"}}},
        {"workspace", {{"name", "Kelvorand Surveys"}, {"timezone", "UTC"}}},
        {"device", {{"uuid", deviceUuid.toStdString()}, {"name", "Field tablet"}, {"platform", "linux"}}}};
}

// A signed-in device whose session is wired as the services object wires it, shown in the
// app root: the settings page while signed in, the sign-in page after.
struct SettingsFixture {
    // The order of these members matters: each is built after the ones above it and destroyed
    // before them. The session takes the API and the store, and the API takes the server's origin,
    // so those must stand above it.
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    test::SyncedComputer computer{server, "field@example.com"};
    test::ComputerClaims claims{computer, "Field tablet"};
    ReferenceStore reference;
    kit::MemoryDeviceStore store;
    kit::Api sessionApi{server.origin()};
    kit::Session session{sessionApi, store};
    kit::Preferences preferences{store};
    // Null when the fixture is made without the app root. It is declared last because its pages
    // are built from the members above.
    std::unique_ptr<kit::KelvorandApp> root;

    // With false, no window is made and root stays null. screen() then returns null and alert()
    // and answer() would dereference a null root, so such tests may use only the session, the
    // database and the repository, or build a window of their own.
    explicit SettingsFixture(bool inRoot = true)
    {
        // The callbacks capture plain pointers into the computer, which is declared before the
        // session and so outlives it.
        kit::SyncEngine* engine = &computer.engine;
        AppDatabase* database = &computer.database;
        session.onSignOut = [engine]() { return engine->clearPulledData(); };
        session.onForget = [engine]() { return engine->forgetEverything(); };
        session.unsentChangeCount = [database]() { return unsentChangeCount(*database); };
        awaitTask(session.restore()); // nothing stored yet: signed out, not restoring
        signIn();
        if (!inRoot)
            return;
        root = std::make_unique<kit::KelvorandApp>(QStringLiteral("Borehole logging"), session, preferences,
            [this](QWidget* parent) -> QWidget* {
                // The page sits in a stack because "Needs review" pushes the review above it. The
                // tiles test reads this as a depth of 2, and of 1 again after Back.
                auto* stack = new kit::PageStack(parent);
                stack->push(new SettingsScreen(services(), preferences));
                return stack;
            },
            [this](QWidget* parent) -> QWidget* {
                return new kit::SignInPage(session, QStringLiteral("Borehole logging"), QStringLiteral("Sign in."),
                    true, false, parent);
            });
        root->resize(400, 860);
        root->show();
        // The constructor returns only once the page is visible, so tests can read tiles at once.
        // EXPECT is used because ASSERT returns from the function, which a constructor does not
        // allow.
        EXPECT_TRUE(waitFor([&] { return screen() != nullptr; }));
        settle();
    }
    ~SettingsFixture()
    {
        // The pages go first, while everything they were built with still stands. The callbacks
        // are cleared after that, so nothing can reach the engine or the database through the
        // session during the rest of the teardown.
        root.reset();
        session.onSignOut = nullptr;
        session.onForget = nullptr;
        session.unsentChangeCount = nullptr;
    }
    // Can be called again after a sign-out: it uses the same account and the same device uuid,
    // which is what lets a test check what a returning user finds.
    void signIn() { awaitTask(session.completeTokenSignIn(tokenAnswer(computer.deviceUuid))); }
    ScreenServices services() { return {session, computer.repository, computer.engine, reference, claims.keeper}; }
    // Looks the page up afresh at each call, because the root builds a new page when the theme or
    // the session changes and a kept pointer could dangle. A hidden page is passed over, so the
    // result is also null when the page exists but is not visible.
    SettingsScreen* screen() const
    {
        if (!root)
            return nullptr;
        for (auto* found : root->findChildren<QWidget*>())
            if (auto* settings = dynamic_cast<SettingsScreen*>(found); settings && settings->isVisible())
                return settings;
        return nullptr;
    }
    // Needs a visible settings page, as screen() is not checked for null here. After a step that
    // rebuilds or covers the page, wait for screen() first.
    QString value(const QString& tile) const { return screen()->tile(tile)->valueLabel()->text(); }
    void tap(const QString& tile)
    {
        // The click only starts the tile's action. Settling lets queued events run, but work that
        // waits for the server or the database may still be going on, so callers follow with
        // waitFor where they need its result.
        QTest::mouseClick(screen()->tile(tile), Qt::LeftButton);
        settle();
    }
    long long count(const char* sql, const kit::SqlValues& values = {})
    {
        // The query must give an integer, since std::get throws for another type. No value at all
        // counts as 0, so a check for 0 cannot tell an empty result from a count of nothing.
        return awaitTask(computer.database.call([sql, values](kit::Connection& c) {
            const auto value = c.queryValue(sql, values);
            return value ? std::get<long long>(value->variant()) : 0LL;
        }));
    }
    // The open alert's title, text and buttons.
    struct Alert {
        QString title;
        QStringList lines;
        QStringList buttons;
    };
    std::optional<Alert> alert() const
    {
        // A closed alert may still be among the children, so hidden layers are skipped and the
        // first visible one is read.
        for (auto* layer : root->findChildren<kit::ModalLayer*>(QString::fromLatin1(kit::alertName))) {
            if (!layer->isVisible())
                continue;
            Alert shown;
            // The title is known by its object name; every other label counts as text. A label
            // added to the alert would therefore show up in lines and break the comparisons with a
            // single line.
            for (QLabel* label : layer->findChildren<QLabel*>()) {
                if (label->objectName() == u"alert-title")
                    shown.title = label->text();
                else
                    shown.lines << label->text();
            }
            for (QPushButton* b : layer->findChildren<QPushButton*>())
                shown.buttons << b->text();
            return shown;
        }
        return std::nullopt;
    }
    void answer(const QString& button)
    {
        for (auto* layer : root->findChildren<kit::ModalLayer*>(QString::fromLatin1(kit::alertName)))
            if (layer->isVisible())
                for (QPushButton* b : layer->findChildren<QPushButton*>())
                    if (b->text() == button) {
                        // Returns straight after the click, because the answer may close the alert
                        // and the lists being walked could then hold widgets that are gone.
                        QTest::mouseClick(b, Qt::LeftButton);
                        settle();
                        return;
                    }
        // Records a failure without ending the test, so a wrong button text is reported here and
        // the checks after it still run.
        ADD_FAILURE() << "no alert button " << button.toStdString();
    }
    // A project with one hole, synced: nothing waits to be sent.
    QString syncedHole()
    {
        const CreatedProject made =
            awaitTask(computer.repository.createProject(Json{{"name", "Quarry"}}, Json{{"title", "Pits"}}));
        const QString hole = awaitTask(computer.repository.createLocation(made.log, Json{{"identifier", "TP01"}}));
        // Sends everything queued so far, including changes a test made before calling this, not
        // only the hole's own.
        computer.sync();
        return hole;
    }
};

TEST(SettingsScreen, AccountSyncTilesAndTheme)
{
    SettingsFixture f;
    EXPECT_EQ(f.value("Name"), "Ada Stone");
    EXPECT_EQ(f.value("Email"), "field@example.com");
    EXPECT_EQ(f.value("Workspace"), "Kelvorand Surveys");
    EXPECT_EQ(f.value("This device"), "Field tablet");
    EXPECT_EQ(f.value("Kelvorand"), "127.0.0.1");
    EXPECT_EQ(f.value("App version"), "dev");
    EXPECT_EQ(f.value("Last synced"), "Never");
    // isHidden() asks whether the tile itself was hidden. isVisible() would also be false when a
    // parent is not shown, and so would prove less.
    EXPECT_TRUE(f.screen()->tile("Last run")->isHidden());

    awaitTask(f.computer.repository.createProject(Json{{"name", "Quarry"}}, Json{{"title", "Pits"}}));
    // One createProject() queues two changes, the project "Quarry" and its log "Pits", hence 2.
    // The same two are the "applied 2" of the last run further down.
    ASSERT_TRUE(waitFor([&] { return f.value("Waiting to send") == "2"; }));
    EXPECT_EQ(f.value("Needs review"), "0");

    // While a run is under way both sync tiles are disabled.
    SettingsTile* syncNow = f.screen()->tile("Sync now");
    SettingsTile* again = f.screen()->tile("Download everything again");
    EXPECT_EQ(again->subtitleLabel()->text(), "Keeps unsent changes");
    f.server.pause(); // the run waits for the server while the tiles are looked at
    f.tap("Sync now");
    // The run must be seen to start before the tiles are read. Otherwise the checks for the
    // disabled state could look at them too early.
    ASSERT_TRUE(waitFor([&] { return f.computer.engine.syncing(); }));
    EXPECT_EQ(syncNow->titleLabel()->text(), "Syncing…");
    EXPECT_FALSE(syncNow->isEnabled());
    EXPECT_FALSE(again->isEnabled());
    drelk::test::screenshot(*f.root, "screens", "settings_syncing_light");
    f.server.resume();
    ASSERT_TRUE(waitFor([&] { return !f.computer.engine.syncing(); }));
    EXPECT_EQ(syncNow->titleLabel()->text(), "Sync now");
    EXPECT_TRUE(syncNow->isEnabled());
    EXPECT_TRUE(again->isEnabled());
    EXPECT_EQ(f.value("Waiting to send"), "0");
    EXPECT_NE(f.value("Last synced"), "Never");
    EXPECT_FALSE(f.screen()->tile("Last run")->isHidden());
    // Only the beginning is compared, which leaves the rest of the line free to vary.
    EXPECT_TRUE(f.screen()->tile("Last run")->subtitleLabel()->text().startsWith("applied 2, conflicts 0, rejected 0"));
    drelk::test::screenshot(*f.root, "screens", "settings_light");

    // "Needs review" opens the review also with nothing to review; Back comes back.
    EXPECT_EQ(f.value("Needs review"), "0");
    // This stack belongs to the page as built now. The theme segments below make the root build
    // its page again, so the pointer must not be used after this step.
    auto* stack = kit::PageStack::of(f.screen());
    f.tap("Needs review");
    ASSERT_EQ(stack->depth(), 2);
    auto* review = dynamic_cast<SyncReviewScreen*>(stack->top());
    ASSERT_TRUE(review);
    // Before the first read the review has no cards either. Waiting for one read makes the empty
    // state a result and not just a starting condition.
    ASSERT_TRUE(waitFor([&] { return review->reads() > 0; }));
    EXPECT_TRUE(review->showsEmptyState());
    QTest::mouseClick(review->page()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return stack->depth() == 1 && f.screen(); }));

    // The theme segments retheme the whole program: the root builds its page again.
    struct Segment {
        const char* mode;
        const char* label;
        bool dark;
    };
    // Goes to dark, back to light and to dark again, so that both directions are covered and the
    // last screenshot is taken in dark.
    for (const Segment& s : {Segment{"dark", "Dark", true}, Segment{"light", "Light", false}, Segment{"dark", "Dark", true}}) {
        SCOPED_TRACE(s.mode);
        // Fetched anew in each round, since the page that held the previous segment may have been
        // replaced. For the same reason the checks after the click ask f.screen() again and leave
        // this pointer alone.
        QAbstractButton* segment = f.screen()->themeButton(s.mode);
        ASSERT_TRUE(segment);
        EXPECT_EQ(segment->text(), s.label);
        QTest::mouseClick(segment, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return kit::themeIsDark(f.root.get()) == s.dark && f.screen(); }));
        // The choice has to arrive in three places: the stored preference, the theme of the
        // rebuilt page, and the checked segment on that page.
        EXPECT_EQ(kit::themeModeName(f.preferences.themeMode()), s.mode);
        EXPECT_EQ(kit::themeIsDark(f.screen()), s.dark);
        EXPECT_TRUE(f.screen()->themeButton(s.mode)->isChecked());
        EXPECT_FALSE(f.screen()->themeButton("system")->isChecked());
    }
    EXPECT_EQ(f.screen()->themeButton("system")->text(), "Auto");
    drelk::test::screenshot(*f.root, "screens", "settings_dark");
}

TEST(SettingsScreen, DownloadEverythingAgainKeepsUnsentChanges)
{
    SettingsFixture f;
    const QString hole = f.syncedHole();
    awaitTask(f.computer.repository.updateLocation(hole, Json{{"final_depth", 3.2}}));
    // With the server gone the run can neither send the edit nor fetch the rows again. What the
    // queries find afterwards is thus what the tile itself left on the device.
    f.server.stop();
    f.tap("Download everything again");
    ASSERT_TRUE(waitFor([&] { return !f.computer.engine.syncing(); }));
    // An edit lives in two places, as a pending entry in the queue and as the dirty row with the
    // new value. Both must survive: the first is what gets sent, the second is what the user sees.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM mutations WHERE uuid = ? AND status = 'pending'", {hole}), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM locations WHERE uuid = ? AND dirty = 1 "
                      "AND json_extract(data, '$.final_depth') = 3.2", {hole}), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM meta WHERE key = 'sync.cursor' AND value <> ''"), 0)
        << "the next pull is a full one";
}

// Sign-out is refused while changes or photos wait to be sent, with the count in words.
TEST(SettingsScreen, SignOutRefusedWhileSending)
{
    SettingsFixture f;
    awaitTask(f.computer.repository.createProject(Json{{"name", "Quarry"}}, Json{{"title", "Pits"}}));
    f.tap("Sign out");
    ASSERT_TRUE(waitFor([&] { return f.alert().has_value(); }));
    EXPECT_EQ(f.alert()->title, "Still sending");
    EXPECT_EQ(f.alert()->lines,
        QStringList{"2 changes have not reached the server. Signing out now would lose them. Sync first."});
    EXPECT_EQ(f.alert()->buttons, QStringList{"OK"});
    drelk::test::screenshot(*f.root, "screens", "settings_still_sending");
    f.answer("OK");
    ASSERT_TRUE(waitFor([&] { return !f.alert(); }));
    // Answering "OK" only closes the alert; the account must still be there.
    EXPECT_TRUE(f.session.account());
    EXPECT_EQ(f.screen()->signOutButton()->text(), "Sign out");

    // Nothing queued, but a photo not uploaded yet.
    const QString hole = f.syncedHole();
    // The sync in syncedHole() also sent the two changes from the first half, so the photo is the
    // only thing left to count. That gives 1 and the singular wording.
    awaitTask(f.computer.repository.addPhoto(hole, QByteArray("jpeg"), Json{{"caption", "Face"}}, 4, 4));
    f.tap("Sign out");
    ASSERT_TRUE(waitFor([&] { return f.alert().has_value(); }));
    EXPECT_EQ(f.alert()->lines,
        QStringList{"1 change has not reached the server. Signing out now would lose it. Sync first."});
    f.answer("OK");
    EXPECT_TRUE(f.session.account());
}

// Changes the server refused do not block the sign-out; they, the rows they belong to and
// photos not yet sent stay for the same account's next sign-in.
TEST(SettingsScreen, SignOutKeepsWhatTheServerHasNotTaken)
{
    SettingsFixture f;
    const QString hole = f.syncedHole();
    awaitTask(f.computer.repository.updateLocation(hole, Json{{"final_depth", 4.0}}));
    awaitTask(f.computer.database.call([](kit::Connection& c) {
        // There is no WHERE, so every queued row is marked. This relies on the sync having left
        // none behind: the edit is then the only row, as the later counts of 1 expect.
        c.execute("UPDATE mutations SET status = 'rejected_validation', result = '{\"message\":\"No.\"}'");
    }));
    f.tap("Sign out");
    ASSERT_TRUE(waitFor([&] { return f.alert().has_value(); }));
    // The title tells the two paths apart: "Still sending" refuses, "Sign out?" asks. A refused
    // change does not count as unsent, so the question comes up.
    EXPECT_EQ(f.alert()->title, "Sign out?");
    EXPECT_EQ(f.alert()->lines, QStringList{"Signed in as field@example.com. Everything synced stays on the server; "
                                            "the copy on this device is removed."});
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as one between macro arguments.
    EXPECT_EQ(f.alert()->buttons, (QStringList{"Cancel", "Sign out"}));
    drelk::test::screenshot(*f.root, "screens", "settings_sign_out");
    f.answer("Cancel");
    ASSERT_TRUE(waitFor([&] { return !f.alert(); }));
    EXPECT_TRUE(f.session.account());

    f.tap("Sign out");
    ASSERT_TRUE(waitFor([&] { return f.alert().has_value(); }));
    f.answer("Sign out");
    ASSERT_TRUE(waitFor([&] { return f.root->shown() == kit::KelvorandApp::Shown::signedOut; }));
    EXPECT_TRUE(f.root->findChild<kit::SignInPage*>());
    // The refused change is kept together with the hole it belongs to; without that row the change
    // could not be shown in its context.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM mutations"), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM locations WHERE uuid = ?", {hole}), 1);

    // The same account signs in again and finds its refused change.
    f.signIn();
    ASSERT_TRUE(waitFor([&] { return f.screen() != nullptr; }));
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM mutations WHERE status = 'rejected_validation'"), 1);
    EXPECT_EQ(f.value("Needs review"), "1");
}

// Signs out through the session directly, past the page, which would refuse while a photo waits.
// This tests what the clearing of the pulled data keeps when no refusal stands in front of it.
TEST(SettingsScreen, SigningOutKeepsPhotosNotYetSent)
{
    SettingsFixture f(false);
    const QString hole = f.syncedHole();
    const QString photo = awaitTask(f.computer.repository.addPhoto(hole, QByteArray("jpeg"), Json::object(), 4, 4));
    // Makes sure the photo really counts as unsent; without this the checks below could pass for a
    // photo that needed no protection.
    ASSERT_GT(awaitTask(unsentChangeCount(f.computer.database)), 0);
    awaitTask(f.session.signOut());
    EXPECT_FALSE(f.session.account());
    // A photo has a row and, in a second table, its file. Both must stay, and the hole with them,
    // or the upload after the next sign-in would have nothing to send.
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM photos WHERE uuid = ? AND uploaded = 0", {photo}), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM photo_files WHERE uuid = ?", {photo}), 1);
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM locations WHERE uuid = ?", {hole}), 1);
    f.signIn();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM photos WHERE uuid = ?", {photo}), 1) << "the next sign-in keeps it";
    f.computer.sync();
    EXPECT_EQ(f.count("SELECT COUNT(*) FROM photos WHERE uuid = ? AND uploaded = 1", {photo}), 1);
    EXPECT_EQ(awaitTask(unsentChangeCount(f.computer.database)), 0);
}

// A sign-out that fails says so and can be tried again.
TEST(SettingsScreen, FailedSignOutSaysWhy)
{
    SettingsFixture f(false);
    // Declared after the fixture, so the window and the page inside it are destroyed first, while
    // the services still stand.
    QWidget window;
    // The theme is applied by hand because there is no app root here to do it.
    kit::applyTheme(&window, kit::appTheme(kit::Brightness::light));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* settings = new SettingsScreen(f.services(), f.preferences);
    layout->addWidget(settings);
    window.resize(400, 860);
    window.show();
    settle();
    // The co_return is never reached, but it makes the lambda a coroutine. The exception is then
    // kept in the task and comes out where the sign-out awaits it, not at the call itself.
    f.session.onSignOut = []() -> QCoro::Task<> { throw std::runtime_error("The disk is full."); co_return; };
    QTest::mouseClick(settings->signOutButton(), Qt::LeftButton);
    kit::ModalLayer* layer = nullptr;
    // The fixture's alert() and answer() search the root, which is null in this test, so the alert
    // is looked up in the window. The assignment inside the condition keeps the layer for the loop
    // below.
    ASSERT_TRUE(waitFor([&] { return (layer = window.findChild<kit::ModalLayer*>(kit::alertName)) && layer->isVisible(); }));
    for (QPushButton* b : layer->findChildren<QPushButton*>())
        if (b->text() == "Sign out")
            QTest::mouseClick(b, Qt::LeftButton);
    // The text is an optional without a value until something fails, so having one is the sign
    // that the failure has reached the page.
    ASSERT_TRUE(waitFor([&] { return settings->problem()->text().has_value(); }));
    EXPECT_EQ(*settings->problem()->text(), "Not signed out: The disk is full.");
    EXPECT_TRUE(settings->signOutButton()->isEnabled());
    EXPECT_EQ(settings->signOutButton()->text(), "Sign out");
}

} // namespace

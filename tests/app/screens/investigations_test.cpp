// The investigations and their holes on the phone layout, over a real database signed in
// to the local server: the home screen's texts, search, jobs filter and pull-to-sync; an
// investigation's holes with their states from a second device; the new hole sheet with
// its refusals, one hole for two Adds, a failed write and the sync after a new hole.
// Screenshots of the home screen, the investigation and the refusing sheet, light and dark.
#include "app/log/reference_store.h"
#include "app/screens/hole/location_editor.h"
#include "app/screens/home_screen.h"
#include "app/screens/investigation_screen.h"
#include "app/screens/new_hole_sheet.h"
#include "app/screens/phone_destinations.h"
#include "core/src/db/document_codec.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/office/app_lifecycle.h"
#include "core/src/office/app_shell.h"
#include "core/src/office/page_stack.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/shared_views.h"
#include "tests/app/screens/signed_in_phone.h"
#include "tests/support/settle.h"
#include "tests/support/engine_claims.h"
#include "tests/support/synced_computer.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollEvent>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace investigations_test {

using namespace drelk;
using testing_support::awaitTask;
using screens_test::Phone;

// Processes events until `done` holds (up to 20 s).
bool until(const std::function<bool()>& done)
{
    // One round handles the queued events, then destroys the widgets given to deleteLater(), which
    // processEvents() alone leaves standing, and only then asks `done`. Conditions such as `!gone`
    // on a QPointer depend on that order. `done` may be called many times, so it must be harmless
    // to repeat.
    return QTest::qWaitFor([&] {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done();
    }, 20000);
}

// Nothing is compared with the saved picture; it is there to be looked at. A name used twice
// replaces the earlier file, so callers put the theme or the case into the name.
void shot(QWidget& view, const QString& name)
{
    const QString dir = QStringLiteral(DRELK_ARTEFACTS "/screens/");
    QDir().mkpath(dir);
    // Pending layout and paint work is done first, so the picture shows the state the test has
    // just reached.
    QApplication::processEvents();
    view.grab().save(dir + name + QStringLiteral(".png"));
}

// Shots of the window on a tablet held upright and on its side, named by the theme;
// the window gets its phone size back.
void shotAtTabletSizes(QWidget& window, const QString& name)
{
    // The theme is read from the window itself, so the light and the dark part of a test can pass
    // the same name: "home" gives home_tablet_light and home_tablet_wide_light here, and the _dark
    // pair from a dark window.
    const QSize phone = window.size();
    const QString theme = kit::themeIsDark(&window) ? QStringLiteral("_dark") : QStringLiteral("_light");
    for (const auto& [size, tag] : {std::pair{QSize(820, 1180), "_tablet"}, std::pair{QSize(1180, 820), "_tablet_wide"}}) {
        window.resize(size);
        testing_support::runQueued();
        shot(window, name + QString::fromLatin1(tag) + theme);
    }
    window.resize(phone);
    // The condition holds at once, so this runs a single round of events: enough for the layout to
    // follow the phone size again before the caller goes on.
    until([] { return true; });
}

// A window of the phone shell at 400 × 760 over the phone's services.
std::unique_ptr<QWidget> phoneWindow(Phone& phone, kit::Brightness brightness, kit::AppShell*& shell)
{
    // The shell is a child of the window and is deleted with it. The caller gets the window to own
    // and `shell` as a plain pointer, which is valid only as long as that window lives.
    auto window = std::make_unique<QWidget>();
    kit::applyTheme(window.get(), kit::appTheme(brightness));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    shell = new kit::AppShell(phoneDestinations(phone.services(), phone.preferences), phone.session,
        phone.computer.engine, phone.lifecycle, window.get());
    layout->addWidget(shell);
    window->resize(400, 760);
    window->show();
    window->activateWindow();
    // A widget reports hasFocus() only in the active window, and refuseBh01() waits for the focus
    // to reach the sheet's fields.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The shell starts a sync when it opens. Waiting for its end keeps it from sending changes
    // that a test makes next and expects to find still unsent.
    EXPECT_TRUE(until([&] { return !phone.computer.engine.syncing(); }));
    return window;
}

// The phone shell in the light theme with the home screen on its first stack.
struct PhoneShell {
    // The order of these members matters. The server comes before the certificate file read from
    // it and before the phone that talks to it. `shell` must stand before `window`, whose
    // initialiser fills it in; placed after, its own nullptr would wipe the pointer. Destruction
    // runs backwards, so the window and its screens go before the services they use.
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    std::unique_ptr<Phone> phone = std::make_unique<Phone>(server);
    kit::AppShell* shell = nullptr;
    std::unique_ptr<QWidget> window = phoneWindow(*phone, kit::Brightness::light, shell);

    // The home screen is the bottom page of the first stack, so this finds it even with other
    // pages pushed on top, where top() returns the page in front.
    HomeScreen* home() const { return static_cast<HomeScreen*>(shell->stack(0)->widget(0)); }
    QWidget* top() const { return shell->stack(0)->top(); }
    Repository& repository() { return phone->computer.repository; }
};

// One text for each tile, in the order of the list. The callers look for a text with contains(),
// so they don't depend on how the list is sorted.
QStringList subtitles(const std::vector<ListTile*>& tiles)
{
    QStringList texts;
    for (ListTile* tile : tiles)
        texts << tile->subtitleLabel()->text();
    return texts;
}

// Goes through key events rather than setText(), so the field reports the text as edited by a
// user. The old text is selected and removed first; with an empty `text` the field is simply
// cleared.
void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// The button of the open action sheet with the label.
QPushButton* sheetButton(QWidget* window, const QString& label)
{
    // Null while no sheet is open or none of its visible buttons has the label, so a test can call
    // this again and again until the button turns up.
    QWidget* layer = window->findChild<QWidget*>(kit::actionSheetName);
    if (!layer)
        return nullptr;
    for (QPushButton* button : layer->findChildren<QPushButton*>())
        if (button->text() == label && button->isVisible())
            return button;
    return nullptr;
}

// `sheet` is assigned inside the condition, at each look. It is null if no sheet turned up within
// the wait, which the callers check before using it.
NewHoleSheet* openSheet(QWidget* window)
{
    NewHoleSheet* sheet = nullptr;
    until([&] { return (sheet = window->findChild<NewHoleSheet*>()) && sheet->isVisible(); });
    return sheet;
}

// Reads the stored documents from the table, not from the screen, so a test can tell what was
// written from what is shown. Rows come in the order of their insertion, which lets the caller
// take the last one as the newest hole.
std::vector<kit::Json> holesOf(Phone& phone, const QString& investigation)
{
    const QStringList texts = awaitTask(phone.computer.database.call([investigation](kit::Connection& c) {
        QStringList out;
        c.query("SELECT data FROM locations WHERE investigation_uuid = ? ORDER BY rowid", {investigation},
            [&out](const kit::SqlRow& row) { out << row.text("data"); });
        return out;
    }));
    std::vector<kit::Json> documents;
    for (const QString& text : texts)
        documents.push_back(kit::decodeDocument(text));
    return documents;
}

// "+", "Borehole", then bh01 and a depth typed and added: the sheet, refusing.
NewHoleSheet* refuseBh01(QWidget& window, InvestigationScreen& screen, const QString& proposed)
{
    // A function that returns a value cannot use ASSERT_, which returns nothing. So the steps here
    // use EXPECT_ and give back null when they cannot go on, and the callers assert on the result.
    QTest::mouseClick(screen.addButton(), Qt::LeftButton);
    QPushButton* borehole = nullptr;
    EXPECT_TRUE(until([&] { return (borehole = sheetButton(&window, "Borehole")); }));
    EXPECT_TRUE(sheetButton(&window, "Test pit"));
    if (!borehole)
        return nullptr;
    QTest::mouseClick(borehole, Qt::LeftButton);
    // The pointer turns null if the sheet is deleted meanwhile. That is why the waits and checks
    // below ask for `!sheet` before they reach into its fields.
    QPointer<NewHoleSheet> sheet = openSheet(&window);
    if (!sheet)
        return nullptr;
    EXPECT_TRUE(until([&] { return !sheet || sheet->identifierField()->hasFocus(); }));
    if (!sheet)
        return nullptr;
    EXPECT_EQ(sheet->identifierField()->placeholderText(), "BH01");
    // The proposal goes on from the highest number of its kind and fills no gaps: with BH01, BH02,
    // BH03 and TP01 it is BH04, and once BH10 has been added it is BH11, not BH04.
    EXPECT_EQ(sheet->identifierField()->text(), proposed) << "the next free identifier, as the office proposes";
    // Typed without clearing the field first. The refusal below names just "bh01", so the proposal
    // must have been selected and replaced by the typing; appended to it, the text would be
    // "BH04bh01", which no hole uses.
    QTest::keyClicks(sheet->identifierField(), "bh01");
    QTest::keyClick(sheet->identifierField(), Qt::Key_Return);
    EXPECT_TRUE(sheet->depthField()->hasFocus()) << "the action key moves on to the depth";
    QTest::keyClicks(sheet->depthField(), "3");
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    // There is no message text until something is refused, so the wait asks for one as well as for
    // the end of the save.
    EXPECT_TRUE(until([&] { return sheet->message()->text() && !sheet->saving(); }));
    // The comparison ignores case, since the stored identifier is BH01, while the message repeats
    // what was typed.
    EXPECT_EQ(sheet->message()->text(), "bh01 is already used in this investigation.");
    return sheet;
}

TEST(InvestigationsHome, EditableAndFinalFollowOneRule)
{
    struct Case {
        const char* document;
        bool editable;
    };
    // A true or false in `is_editable` decides, whatever the status says. Where it is absent, null
    // or of another type, the status decides, and there "final" closes the investigation. So
    // "final" with true is open, "draft" with false is closed, and "in_progress" with the text
    // "no" is open because that text is not a boolean.
    const std::vector<Case> cases = {
        {R"({})", true},
        {R"({"status":"final"})", false},
        {R"({"status":"final","is_editable":true})", true},
        {R"({"status":"draft","is_editable":false})", false},
        {R"({"status":"final","is_editable":null})", false},
        {R"({"status":"in_progress","is_editable":"no"})", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(investigationEditable(kit::Json::parse(c.document)), c.editable) << c.document;
    // The title is used when it has text; an empty or absent one gives way to the number, so an
    // empty title with number P-1 reads P-1.
    EXPECT_EQ(investigationHeading(kit::Json::parse(R"({"title":"","number":"P-1"})")), "P-1");
    EXPECT_EQ(investigationHeading(kit::Json::parse(R"({"number":"P-1"})")), "P-1");
    EXPECT_EQ(investigationHeading(kit::Json::parse(R"({"title":"North rail","number":"P-1"})")), "North rail");
    // Not numbered yet and without a title: named as the desktop names it, never blank.
    EXPECT_EQ(investigationHeading(kit::Json::parse(R"({"title":" ","number":""})")), "New investigation");
    EXPECT_EQ(investigationHeading(kit::Json::object()), "New investigation");
    // The subtitle joins the number, the project's name and the count of holes with middle dots. A
    // missing number takes its dot away with it, so the text starts with the project.
    InvestigationOnDevice unnumbered;
    unnumbered.investigation.data = QStringLiteral(R"({"project":{"name":"B-Field trial"}})");
    unnumbered.holeCount = 2;
    EXPECT_EQ(investigationSubtitle(unnumbered), "B-Field trial \u00B7 2 holes") << "no empty number before it";
    unnumbered.investigation.data = QStringLiteral(R"({"number":"P-7","project":{"name":"B-Field trial"}})");
    EXPECT_EQ(investigationSubtitle(unnumbered), "P-7 \u00B7 B-Field trial \u00B7 2 holes");
}

TEST(InvestigationsHome, SearchJobsCountsAndAPullThatSyncs)
{
    PhoneShell f;
    HomeScreen* home = f.home();
    // Until the first read of the database has ended, an empty list says nothing about what the
    // device holds, so the empty title is checked only after it.
    ASSERT_TRUE(until([&] { return !home->waiting(); }));
    EXPECT_EQ(home->emptyTitle(), "No open investigations");
    // segment(true) is the "My jobs" half of the filter and segment(false) the one listing all.
    // The filter stays hidden while the user has no job of their own.
    EXPECT_FALSE(home->segment(true)->isVisibleTo(home));

    const CreatedProject rail = awaitTask(f.repository().createProject(kit::Json{{"name", "North rail"}},
        kit::Json{{"number", "P-1"}, {"title", "Stage 2 boreholes"}}));
    awaitTask(f.repository().createLocation(rail.log, kit::Json{{"identifier", "BH01"}}));
    // The sync stands between the holes on purpose: BH01 goes to the server, while BH02 and TP01
    // are written after it and stay queued. That gives the "3 holes · 2 to send" awaited below.
    f.phone->computer.sync();
    awaitTask(f.repository().createLocation(rail.log, kit::Json{{"identifier", "BH02"}}));
    awaitTask(f.repository().createLocation(rail.log, kit::Json{{"identifier", "TP01"}, {"location_type", "trial_pit"}}));
    const CreatedProject quarry = awaitTask(f.repository().createProject(kit::Json{{"name", "Quarry"}},
        kit::Json{{"number", "Q-7"}, {"title", ""}, {"status", "final"}}));
    // With `is_editable` taken out of the document the status "final" decides alone, and the
    // emptied title makes the tile fall back to the number.
    f.phone->exec("UPDATE investigations SET data = json_set(json_remove(data, '$.is_editable'), '$.title', '') "
                  "WHERE uuid = ?", {quarry.log});
    ASSERT_TRUE(until([&] { return home->tiles().size() == 2; }));
    // Awaited apart from the number of tiles, because two tiles can be listed before the counts in
    // their subtitles have caught up.
    ASSERT_TRUE(until([&] { return subtitles(home->tiles()).contains("P-1 · North rail · 3 holes · 2 to send"); }))
        << subtitles(home->tiles()).join(" | ").toStdString();
    ListTile* railTile = home->findChild<ListTile*>("investigation:" + rail.log);
    ListTile* quarryTile = home->findChild<ListTile*>("investigation:" + quarry.log);
    ASSERT_TRUE(railTile && quarryTile);
    EXPECT_EQ(railTile->titleLabel()->text(), "Stage 2 boreholes");
    EXPECT_EQ(railTile->trailingLabel()->text(), "");
    EXPECT_EQ(quarryTile->titleLabel()->text(), "Q-7") << "no title: the number stands for it";
    EXPECT_EQ(quarryTile->trailingLabel()->text(), "Final");
    shot(*f.window, "home_light");
    shotAtTabletSizes(*f.window, "home");

    // Searching by typing: number, project, spaces only, nothing.
    struct Search {
        QString typed;
        QStringList shown;
        std::optional<QString> empty;
    };
    // The expected titles are sorted, as the loop sorts what it finds. "north" matches the project
    // North rail, though the tile is titled "Stage 2 boreholes", and "q-7" finds Q-7 regardless of
    // case. Spaces alone filter nothing. The empty title is absent whenever a tile is shown.
    const std::vector<Search> searches = {
        {"north", {"Stage 2 boreholes"}, std::nullopt},
        {"q-7", {"Q-7"}, std::nullopt},
        {"   ", {"Q-7", "Stage 2 boreholes"}, std::nullopt},
        {"zzz", {}, QString("No investigations match")},
    };
    for (const Search& s : searches) {
        // The tiles are read straight after the typing with no wait in between, so the filter has
        // to act while the key events are handled.
        typeInto(home->searchField(), s.typed);
        QStringList shown;
        for (ListTile* tile : home->tiles())
            shown << tile->titleLabel()->text();
        shown.sort();
        EXPECT_EQ(shown, s.shown) << s.typed.toStdString();
        EXPECT_EQ(home->emptyTitle(), s.empty) << s.typed.toStdString();
    }
    shot(*f.window, "home_no_match");
    typeInto(home->searchField(), "");

    // A job of the user's: "My jobs" lists only its investigation; the search row comes first.
    f.phone->exec("INSERT INTO jobs (uuid, data, server_id) VALUES ('job-9', ?, 9)",
        {QString(R"({"assigned":true,"number":"J-9","title":"Quarry extension"})")});
    // The investigation points to its job by the job's server id, 9, and not by its uuid.
    // `assigned` in the job's document is what makes it one of the user's own.
    f.phone->exec("UPDATE investigations SET job_id = 9, updated_at = updated_at WHERE uuid = ?", {quarry.log});
    ASSERT_TRUE(until([&] { return home->segment(true)->isVisibleTo(home); }));
    // When the first own job arrives the filter appears with "My jobs" already chosen, so the list
    // drops from two tiles to one without a click.
    EXPECT_TRUE(home->segment(true)->isChecked());
    EXPECT_EQ(home->tiles().size(), 1u);
    shot(*f.window, "home_my_jobs");
    typeInto(home->searchField(), "extension");
    EXPECT_EQ(home->tiles().size(), 1u) << "the job's title is searched";
    // North rail exists but belongs to no job of the user's: the search looks only within the
    // chosen half of the filter, so nothing matches.
    typeInto(home->searchField(), "north");
    EXPECT_EQ(home->emptyTitle(), "No investigations match");
    typeInto(home->searchField(), "");
    QTest::mouseClick(home->segment(false), Qt::LeftButton);
    EXPECT_EQ(home->tiles().size(), 2u);
    // Both documents change while the full list is showing, and the job loses its title. Back on
    // "My jobs" the tile must read Q-8, so a change made behind the other half is not lost.
    f.phone->exec("UPDATE jobs SET data = ? WHERE uuid = 'job-9'", {QString(R"({"assigned":true,"number":"J-9"})")});
    f.phone->exec("UPDATE investigations SET data = json_set(data, '$.number', 'Q-8') WHERE uuid = ?", {quarry.log});
    QTest::mouseClick(home->segment(true), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return home->tiles().size() == 1 && home->tiles()[0]->titleLabel()->text() == "Q-8"; }));
    // An empty document is no longer assigned to the user. The filter goes, and with it the choice
    // of "My jobs" made above; otherwise the list would stay narrowed with no control to widen it.
    f.phone->exec("UPDATE jobs SET data = '{}' WHERE uuid = 'job-9'");
    f.phone->exec("UPDATE investigations SET data = json_set(data, '$.number', 'Q-7') WHERE uuid = ?", {quarry.log});
    ASSERT_TRUE(until([&] { return !home->segment(true)->isVisibleTo(home); }));
    EXPECT_EQ(home->tiles().size(), 2u) << "without own jobs every investigation is listed";

    // A pull runs a sync: the changes are sent and the count goes.
    QScrollEvent drag(QPointF(0, -100), QPointF(0, -100), QScrollEvent::ScrollUpdated);
    // The event reports the content dragged 100 pixels past its top, in place of a finger. It is
    // delivered directly, so refreshing() can be checked on the next line without a wait.
    QCoreApplication::sendEvent(home->page()->scrollArea()->viewport(), &drag);
    EXPECT_TRUE(home->page()->refreshing());
    ASSERT_TRUE(until([&] { return !home->page()->refreshing(); }));
    // The end of refreshing() tells only that the sync is over; whether it worked is told by
    // lastError().
    EXPECT_FALSE(f.phone->computer.engine.lastError());
    EXPECT_TRUE(until([&] { return subtitles(home->tiles()).contains("P-1 · North rail · 3 holes"); }))
        << subtitles(home->tiles()).join(" | ").toStdString();

    // A tile opens the investigation.
    QTest::mouseClick(home->findChild<ListTile*>("investigation:" + rail.log), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return dynamic_cast<InvestigationScreen*>(f.top()); }));
    auto* screen = static_cast<InvestigationScreen*>(f.top());
    ASSERT_TRUE(until([&] { return screen->tiles().size() == 3; }));
    // Its list of holes, too short to fill the page, syncs on a pull as well.
    QScrollEvent pulled(QPointF(0, -100), QPointF(0, -100), QScrollEvent::ScrollUpdated);
    QCoreApplication::sendEvent(screen->page()->scrollArea()->viewport(), &pulled);
    EXPECT_TRUE(screen->page()->refreshing());
    ASSERT_TRUE(until([&] { return !screen->page()->refreshing(); }));
    EXPECT_FALSE(f.phone->computer.engine.lastError());
    // A hole's tile opens the hole editor, which goes back by itself.
    QTest::mouseClick(screen->tiles()[0], Qt::LeftButton);
    ASSERT_TRUE(until([&] { return dynamic_cast<LocationEditor*>(f.top()); }));
    // Coming back must show the same screen object that was left below the editor, not a new one,
    // which is why the wait compares pointers.
    QTest::mouseClick(f.top()->findChild<QToolButton*>("back"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return f.top() == screen; }));
    QTest::mouseClick(screen->page()->backButton(), Qt::LeftButton);
    EXPECT_TRUE(until([&] { return f.top() == home; }));
}

TEST(InvestigationScreen, HoleStatesFromAnotherDeviceAndTheNewHoleSheet)
{
    PhoneShell f;
    const CreatedProject rail = awaitTask(f.repository().createProject(kit::Json{{"name", "North rail"}},
        kit::Json{{"number", "P-1"}, {"title", "Stage 2 boreholes"}}));
    const QString bh01 = awaitTask(f.repository().createLocation(rail.log,
        kit::Json{{"identifier", "BH01"}, {"status", "in_progress"}, {"final_depth", 4.25}}));
    const QString tp01 = awaitTask(f.repository().createLocation(rail.log,
        kit::Json{{"identifier", "TP01"}, {"location_type", "trial_pit"}, {"status", "complete"}}));
    const QString bh02 = awaitTask(f.repository().createLocation(rail.log, kit::Json{{"identifier", "BH02"}}));
    // Gives the three holes made so far their server ids, which the claims further down refer to.
    f.phone->computer.sync();

    // The office, a workspace administrator, locks BH01 from its own computer.
    ASSERT_TRUE(f.server.grantAdmin(QStringLiteral("office@example.com")));
    test::SyncedComputer office(f.server, "office@example.com");
    // The first sync brings the holes to the office, which has a database of its own and could not
    // update BH01 before. The second sends the lock, and the phone's sync after it fetches the
    // lock.
    office.sync();
    awaitTask(office.repository.updateLocation(bh01, kit::Json{{"is_locked", true}}));
    office.sync();
    f.phone->computer.sync();
    // Written after the phone's last sync, so this hole is still waiting and shows as "Unsent".
    const QString bh03 = awaitTask(f.repository().createLocation(rail.log, kit::Json{{"identifier", "BH03"}}));
    // TP01 is held by a named device, BH02 by one without a name.
    const auto serverId = [&](const QString& uuid) {
        // Used for TP01 and BH02, which went through the sync above. The result is dereferenced
        // without a check, so don't call it for a hole like BH03 that has not been sent.
        return awaitTask(f.phone->computer.database.call([uuid](kit::Connection& c) {
            return c.queryValue("SELECT server_id FROM locations WHERE uuid = ?", {uuid});
        }));
    };
    f.phone->exec("INSERT INTO claims (uuid, location_id, device_uuid, device_name) VALUES ('c1', ?, 'rig', 'Rig tablet')",
        {*serverId(tp01)});
    f.phone->exec("INSERT INTO claims (uuid, location_id, device_uuid) VALUES ('c2', ?, 'other')", {*serverId(bh02)});
    f.phone->exec("UPDATE locations SET updated_at = updated_at");

    auto* screen = new InvestigationScreen(f.phone->services(), rail.log, f.shell->stack(0));
    f.shell->stack(0)->push(screen);
    ASSERT_TRUE(until([&] { return screen->tiles().size() == 4; }));
    struct Tile {
        QString uuid;
        QString subtitle;
        QString trailing;
    };
    // One state for each tile: a lock, a holder without a name, a change not sent and a named
    // holder. BH02 and BH03 were created with nothing but an identifier, so "Borehole" and
    // "Planned" are what a hole shows when no type or status is given.
    const std::vector<Tile> expected = {
        {bh01, "Borehole · 4.25 m · In progress", "Locked"},
        // No final depth is given for these: none is shown.
        {bh02, "Borehole · Planned", "Held"},
        {bh03, "Borehole · Planned", "Unsent"},
        {tp01, "Test pit · Complete", "Rig tablet"},
    };
    // Four tiles may be listed before the claims are shown, so the holder's name is awaited before
    // the labels are compared one by one.
    ASSERT_TRUE(until([&] { return screen->findChild<ListTile*>("hole:" + tp01)->trailingLabel()->text() == "Rig tablet"; }));
    for (const Tile& t : expected) {
        ListTile* tile = screen->findChild<ListTile*>("hole:" + t.uuid);
        ASSERT_TRUE(tile) << t.subtitle.toStdString();
        EXPECT_EQ(tile->subtitleLabel()->text(), t.subtitle);
        EXPECT_EQ(tile->trailingLabel()->text(), t.trailing) << t.subtitle.toStdString();
    }
    ASSERT_TRUE(until([&] { return screen->page()->barTitle()->text() == "P-1"; }));
    EXPECT_EQ(screen->heading()->titleLabel()->text(), "Stage 2 boreholes");
    EXPECT_EQ(screen->heading()->subtitleLabel()->text(), "4 holes");
    ASSERT_TRUE(screen->addButton()->isVisibleTo(screen));
    shot(*f.window, "investigation_light");
    shotAtTabletSizes(*f.window, "investigation");

    // "+", "Borehole": bh01 is refused as BH01's identifier.
    QPointer<NewHoleSheet> sheet = refuseBh01(*f.window, *screen, "BH04");
    ASSERT_TRUE(sheet);
    shot(*f.window, "new_hole_refusing_light");

    // A blank identifier and a bad depth: only the identifier's message.
    typeInto(sheet->identifierField(), "  ");
    typeInto(sheet->depthField(), "deep");
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !sheet->saving(); }));
    EXPECT_EQ(sheet->message()->text(), "Give the hole an identifier, such as BH01.");

    // A failed write says so and lets Add work again.
    f.phone->exec("CREATE TRIGGER refuse BEFORE INSERT ON locations BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    typeInto(sheet->identifierField(), "BH09");
    typeInto(sheet->depthField(), "2");
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return sheet->message()->text()->startsWith("Not saved: "); }));
    EXPECT_TRUE(sheet->message()->text()->contains("disk full")) << sheet->message()->text()->toStdString();
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    EXPECT_EQ(sheet->addButton()->text(), "Add");
    // Must go before the next save, which inserts into the same table.
    f.phone->exec("DROP TRIGGER refuse");

    // Two Adds and a submit while the first save runs make one hole; 12.5 is stored as a
    // number, trimmed identifier, and a sync follows.
    const size_t before = holesOf(*f.phone, rail.log).size();
    typeInto(sheet->identifierField(), "  BH10 ");
    typeInto(sheet->depthField(), "12.5");
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->addButton()->isEnabled()) << "Add waits for the save";
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    // Return in the depth field is a second way to submit that does not pass through the disabled
    // button, so the sheet has to refuse it by itself while a save is running.
    QTest::keyClick(sheet->depthField(), Qt::Key_Return);
    QPointer<NewHoleSheet> gone(sheet);
    ASSERT_TRUE(until([&] { return !gone; })) << "the sheet closes once the hole is written";
    // Either sign will do: a sync on the local server can be over between two looks, and then the
    // fifth tile is what remains to be seen.
    ASSERT_TRUE(until([&] { return f.phone->computer.engine.syncing() || screen->tiles().size() == 5; }));
    const std::vector<kit::Json> holes = holesOf(*f.phone, rail.log);
    ASSERT_EQ(holes.size(), before + 1) << "one hole for two Adds and a submit";
    const kit::Json& made = holes.back();
    EXPECT_EQ(made.value("identifier", ""), "BH10");
    ASSERT_TRUE(made["final_depth"].is_number());
    EXPECT_EQ(made["final_depth"].get<double>(), 12.5);
    EXPECT_EQ(made.value("status", ""), "in_progress");
    EXPECT_EQ(made.value("location_type", ""), "borehole");
    // The date is that of the day of the run, so only its length is checked here: ten characters,
    // as in 2026-12-16. ChecksInOrder compares the full value with a fixed day.
    EXPECT_EQ(made.value("started_at", "").size(), 10u);
    // The sync started at once takes the new hole to the server.
    EXPECT_TRUE(until([&] {
        // Both must hold: no sync running, and the "Unsent" of BH03 gone. BH03 had been waiting
        // since before the sheet was opened, so it shows that the sync sends the older changes
        // too.
        return !f.phone->computer.engine.syncing()
            && screen->findChild<ListTile*>("hole:" + bh03)->trailingLabel()->text().isEmpty();
    })) << "the sync after the new hole sends what waits";

    // The same screens in a dark window.
    kit::AppShell* darkShell = nullptr;
    // A second shell over the same phone, with stacks of its own, so it lists the same
    // investigation and its five holes. Declared after `f`, it is destroyed first, while the
    // services it uses still exist.
    std::unique_ptr<QWidget> dark = phoneWindow(*f.phone, kit::Brightness::dark, darkShell);
    auto* home = static_cast<HomeScreen*>(darkShell->stack(0)->widget(0));
    ASSERT_TRUE(until([&] { return home->tiles().size() == 1; }));
    shot(*dark, "home_dark");
    shotAtTabletSizes(*dark, "home");
    auto* darkScreen = new InvestigationScreen(f.phone->services(), rail.log, darkShell->stack(0));
    darkShell->stack(0)->push(darkScreen);
    ASSERT_TRUE(until([&] { return darkScreen->tiles().size() == 5 && darkScreen->page()->barTitle()->text() == "P-1"; }));
    shot(*dark, "investigation_dark");
    shotAtTabletSizes(*dark, "investigation");
    ASSERT_TRUE(refuseBh01(*dark, *darkScreen, "BH11"));
    shot(*dark, "new_hole_refusing_dark");
}

TEST(InvestigationScreen, AFinalisedInvestigationTakesNoHoles)
{
    PhoneShell f;
    const CreatedProject pits = awaitTask(f.repository().createProject(kit::Json{{"name", "Quarry"}},
        kit::Json{{"number", "F-1"}, {"title", "Closed pits"}, {"status", "final"}}));
    // Without the flag the investigation is closed by its status alone.
    f.phone->exec("UPDATE investigations SET data = json_remove(data, '$.is_editable') WHERE uuid = ?", {pits.log});
    auto* screen = new InvestigationScreen(f.phone->services(), pits.log);
    f.shell->stack(0)->push(screen);
    ASSERT_TRUE(until([&] { return screen->page()->barTitle()->text() == "F-1"; }));
    EXPECT_FALSE(screen->addButton()->isVisibleTo(screen));
    EXPECT_EQ(screen->heading()->subtitleLabel()->text(), "0 holes · finalised");
    EXPECT_EQ(screen->emptyText(), "This investigation is finalised and cannot be added to.");
    // In a tablet window beside the sidebar.
    f.window->resize(1280, 800);
    until([] { return true; });
    shot(*f.window, "investigation_finalised_1280");

    // A missing investigation counts as open, with an empty number and title.
    auto* missing = new InvestigationScreen(f.phone->services(), "no-such-investigation");
    f.shell->stack(0)->push(missing);
    // The empty text is absent until the read has ended, even for an investigation that does not
    // exist. The + button then shows, in line with the rule that an empty document is editable.
    ASSERT_TRUE(until([&] { return missing->emptyText().has_value(); }));
    EXPECT_TRUE(missing->addButton()->isVisibleTo(missing));
    EXPECT_EQ(missing->heading()->subtitleLabel()->text(), "0 holes");
    EXPECT_TRUE(missing->emptyText()->startsWith("Add a borehole or test pit with the + button."));
}

TEST(NewHoleSheet, AnIdentifierTakenOnlyOnTheServerComesBackForReview)
{
    PhoneShell f;
    const CreatedProject rail = awaitTask(f.repository().createProject(kit::Json{{"name", "North rail"}},
        kit::Json{{"number", "P-1"}, {"title", "Stage 2 boreholes"}}));
    // Puts the investigation on the server, where the rig can find it.
    f.phone->computer.sync();
    // Another device adds BH20 to the investigation before this one hears of it.
    test::SyncedComputer rig(f.server, "rig@example.com");
    // This sync fetches the investigation so that the rig can add a hole to it, and the one after
    // the write sends BH20. The phone must not sync in between, or its own sheet would already
    // refuse the identifier.
    rig.sync();
    awaitTask(rig.repository.createLocation(rail.log, kit::Json{{"identifier", "BH20"}}));
    rig.sync();

    auto* screen = new InvestigationScreen(f.phone->services(), rail.log, f.shell->stack(0));
    f.shell->stack(0)->push(screen);
    ASSERT_TRUE(until([&] { return screen->page()->barTitle()->text() == "P-1"; }));
    // Starts the flow behind the + button directly. The task ends only after the sheet has been
    // dealt with, so it is kept here while the fields are filled and awaited afterwards; awaiting
    // it at once would block the test.
    auto adding = screen->addHole("borehole");
    NewHoleSheet* sheet = openSheet(f.window.get());
    ASSERT_TRUE(sheet);
    // The phone knows of no hole yet, so numbering starts at the beginning. Had it heard of BH20,
    // the proposal would be higher.
    EXPECT_EQ(sheet->identifierField()->text(), "BH01");
    QTest::keyClicks(sheet->identifierField(), "bh20 ");
    QTest::keyClicks(sheet->depthField(), "0");
    QTest::keyClick(sheet->depthField(), Qt::Key_Return);
    awaitTask(std::move(adding));
    // The sync the new hole started ends with the server's refusal, kept for review.
    std::vector<kit::Mutation> refused;
    // The queue is read only between syncs, and again at each look, until the refused change is in
    // it.
    ASSERT_TRUE(until([&] {
        if (f.phone->computer.engine.syncing())
            return false;
        refused = awaitTask(f.phone->computer.engine.queue().unresolved());
        return !refused.empty();
    }));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].status, "conflict");
    // A missing result becomes an empty object, so the checks below fail with a message instead of
    // the parser throwing.
    const kit::Json verdict = kit::Json::parse(refused[0].result.value_or("{}").toStdString());
    EXPECT_EQ(verdict.value("reason", ""), "identifier_taken");
    EXPECT_EQ(verdict.value("message", ""), "bh20 is already used in this investigation.");
    EXPECT_FALSE(verdict.contains("server_record"));
    // The list marks the refused hole as waiting in the review and counts it apart from
    // the other device's BH20.
    const QString mine = refused[0].uuid;
    ASSERT_TRUE(until([&] { return screen->tiles().size() == 2; }));
    ASSERT_TRUE(until([&] { return screen->findChild<ListTile*>("hole:" + mine)->trailingLabel()->text() == "Needs review"; }));
    // Two tiles but "1 hole": the refused one is left out of the first number and counted in the
    // second.
    EXPECT_EQ(screen->heading()->subtitleLabel()->text(), "1 hole · 1 needs review");
    for (ListTile* tile : screen->tiles())
        if (tile->objectName() != "hole:" + mine) {
            EXPECT_NE(tile->trailingLabel()->text(), "Needs review");
        }
    shot(*f.window, "investigation_clash_light");
}

TEST(NewHoleSheet, ChecksInOrder)
{
    const QDate day(2026, 12, 16);
    // The stored " tp02 " has spaces and small letters, and " TP02" is typed with a leading space.
    // They still clash, so both sides are trimmed and compared without regard to case; the message
    // shows the typed text trimmed.
    const QStringList existing = {"BH01", " tp02 "};
    struct Case {
        QString identifier;
        QString depth;
        std::optional<QString> message;
    };
    // Given for a depth that is no usable number: empty, negative, "nan", "inf", or "1e999", which
    // is too large for a double. 5001 is a proper number beyond the limit and gets a message
    // naming the range.
    const QString depthMessage = "Enter the final depth in metres (0 if not yet drilled).";
    // The first row has two mistakes, no identifier and the depth "x", and gets the identifier's
    // message, so that check comes first. Zero passes as a depth, and 81 characters are one more
    // than allowed.
    const std::vector<Case> cases = {
        {"", "x", QString("Give the hole an identifier, such as BH01.")},
        {"BH05", "", depthMessage},
        {"BH05", "-1", depthMessage},
        {"BH05", "nan", depthMessage},
        {"BH05", "inf", depthMessage},
        {"BH05", "1e999", depthMessage},
        {"BH05", "0", std::nullopt},
        {" TP02", "1", QString("TP02 is already used in this investigation.")},
        {"BH05", "5001", QString("Enter the final depth in metres (0 to 5000).")},
        {QString(81, 'B'), "1", QString("At most 80 characters.")},
    };
    for (const Case& c : cases) {
        const NewHoleRefusal check = checkNewHoleSheet(c.identifier, c.depth, "borehole", existing, day);
        EXPECT_EQ(check.message, c.message) << c.identifier.toStdString() << " / " << c.depth.toStdString();
    }
    const NewHoleRefusal made = checkNewHoleSheet(" BH05 ", " 12.5 ", "trial_pit", existing, day);
    // Compared as text, so the order of the keys counts too. The identifier and the depth lose
    // their spaces, and the depth is a number without quotes.
    EXPECT_EQ(kit::dumpJson(made.document), R"({"identifier":"BH05","location_type":"trial_pit","status":"in_progress",)"
                                            R"("final_depth":12.5,"started_at":"2026-12-16"})");
}

} // namespace investigations_test

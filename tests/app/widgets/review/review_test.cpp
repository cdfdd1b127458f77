// The sync review over real verdicts of the local server: two devices of one account make
// a strata row and a project conflict, a hole locked in the office refuses a change, and a
// new hole takes an identifier already used. Each card names its hole, record and depths
// and the clashing values; each way out, the rename of a new hole among them, goes through
// the database and the next sync; the texts of every kind of verdict come from one table.
#include "app/log/reference_store.h"
#include "app/screens/hole/location_editor.h"
#include "app/screens/hole/record_list.h"
#include "app/widgets/log/sheet_presentation.h"
#include "app/widgets/review/review_texts.h"
#include "app/widgets/review/sync_review_screen.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/office/page_stack.h"
#include "core/src/session.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/large_title_page.h"
#include "tests/app/screens/screen_waits.h"
#include "tests/support/engine_claims.h"
#include "tests/support/screenshot.h"
#include "tests/support/synced_computer.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

// One device: its synced computer with the claims, reference data and session the screens use.
struct Device {
    // The initialiser list doesn't set the order of construction; the order of the member
    // declarations below does.
    Device(testing_support::LocalServer& server)
        : computer(server, "ann@example.com")
        , sessionApi(server.origin())
        , session(sessionApi, store)
    {
        // Loaded in the constructor, so that services() hands the screens a reference that already
        // holds its schema.
        reference.loadBundledSchema();
    }
    // Binds a page to this device's own repository, engine and claims, so a review opened with the
    // field's services shows the field's queue and not the office's.
    ScreenServices services() { return {session, computer.repository, computer.engine, reference, claims.keeper}; }
    // Runs the query through the database's own call and waits for it. No value gives 0, so a zero
    // can mean that no row matched. std::get throws on a value of another type, so pass it integer
    // columns or COUNT queries.
    long long count(const char* sql, const kit::SqlValues& values = {})
    {
        return awaitTask(computer.database.call([sql, values](kit::Connection& c) {
            const auto value = c.queryValue(sql, values);
            return value ? std::get<long long>(value->variant()) : 0LL;
        }));
    }
    // Gives an empty string both when no row matches and when the value isn't text, so a wrong
    // query fails the comparison in the test instead of throwing.
    QString text(const char* sql, const kit::SqlValues& values = {})
    {
        return awaitTask(computer.database.call([sql, values](kit::Connection& c) {
            const auto value = c.queryValue(sql, values);
            return value && std::holds_alternative<QString>(value->variant()) ? std::get<QString>(value->variant())
                                                                                : QString();
        }));
    }
    // The queued changes of one record or hole, with their status and verdict. An empty result
    // means nothing is queued for it any more, which the tests read as sent and taken, or
    // discarded. The query sets no order, so callers check the size before they rely on an index,
    // or expect a single row.
    std::vector<kit::Mutation> mutationsOf(const QString& uuid)
    {
        std::vector<kit::Mutation> out;
        // The callback writes into the local vector by reference; that holds because awaitTask
        // doesn't return until the call is done.
        awaitTask(computer.database.call([&out, uuid](kit::Connection& c) {
            c.query("SELECT * FROM mutations WHERE uuid = ?", {uuid},
                [&out](const kit::SqlRow& row) { out.push_back(kit::Mutation::read(row)); });
        }));
        return out;
    }

    // Members are built in this order and destroyed in reverse: the claims need the computer, and
    // the session needs both the store and the API. Moving one above what it uses would hand it an
    // object that isn't built yet.
    test::SyncedComputer computer;
    test::ComputerClaims claims{computer, "Field tablet"};
    ReferenceStore reference;
    kit::MemoryDeviceStore store;
    kit::Api sessionApi;
    kit::Session session;
};

// The review of the second device, on a phone-sized themed window.
// The account is a workspace administrator, who alone may lock a hole.
testing_support::LocalServer& administeredBy(testing_support::LocalServer& server, const QString& email)
{
    // Runs while the fixture's office member is being initialised, so the account has its rights
    // before the device's computer is built with it. EXPECT is used because ASSERT can't be used
    // in a function that returns a value.
    EXPECT_TRUE(server.grantAdmin(email));
    return server;
}

// Two devices of one account on one server, and a window that shows the field device's review. The
// order of the members matters: the server and its certificate come before the devices that
// connect to it, and the window comes last, so its pages are destroyed before the field device
// they work on.
struct ReviewFixture {
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    Device office{administeredBy(server, QStringLiteral("ann@example.com"))};
    Device field{server};
    QWidget window;
    kit::PageStack* stack = nullptr;
    SyncReviewScreen* review = nullptr;

    // Opens the review, or replaces the open one with a fresh screen in the given brightness. It
    // may be called again in the same test, but cards fetched before belong to the popped screen
    // and must be looked up again. An ASSERT that fails here leaves this method and not the test
    // that called it.
    void open(kit::Brightness brightness = kit::Brightness::light)
    {
        kit::applyTheme(&window, kit::appTheme(brightness));
        // The layout and the stack are made on the first call; later calls reuse them and change
        // the theme and the top page.
        if (!window.layout()) {
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            stack = new kit::PageStack(&window);
            // A plain page at the bottom, so that the review has something to be pushed from and
            // the stack isn't empty after it is popped.
            stack->push(new QLabel(QStringLiteral("Settings")));
            layout->addWidget(stack);
        }
        // Without the pop a second call would push a review over the old one, and both would
        // follow the same queue.
        if (review)
            stack->pop();
        window.resize(400, 800);
        window.show();
        ASSERT_TRUE(pushSyncReview(stack->top(), field.services()));
        // The cast rests on the push just checked: the review is now the top page.
        review = static_cast<SyncReviewScreen*>(stack->top());
        // The review reads the queue after it is shown. Until its first read, an empty list of
        // cards says nothing about the queue.
        ASSERT_TRUE(waitFor([&] { return review->reads() > 0; }));
    }
    // Finds a card by its exact title and returns null when there is none, which the tests use to
    // see that a card has gone. With two cards of one title it gives the first, so the test with
    // two waiting strata walks the cards instead.
    ReviewCard* card(const QString& title) const
    {
        for (ReviewCard* card : review->cards())
            if (card->title()->text() == title)
                return card;
        return nullptr;
    }
    // Goes into the failure messages, to show which cards were there when the count was wrong.
    QStringList titles() const
    {
        QStringList out;
        for (ReviewCard* card : review->cards())
            out << card->title()->text();
        return out;
    }
    // Keeps the order of the card's buttons, so comparing the result checks the order as well as
    // the words.
    static QStringList labels(const ReviewCard* card)
    {
        QStringList out;
        for (QAbstractButton* button : card->buttons())
            out << button->text();
        return out;
    }
    // Looks for layers by the object name of alerts and skips hidden ones, as a closed alert may
    // still be a child of the window. An empty list therefore means that no alert is open.
    QStringList alertButtons() const
    {
        QStringList out;
        for (auto* layer : window.findChildren<kit::ModalLayer*>(QString::fromLatin1(kit::alertName)))
            if (layer->isVisible())
                for (QPushButton* b : layer->findChildren<QPushButton*>())
                    out << b->text();
        return out;
    }
    // Clicks the button with this text in the visible alert, and fails the test without stopping
    // it if there is none.
    void clickInAlert(const QString& text)
    {
        for (auto* layer : window.findChildren<kit::ModalLayer*>(QString::fromLatin1(kit::alertName)))
            if (layer->isVisible())
                for (QPushButton* b : layer->findChildren<QPushButton*>())
                    if (b->text() == text) {
                        // The loops are left straight after the click, because the click can close
                        // the alert and the lists being walked would then hold stale buttons.
                        QTest::mouseClick(b, Qt::LeftButton);
                        settle();
                        return;
                    }
        ADD_FAILURE() << "no alert button " << text.toStdString();
    }
};

// The titles serve as keys to find the cards. Each joins the verdict, the operation and the
// subject, so the two conflicts on existing rows differ by their subject, while the taken
// identifier differs by "new".
const QString strataTitle = QStringLiteral("Conflict · changed strata row");
const QString projectTitle = QStringLiteral("Conflict · changed projects row");
const QString lockedTitle = QStringLiteral("Locked · changed hole");
const QString identifierTitle = QStringLiteral("Conflict · new hole");

// The steps build on each other: four cards are made by one sync, then settled one by one, and the
// last sync brings back the one whose cause remains. Moving a step changes the card counts that
// later steps wait for.
TEST(SyncReview, RealVerdictsAndTheirWaysOut)
{
    ReviewFixture f;
    // Opened before there is any data and kept open through the syncs, so the cards that appear
    // later also show that the open review follows the queue by itself.
    f.open();
    EXPECT_TRUE(f.review->showsEmptyState());
    EXPECT_TRUE(f.review->cards().empty());
    drelk::test::screenshot(f.window, "screens", "review_empty_light");

    // The office makes the project with two holes and a stratum; the field device pulls them.
    Repository& office = f.office.computer.repository;
    Repository& field = f.field.computer.repository;
    const CreatedProject made = awaitTask(office.createProject(Json{{"name", "Quarry"}}, Json{{"title", "Stage 1"}}));
    const QString hole = awaitTask(office.createLocation(made.log, Json{{"identifier", "BH01"}}));
    const QString locked = awaitTask(office.createLocation(made.log, Json{{"identifier", "BH02"}}));
    const QString stratum = awaitTask(office.saveRecord(
        Json{{"top_depth", 0}, {"bottom_depth", 1.5}, {"description", "Sandy CLAY"}}, hole, "strata"));
    // The office must send before the field pulls; the other way round the field would have no
    // project, hole or stratum to change.
    f.office.computer.sync();
    f.field.computer.sync();

    // The office locks one hole and changes the stratum and the project; the field device
    // changes them too, edits the locked hole and adds a hole named as the first.
    awaitTask(office.updateLocation(locked, Json{{"is_locked", true}}));
    awaitTask(office.saveRecord(Json{{"description", "Office CLAY"}}, hole, "strata", stratum));
    awaitTask(office.updateProject(made.project, Json{{"name", "Quarry (office)"}}));
    // The office syncs first, so its versions are on the server when the field's changes arrive.
    // In the reverse order the field's changes would be the first to arrive, and the office would
    // be the one to meet the conflicts.
    f.office.computer.sync();
    awaitTask(field.saveRecord(Json{{"description", "Field CLAY"}}, hole, "strata", stratum));
    awaitTask(field.updateProject(made.project, Json{{"name", "Quarry (field)"}}));
    // Project edits are sent without the version they were made on; this one names it, as
    // the server's copy at the last pull, so that the server sees the office's change.
    awaitTask(f.field.computer.database.call([&](kit::Connection& c) {
        c.execute("UPDATE mutations SET base_version = 1 WHERE uuid = ?", {made.project});
    }));
    // The field hasn't pulled the lock yet, so its own copy lets the change through and the
    // refusal comes from the server.
    awaitTask(field.updateLocation(locked, Json{{"final_depth", 6.5}}));
    // Differs from BH01 in case and in the spaces around it. The server still finds it taken, and
    // the card shows it as "bh01", so the spaces are dropped and the case is kept.
    const QString twin = awaitTask(field.createLocation(made.log, Json{{"identifier", " bh01 "}}));
    // One sync sends all four changes and brings back a verdict for each.
    f.field.computer.sync();

    // Waits for the exact count, since the cards follow the sync after a delay; on a timeout the
    // message lists the titles found.
    ASSERT_TRUE(waitFor([&] { return f.review->cards().size() == 4; })) << f.titles().join(" | ").toStdString();
    EXPECT_FALSE(f.review->showsEmptyState());
    // What one card must show. An empty clashes text also means that its label is hidden, not just
    // blank.
    struct Expected {
        QString title;
        QString about;
        QString explanation;
        QString clashes;
        QStringList buttons;
    };
    // The depths 0 and 1.5 appear as 0.00–1.50 m. Both conflicts on existing rows offer the same
    // three ways out; the taken identifier is a conflict too, but offers a rename, as there is no
    // other copy of this hole to take.
    const std::vector<Expected> expected = {
        {strataTitle, "BH01 \u00B7 Strata \u00B7 0.00\u20131.50 m",
            "The office changed this record while it was queued here. Keep your version or take theirs.",
            "Description: yours \u201CField CLAY\u201D, theirs \u201COffice CLAY\u201D",
            {"Keep mine", "Take theirs", "Discard"}},
        {projectTitle, "Quarry (field)",
            "The office changed this record while it was queued here. Keep your version or take theirs.",
            "Name: yours \u201CQuarry (field)\u201D, theirs \u201CQuarry (office)\u201D",
            {"Keep mine", "Take theirs", "Discard"}},
        {lockedTitle, "Hole BH02", "This hole is locked in the office.", "", {"Try again", "Discard"}},
        {identifierTitle, "Hole bh01",
            "Another hole with this identifier already exists in the investigation. Rename this one and save again, "
            "or drop it.",
            "", {"Rename and save", "Discard"}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.title.toStdString());
        ReviewCard* card = f.card(e.title);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->about()->text(), e.about);
        EXPECT_EQ(card->explanation()->text(), e.explanation);
        EXPECT_EQ(card->clashes()->text(), e.clashes);
        EXPECT_EQ(card->clashes()->isHidden(), e.clashes.isEmpty());
        // The whole list is compared, so an extra button fails as well as an absent one.
        EXPECT_EQ(ReviewFixture::labels(card), e.buttons);
    }
    ASSERT_TRUE(f.card(identifierTitle)->renameField());
    // The field starts with the identifier in the form the card names it, without the spaces it
    // was entered with.
    EXPECT_EQ(f.card(identifierTitle)->renameField()->text(), "bh01");
    drelk::test::screenshot(f.window, "screens", "review_cards_light");
    f.open(kit::Brightness::dark);
    // The dark review is a new screen with its own first read, so its cards are waited for again
    // before they are used.
    ASSERT_TRUE(waitFor([&] { return f.review->cards().size() == 4; }));
    drelk::test::screenshot(f.window, "screens", "review_cards_dark");

    // Keep mine: queued again on the server's version and sent at once, with no sync asked.
    const long long serverVersion = f.office.count("SELECT version FROM log_records WHERE uuid = ?", {stratum});
    // The version read before the click is the one the server gave the office's change, as the
    // office has synced since making it.
    QTest::mouseClick(f.card(strataTitle)->button("Keep mine"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !f.card(strataTitle) && f.review->cards().size() == 3; }));
    // The card goes before the change is sent. Waiting for the empty queue and an idle engine
    // makes sure the server has the change before the office pulls it.
    ASSERT_TRUE(waitFor([&] { return f.field.mutationsOf(stratum).empty() && !f.field.computer.engine.syncing(); }))
        << "the kept change waits for the next timed run";
    f.office.computer.sync();
    EXPECT_EQ(f.office.text("SELECT json_extract(data, '$.description') FROM log_records WHERE uuid = ?", {stratum}),
        "Field CLAY");
    // The server raises the version by one for the accepted change. Had the change gone out on its
    // old base, it would have met the same conflict and the version would have stayed.
    EXPECT_EQ(f.office.count("SELECT version FROM log_records WHERE uuid = ?", {stratum}), serverVersion + 1)
        << "kept on the server's version, not as a conflict";

    // Take theirs on the project: its own row takes the server's copy, clean.
    QTest::mouseClick(f.card(projectTitle)->button("Take theirs"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !f.card(projectTitle); }));
    EXPECT_EQ(f.field.text("SELECT json_extract(data, '$.name') FROM projects WHERE uuid = ?", {made.project}),
        "Quarry (office)");
    // The field's edit had marked the row as unsent; taking the server's copy must clear the mark,
    // or the row would still look changed with nothing queued for it.
    EXPECT_EQ(f.field.count("SELECT dirty FROM projects WHERE uuid = ?", {made.project}), 0);
    // A project lives in its own table, so the server's copy must not turn up among the log
    // records under the project's uuid.
    EXPECT_EQ(f.field.count("SELECT COUNT(*) FROM log_records WHERE uuid = ?", {made.project}), 0);
    EXPECT_TRUE(f.field.mutationsOf(made.project).empty());

    // Try again: queued on the change's own base version (the verdict gave none); the hole
    // is still locked, so the next sync refuses it again.
    const auto refused = f.field.mutationsOf(locked);
    // The refused change is read before the click, to compare its base version and values with
    // those of the change queued again. ASSERT guards the index used further down.
    ASSERT_EQ(refused.size(), 1u);
    QTest::mouseClick(f.card(lockedTitle)->button("Try again"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !f.card(lockedTitle); }));
    const auto again = f.field.mutationsOf(locked);
    ASSERT_EQ(again.size(), 1u);
    // Here the change is pending and isn't sent at once, unlike the kept stratum, so it can be
    // looked at before the next sync.
    EXPECT_EQ(again[0].status, "pending");
    EXPECT_EQ(again[0].baseVersion, refused[0].baseVersion);
    EXPECT_EQ(again[0].attributes, refused[0].attributes);

    // Discard asks first; Cancel keeps the change.
    QTest::mouseClick(f.card(identifierTitle)->button("Discard"), Qt::LeftButton);
    // The alert opens after the click is handled, so its buttons are waited for.
    ASSERT_TRUE(waitFor([&] { return !f.alertButtons().isEmpty(); }));
    EXPECT_EQ(f.alertButtons(), (QStringList{"Cancel", "Discard"}));
    f.clickInAlert("Cancel");
    settle();
    EXPECT_TRUE(f.card(identifierTitle));
    // Cancel must leave both the card and the queued change; either alone would let the other be
    // lost unseen.
    EXPECT_EQ(f.field.mutationsOf(twin).size(), 1u);
    QTest::mouseClick(f.card(identifierTitle)->button("Discard"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !f.alertButtons().isEmpty(); }));
    f.clickInAlert("Discard");
    ASSERT_TRUE(waitFor([&] { return !f.card(identifierTitle); }));
    // Discarding removes the queued change, but the hole's row may stay until the next pull; what
    // counts here is that it is no longer marked as unsent.
    EXPECT_TRUE(f.field.mutationsOf(twin).empty());
    EXPECT_EQ(f.field.count("SELECT COUNT(*) FROM locations WHERE uuid = ? AND dirty = 1", {twin}), 0)
        << "a discarded change does not stay unsent in its row";

    // This sync does two things: it sends the locked hole's change again, which is refused, and it
    // pulls, which removes the discarded hole.
    f.field.computer.sync();
    EXPECT_EQ(f.field.count("SELECT COUNT(*) FROM locations WHERE uuid = ?", {twin}), 0)
        << "the full pull drops the hole the server never took";
    ASSERT_TRUE(waitFor([&] { return f.review->cards().size() == 1 && f.card(lockedTitle); }))
        << "the change sent again is refused again while the hole is locked";
}

// A verdict that carries no server version: "Keep mine" says why it cannot keep it and
// leaves the change for review.
// A conflict whose verdict gives no server version is kept on the version the change was
// made against, and sent at once.
TEST(SyncReview, KeepMineWithoutTheServersVersionSendsTheChangeOnItsOwnVersion)
{
    ReviewFixture f;
    Repository& field = f.field.computer.repository;
    // Creating a project queues two changes, one for the project and one for its investigation,
    // hence the two cards further down.
    const CreatedProject made = awaitTask(field.createProject(Json{{"name", "Pits"}}, Json{{"title", "Stage 2"}}));
    // Turns both queued changes into conflicts without a verdict by hand. This is done before any
    // sync, so the server has seen neither and can take the project once it is sent.
    awaitTask(f.field.computer.database.call([](kit::Connection& c) {
        c.execute("UPDATE mutations SET status = 'conflict', result = NULL");
    }));
    // Opened after the rows were altered, so the first read already finds the conflicts.
    f.open();
    ASSERT_TRUE(waitFor([&] { return f.review->cards().size() == 2; }));
    ReviewCard* card = f.card(QStringLiteral("Conflict · new projects row"));
    ASSERT_TRUE(card);
    QTest::mouseClick(card->button("Keep mine"), Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return !f.card(QStringLiteral("Conflict · new projects row")); }));
    // The queue row goes once the server has taken the change. With no server version to build on,
    // the change goes out on its own base version.
    EXPECT_TRUE(waitFor([&] { return f.field.mutationsOf(made.project).empty(); })) << "sent and taken";
    // Lets the run that the click started come to an end before the fixture, with its server and
    // devices, is taken down.
    EXPECT_TRUE(waitFor([&] { return !f.field.computer.engine.syncing(); }));
}

// What a card says and offers, for each kind of verdict.
TEST(SyncReview, CardTextsByVerdict)
{
    // No server or window is needed here: the texts come from a mutation and the schema alone. The
    // store must outlive the schema reference taken from it.
    ReferenceStore reference;
    reference.loadBundledSchema();
    const RecordSchema& schema = *reference.reference()->schema;
    // One verdict and what the card makes of it. A verdict of nullopt leaves the mutation without
    // a result, which differs from a result with empty errors.
    struct Case {
        const char* status;
        const char* operation;
        const char* subject;
        std::optional<Json> verdict;
        QString title;
        QString explanation;
        ReviewResolution resolution;
    };
    const QString refused = QStringLiteral("The server refused this change.");
    // Field errors go on a line under the field's name, with its underscores as spaces: top_depth
    // with two messages gives "top depth: is required. must be a number." Messages under "_" stand
    // on their own line without a name. A quarantine message replaces the standard text, while the
    // message "Gone." of an orphaned change is left out. A status without a title of its own, such
    // as "stalled", is shown as it stands. An error on parent_uuid is told as waiting for the
    // hole, whether the status is "waiting" or "rejected_validation".
    const std::vector<Case> cases = {
        {"rejected_validation", "create", "geo_subsurface_strata",
            Json{{"errors", {{"top_depth", {"is required.", "must be a number."}}, {"_", {"Check the row."}}}}},
            "Refused · new strata row", "top depth: is required. must be a number.\nCheck the row.",
            ReviewResolution::none},
        {"rejected_validation", "update", "geo_subsurface_strata", Json{{"errors", {{"_", {"Try later."}}}}},
            "Refused · changed strata row", "Try later.", ReviewResolution::tryAgain},
        {"rejected_validation", "update", "geo_subsurface_strata", Json{{"errors", Json::object()}, {"message", "No."}},
            "Refused · changed strata row", "No.", ReviewResolution::tryAgain},
        {"rejected_validation", "delete", "geo_subsurface_dcp_tests", Json{{"message", "Not now."}},
            "Refused · deleted dcp tests row", "Not now.", ReviewResolution::none},
        {"rejected_validation", "update", "geo_subsurface_investigations", std::nullopt,
            "Refused · changed investigation", refused, ReviewResolution::none},
        {"orphaned", "update", "geo_subsurface_locations", Json{{"message", "Gone."}}, "Deleted in the office · changed hole",
            "The hole or record this belonged to was deleted in the office.", ReviewResolution::none},
        {"quarantined", "update", "geo_subsurface_locations", std::nullopt, "Held for review · changed hole",
            "The office took this investigation back while the device was offline. Your changes are held on the "
            "server for review.",
            ReviewResolution::tryAgain},
        {"quarantined", "update", "geo_subsurface_locations", Json{{"message", "Held by Ann."}},
            "Held for review · changed hole", "Held by Ann.", ReviewResolution::tryAgain},
        {"rejected_locked", "update", "geo_subsurface_samples", std::nullopt, "Locked · changed samples row",
            "This record is locked.", ReviewResolution::tryAgain},
        {"conflict", "update", "geo_subsurface_strata", std::nullopt, "Conflict · changed strata row",
            "The office changed this record while it was queued here. Keep your version or take theirs.",
            ReviewResolution::keepOrTake},
        {"stalled", "update", "geo_subsurface_strata", Json{{"errors", {{"_", {"Odd."}}}}}, "stalled · changed strata row",
            "Odd.", ReviewResolution::none},
        // A row whose hole the server does not hold waits for the hole, in words.
        {"waiting", "create", "geo_subsurface_strata",
            Json{{"reason", "waits_for_parent"}, {"errors", {{"parent_uuid", {"The server holds no hole of this change."}}}}},
            "Waiting · new strata row", "Waits for its hole to be sorted out: it is sent once the server takes the hole.",
            ReviewResolution::none},
        {"rejected_validation", "create", "geo_subsurface_samples",
            Json{{"errors", {{"parent_uuid", {"The server holds no hole of this change."}}}}}, "Refused · new samples row",
            "Waits for its hole to be sorted out: it is sent once the server takes the hole.", ReviewResolution::none},
    };
    for (const Case& c : cases) {
        kit::Mutation mutation;
        mutation.status = QString::fromLatin1(c.status);
        mutation.operation = QString::fromLatin1(c.operation);
        mutation.subjectType = QString::fromLatin1(c.subject);
        // The result is stored as JSON text, in the form a mutation carries it, so the case also
        // goes through the parsing.
        if (c.verdict)
            mutation.result = kit::toQString(c.verdict->dump());
        // Called without a context or a side, so the defaults apply and the text speaks from the
        // device that sent the change.
        const ReviewText text = reviewTextOf(mutation, schema);
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(text.title, c.title);
        EXPECT_EQ(text.explanation, c.explanation);
        EXPECT_EQ(text.resolution, c.resolution);
        // On the desktop the other side is never called the office.
        const ReviewText onOffice = reviewTextOf(mutation, schema, {}, ReviewSide::office);
        EXPECT_FALSE(onOffice.title.contains("office", Qt::CaseInsensitive)) << onOffice.title.toStdString();
        EXPECT_FALSE(onOffice.explanation.contains("office", Qt::CaseInsensitive))
            << onOffice.explanation.toStdString();
        // The side changes the words and not what can be done about the change.
        EXPECT_EQ(onOffice.resolution, c.resolution);
    }
}

// What a card names: the hole, the kind of record and its depths from this device's row
// with the change over it, and the values that clash with the server's copy.
TEST(SyncReview, CardsNameTheirSubjectAndTheClashingValues)
{
    ReferenceStore reference;
    reference.loadBundledSchema();
    const RecordSchema& schema = *reference.reference()->schema;
    // The context holds the hole's identifier and this device's row; the attributes are the change
    // laid over that row, and serverRecord is the copy to compare with.
    struct Case {
        const char* name;
        const char* subject;
        const char* operation;
        Json attributes;
        ReviewContext context;
        std::optional<Json> serverRecord;
        QString about;
        QStringList clashes;
    };
    // In the first case the depths 1.2 and 3.4 come from the row, as the change has none, and give
    // 1.20–3.40 m. The remarks are equal on both sides and so don't clash, and "_local" and
    // "version" are left out. Nested description parts are compared one by one under their own
    // labels. A value that the server's copy lacks reads "theirs blank", but one that stands in
    // the server's copy alone, like bottom_depth 3, isn't listed. With a top and no bottom the
    // depth reads "at 2.50 m".
    const std::vector<Case> cases = {
        {"a stratum changed here and on the server", "geo_subsurface_strata", "update",
            Json{{"description", "Field CLAY"}, {"remarks", "wet"}, {"_local", 1}},
            {"BH01", Json{{"top_depth", 1.2}, {"bottom_depth", 3.4}, {"remarks", "wet"}}},
            Json{{"description", "Office CLAY"}, {"remarks", "wet"}, {"version", 4}},
            "BH01 \u00B7 Strata \u00B7 1.20\u20133.40 m",
            {"Description: yours \u201CField CLAY\u201D, theirs \u201COffice CLAY\u201D"}},
        {"only what the user enters, under its label", "geo_subsurface_strata", "update",
            Json{{"description", "Field CLAY"}, {"description_overridden", true},
                {"description_parts", {{"origin", "alluvium"}}}, {"not_a_field", 3}},
            {"BH01", Json::object()}, Json{{"description", "Office CLAY"}}, "BH01 \u00B7 Strata",
            {"Description: yours \u201CField CLAY\u201D, theirs \u201COffice CLAY\u201D",
                "Origin: yours \u201Calluvium\u201D, theirs blank"}},
        {"a hole's keys but its bookkeeping", "geo_subsurface_locations", "update",
            Json{{"final_depth", 6}, {"version", 3}, {"_dirty", true}}, {"BH04", Json::object()},
            Json{{"final_depth", 5}}, "Hole BH04", {"Final depth: yours \u201C6\u201D, theirs \u201C5\u201D"}},
        {"a value the server does not have", "geo_subsurface_samples", "update", Json{{"top_depth", 2.5}},
            {"BH02", Json::object()}, Json{{"bottom_depth", 3}}, "BH02 \u00B7 Samples \u00B7 at 2.50 m",
            {"Top: yours \u201C2.5\u201D, theirs blank"}},
        {"a hole named by its change", "geo_subsurface_locations", "create", Json{{"identifier", " BH07 "}},
            {"", Json::object()}, std::nullopt, "Hole BH07", {}},
        {"a record whose row is gone", "geo_subsurface_strata", "delete", Json::object(), {"BH03", Json::object()},
            Json{{"description", "x"}}, "BH03 \u00B7 Strata", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::Mutation mutation;
        mutation.status = QStringLiteral("conflict");
        mutation.operation = QString::fromLatin1(c.operation);
        mutation.subjectType = QString::fromLatin1(c.subject);
        mutation.attributes = kit::toQString(c.attributes.dump());
        // The server's copy is nested under server_record, beside its version, as in a conflict
        // verdict. Without a copy there is no result and nothing to compare, so the clashes are
        // empty.
        if (c.serverRecord)
            mutation.result = kit::toQString(Json{{"server_record", *c.serverRecord}, {"server_version", 5}}.dump());
        const ReviewText text = reviewTextOf(mutation, schema, c.context, ReviewSide::office);
        EXPECT_EQ(text.about, c.about);
        EXPECT_EQ(text.clashes, c.clashes);
    }
}

// "Rename and save" on a new hole whose identifier the server found taken: the hole takes
// the new identifier, its creation goes again and the server takes it; an identifier left
// as it was is refused on the card.
TEST(SyncReview, RenamingARefusedNewHoleSendsItUnderTheNewName)
{
    ReviewFixture f;
    Repository& office = f.office.computer.repository;
    Repository& field = f.field.computer.repository;
    const CreatedProject made = awaitTask(office.createProject(Json{{"name", "Quarry"}}, Json{{"title", "Stage 1"}}));
    awaitTask(office.createLocation(made.log, Json{{"identifier", "BH01"}}));
    f.office.computer.sync();
    // The field has pulled BH01 and may still create a second hole of that name; the clash is
    // found by the server.
    f.field.computer.sync();
    const QString twin = awaitTask(field.createLocation(made.log, Json{{"identifier", "BH01"}}));
    f.field.computer.sync();
    f.open();
    ASSERT_TRUE(waitFor([&] { return f.card(identifierTitle); }));
    ReviewCard* card = f.card(identifierTitle);
    ASSERT_TRUE(card->renameField());

    // The first click leaves the name as it was. The card must show a problem, and the status
    // stays "conflict" because nothing was queued again.
    QTest::mouseClick(card->button("Rename and save"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return card->problem()->text().has_value(); }));
    EXPECT_EQ(f.field.mutationsOf(twin).at(0).status, "conflict") << "the same identifier is not sent again";

    card->renameField()->setText(QStringLiteral("BH01A"));
    drelk::test::screenshot(f.window, "screens", "review_rename_light");
    // The same card in the dark on a tablet.
    f.open(kit::Brightness::dark);
    // Resized after the call, since open() sets the window to the phone's size.
    f.window.resize(1024, 768);
    ASSERT_TRUE(waitFor([&] { return f.card(identifierTitle); }));
    // The earlier card belonged to the popped screen, and the name typed there went with it, so
    // both are set again.
    card = f.card(identifierTitle);
    card->renameField()->setText(QStringLiteral("BH01A"));
    settle();
    drelk::test::screenshot(f.window, "screens", "review_rename_tablet_dark");
    QTest::mouseClick(card->button("Rename and save"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !f.card(identifierTitle); }));
    // The new identifier is written to the hole's row on this device, not just to the queued
    // change.
    EXPECT_EQ(f.field.text("SELECT json_extract(data, '$.identifier') FROM locations WHERE uuid = ?", {twin}), "BH01A");
    // Sent at once, without a sync being asked for.
    EXPECT_TRUE(waitFor([&] { return f.field.mutationsOf(twin).empty(); })) << "the server took the renamed hole";
    // The renamed hole was the last change under review, so its card gives way to the empty state.
    EXPECT_TRUE(f.review->showsEmptyState());
    // The empty review learns of the emptied queue after the queue itself.
    EXPECT_TRUE(waitFor([&] { return f.review->emptyText() == "Every change this device sent has been accepted."; }))
        << f.review->emptyText().toStdString();
    // The office pulls after the field's run has ended, so the renamed hole is on the server by
    // then.
    EXPECT_TRUE(waitFor([&] { return !f.field.computer.engine.syncing(); }));
    f.office.computer.sync();
    EXPECT_EQ(f.office.text("SELECT json_extract(data, '$.identifier') FROM locations WHERE uuid = ?", {twin}), "BH01A");
}

// A new hole of the field device whose identifier the office took first: its page says the
// server did not take it, the strata added to it (one sent with the hole, one after the
// refusal) wait with it in words, not refused for a field, and "Rename and save" sends the
// hole and then its strata, which reach the office.
TEST(SyncReview, RowsOfARefusedNewHoleWaitForItAndFollowItsRename)
{
    ReviewFixture f;
    Repository& office = f.office.computer.repository;
    Repository& field = f.field.computer.repository;
    const CreatedProject made = awaitTask(office.createProject(Json{{"name", "Quarry"}}, Json{{"title", "Stage 1"}}));
    f.office.computer.sync();
    f.field.computer.sync();
    // Made after the field's last pull, so the field doesn't know that BH03 is taken when it
    // creates its own.
    awaitTask(office.createLocation(made.log, Json{{"identifier", "BH03"}}));
    f.office.computer.sync();
    const QString twin = awaitTask(field.createLocation(made.log, Json{{"identifier", "BH03"}, {"final_depth", 8}}));
    const QString first = awaitTask(
        field.saveRecord(Json{{"top_depth", 0}, {"bottom_depth", 1.2}, {"description", "Made ground"}}, twin, "strata"));
    // The hole and its first stratum go in one sync: the hole is refused for its identifier, and
    // the stratum has no hole on the server to belong to.
    f.field.computer.sync();
    ASSERT_EQ(f.field.mutationsOf(twin).at(0).status, "conflict");

    // The phone opens its refused hole and adds a stratum to it.
    QWidget phone;
    kit::applyTheme(&phone, kit::appTheme(kit::Brightness::light));
    // Set before the page is built, so that the editor finds the phone layout from the start.
    markPhoneLayout(&phone);
    auto* column = new QVBoxLayout(&phone);
    column->setContentsMargins(0, 0, 0, 0);
    auto* pages = new kit::PageStack(&phone);
    column->addWidget(pages);
    auto* page = new LocationEditor(f.field.services(), twin);
    pages->push(page);
    phone.resize(400, 800);
    phone.show();
    ASSERT_TRUE(waitFor([&] { return page->refusedBanner()->isVisible(); })) << "the page says the hole was refused";
    EXPECT_EQ(page->refusedBanner()->text(),
              "The server did not take this hole: another hole of the investigation is already called BH03. Rename it "
              "under Needs review; what is added here waits for it and is sent with it.");
    // Saved through the repository while the page is open, so the page has to learn of the new
    // stratum by itself, which the wait on its list checks.
    const QString second = awaitTask(
        field.saveRecord(Json{{"top_depth", 1.2}, {"bottom_depth", 3}, {"description", "Sandy CLAY"}}, twin, "strata"));
    f.field.computer.sync();
    for (const QString& stratum : {first, second}) {
        // The stratum sent with the hole has now been through two syncs and is still one change,
        // neither dropped nor queued twice.
        ASSERT_EQ(f.field.mutationsOf(stratum).size(), 1u);
        EXPECT_EQ(f.field.mutationsOf(stratum)[0].status, "waiting") << "not refused for want of its hole";
    }
    // Waits for both strata to be listed and for the second to carry its mark, as the list may
    // fill before the marks are known.
    ASSERT_TRUE(waitFor([&] {
        return page->recordList() && page->recordList()->rows().size() == 2
            && page->recordList()->rows()[1].mark == "Needs review";
    }));
    drelk::test::screenshot(phone, "screens", "refused_hole_light");

    f.open();
    const QString waitingTitle = QStringLiteral("Waiting \u00B7 new strata row");
    // Three cards: the refused hole and its two waiting strata, which share one title and are
    // therefore checked in a loop.
    ASSERT_TRUE(waitFor([&] { return f.review->cards().size() == 3; })) << f.titles().join(" | ").toStdString();
    for (ReviewCard* card : f.review->cards()) {
        if (card->title()->text() != waitingTitle)
            continue;
        // The text names BH03, because the review knows the hole of the row; without a context the
        // same verdict says just "its hole".
        EXPECT_EQ(card->explanation()->text(), "Waits for hole BH03 to be sorted out: it is sent once the server takes "
                                               "the hole.");
        EXPECT_FALSE(card->explanation()->text().contains("uuid"));
        // A waiting stratum has nothing to correct itself, so it can be discarded but not sent
        // again by hand.
        EXPECT_EQ(ReviewFixture::labels(card), QStringList{"Discard"});
    }
    drelk::test::screenshot(f.window, "screens", "refused_hole_cards_light");

    ReviewCard* hole = f.card(identifierTitle);
    ASSERT_TRUE(hole && hole->renameField());
    hole->renameField()->setText(QStringLiteral("BH03A"));
    QTest::mouseClick(hole->button("Rename and save"), Qt::LeftButton);
    // The rename alone must empty the queue of all three: the strata get no click of their own and
    // follow once the server has taken their hole. The lambda in the message runs on failure and
    // lists what is still queued, with its status and verdict.
    EXPECT_TRUE(waitFor([&] {
        return f.field.mutationsOf(twin).empty() && f.field.mutationsOf(first).empty()
            && f.field.mutationsOf(second).empty();
    })) << "the renamed hole and then its strata were sent: " << [&] {
        std::string out;
        for (const QString& uuid : {twin, first, second})
            for (const kit::Mutation& m : f.field.mutationsOf(uuid))
                out += m.operation.toStdString() + " " + m.status.toStdString() + " " + m.result.value_or("-").toStdString() + "; ";
        return out;
    }();
    EXPECT_TRUE(waitFor([&] { return f.review->showsEmptyState(); }));
    // The page opened before the rename is still shown, so its banner must go without the page
    // being opened again.
    EXPECT_TRUE(waitFor([&] { return !page->refusedBanner()->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return !f.field.computer.engine.syncing(); }));
    f.office.computer.sync();
    EXPECT_EQ(f.office.text("SELECT json_extract(data, '$.identifier') FROM locations WHERE uuid = ?", {twin}), "BH03A");
    // Both strata reached the office under the hole's uuid, which the rename left as it was.
    EXPECT_EQ(f.office.count("SELECT COUNT(*) FROM log_records WHERE location_uuid = ?", {twin}), 2);
}

} // namespace

namespace {

// With nothing to review the page says what still waits to be sent, not that every change
// was accepted.
TEST(SyncReview, NothingToReviewSaysWhatStillWaitsToBeSent)
{
    // Zero gives the text for an emptied queue; one and three check that the noun, the verb and
    // the pronoun all follow the number.
    EXPECT_EQ(nothingToReviewText(0), "Every change this device sent has been accepted.");
    EXPECT_EQ(nothingToReviewText(1), "1 change waits to be sent; it goes with the next sync.");
    EXPECT_EQ(nothingToReviewText(3), "3 changes wait to be sent; they go with the next sync.");
}

} // namespace

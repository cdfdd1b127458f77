// Two devices of one account over the real local server, each with the program's services,
// session, database and settings file: an office computer whose protected store keeps the
// sign-in, and a phone whose protected store refuses every write. Both work offline, the
// phone restarts and must sign in again, one field is changed on both, and the office holds
// the hole while the phone asks for it. Nothing made on either device is lost: rows typed
// in the office on a hole the phone has come to hold reach the review whole, what the review
// resolves and a queue kept through a lost sign-in are sent without a sync being asked
// for, and a row discarded in the review leaves the grid at once. A hole given back on the
// phone reads free in the office without a sync being asked for.
#include "app/data/repository.h"
#include "app/data/server_request.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/grid/column_prefs.h"
#include "app/grid/open/grid_handles.h"
#include "app/widgets/review/sync_review_screen.h"
#include "app/db/app_database.h"
#include "app/services.h"
#include "app/sync/claim_keeper.h"
#include "app/sync/held_elsewhere_watch.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/db/document_codec.h"
#include "core/src/email_sign_in.h"
#include "core/src/json_values.h"
#include "core/src/session.h"
#include "core/src/settings_file_store.h"
#include "core/src/sync/mutation.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/alert_dialog.h"
#include "core/src/ui/theme_switch.h"
#include "tests/core/src/await_task.h"
#include "tests/support/screenshot.h"
#include "tests/core/src/db/drain.h"
#include "tests/server/fixture/local_server.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

using testing_support::awaitTask;

namespace {

// A protected store that keeps nothing: every write is refused.
class RefusingStore final : public kit::DeviceStore {
public:
    QCoro::Task<std::optional<QString>> read(QString) override { co_return std::nullopt; }
    QCoro::Task<> write(QString, std::optional<QString>) override
    {
        throw std::runtime_error("The protected store is locked.");
        co_return;
    }
};

template <class F> bool settleUntil(F done, int ms = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// One program on one device: what start-up makes, over a folder that outlives restarts.
class DeviceProgram {
public:
    DeviceProgram(const testing_support::LocalServer& server, bool refusingStore)
        : server_(server)
        , refusing_(refusingStore)
        , settings_(folder_.filePath(QStringLiteral("settings.ini")))
    {
        start();
    }
    ~DeviceProgram() { stop(); }

    // A start as the program makes it, over the database and the settings file of the
    // last run, and a protected store that kept nothing (or nothing at all).
    void start()
    {
        if (!store_)
            store_ = refusing_ ? std::unique_ptr<kit::DeviceStore>(std::make_unique<RefusingStore>())
                               : std::unique_ptr<kit::DeviceStore>(std::make_unique<kit::MemoryDeviceStore>());
        api_ = std::make_unique<kit::Api>(server_.origin());
        api_->jsonTimeout = std::chrono::milliseconds(4000);
        session_ = std::make_unique<kit::Session>(*api_, *store_);
        session_->settingsStore = &settings_;
        auto database = std::make_unique<drelk::AppDatabase>(folder_.filePath(QStringLiteral("device.sqlite")));
        services_ = awaitTask(drelk::AppServices::create(*session_, std::move(database)));
        awaitTask(session_->restore());
    }
    // The program closes and starts again; `keepSignIn` keeps the protected store's values.
    void restart(bool keepSignIn)
    {
        stop();
        if (!keepSignIn)
            store_.reset();
        start();
    }
    void stop()
    {
        if (services_)
            settleUntil([&] { return !services_->sync().syncing(); });
        services_.reset();
        session_.reset();
        api_.reset();
    }

    void signIn(const QString& email)
    {
        kit::EmailSignIn signIn(*session_);
        awaitTask(signIn.start(email));
        awaitTask(signIn.verify(email, server_.lastCode(email)));
    }
    // One sync run and its error, empty when there was none.
    std::string sync()
    {
        awaitTask(services_->sync().sync());
        const auto& error = services_->sync().lastError();
        return error ? error->toStdString() : std::string();
    }
    long long count(const char* sql, const kit::SqlValues& values = {}) const
    {
        return awaitTask(services_->database().call([sql, values](kit::Connection& c) {
            const auto value = c.queryValue(sql, values);
            return value ? std::get<long long>(value->variant()) : 0LL;
        }));
    }
    drelk::Location hole(const QString& uuid) const
    {
        return *awaitTask(services_->database().call([this, uuid](kit::Connection& c) {
            return services_->database().locations().single(c, kit::Condition::equals("uuid", uuid));
        }));
    }
    // The hole as the pages watch it, with its claim.
    std::optional<drelk::LocationOnDevice> watched(const QString& uuid) const
    {
        std::optional<drelk::LocationOnDevice> seen;
        bool emitted = false;
        auto subscription = services_->repository().watchLocation(uuid, [&](const auto& hole) {
            seen = hole;
            emitted = true;
        });
        settleUntil([&] { return emitted; });
        return seen;
    }

    kit::Session& session() const { return *session_; }
    kit::DeviceStore& store() const { return *store_; }
    drelk::ScreenServices screens() const
    {
        return {*session_, services_->repository(), services_->sync(), services_->reference(), services_->claims(), true};
    }
    drelk::AppServices& services() const { return *services_; }
    drelk::Repository& repository() const { return services_->repository(); }
    drelk::ClaimKeeper& claims() const { return services_->claims(); }

private:
    const testing_support::LocalServer& server_;
    bool refusing_;
    QTemporaryDir folder_;
    kit::SettingsFileStore settings_;
    std::unique_ptr<kit::DeviceStore> store_;
    std::unique_ptr<kit::Api> api_;
    std::unique_ptr<kit::Session> session_;
    std::unique_ptr<drelk::AppServices> services_;
};

// A hole's strata table as the office's desktop window opens it, ready to type into.
struct StrataGrid {
    StrataGrid(const DeviceProgram& office, const QString& hole)
        : grids(drelk::GridHandlesServices{office.repository(), office.services().sync(), office.services().reference(),
                                           office.services().database(), drelk::requestVia(office.session().api())},
                office.store())
        , document{.id = hole + "/table/strata",
                   .document = {{"kind", "table"}, {"location_uuid", kit::toStdString(hole)}, {"record_type", "strata"}},
                   .locationUuid = hole,
                   .recordType = QStringLiteral("strata")}
    {
        awaitTask(grids.of(document).ready());
    }
    drelk::GridController& controller() { return grids.of(document).controller(); }
    drelk::ColumnPrefs& prefs() { return grids.of(document).prefs(); }

    drelk::GridHandles grids;
    const drelk::GridDocument document;
};

class NothingLost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

    // Both devices signed in to one account, with hole BH01 made in the office and
    // synced to both; empty when a sync failed.
    QString sharedHole(DeviceProgram& office, DeviceProgram& phone)
    {
        office.signIn(email);
        phone.signIn(email);
        const drelk::CreatedProject made = awaitTask(
            office.repository().createProject(kit::Json{{"name", "Quarry"}}, kit::Json{{"name", "Stage 1"}}));
        const QString hole = awaitTask(
            office.repository().createLocation(made.log, kit::Json{{"identifier", "BH01"}, {"final_depth", 10}}));
        if (office.sync() != "" || phone.sync() != "")
            return QString();
        return hole;
    }

    // The shared hole, which the phone's user has just come to hold; the office edits as
    // the desktop window does, each edit asking for the hole's claim.
    QString heldOnThePhone(DeviceProgram& office, DeviceProgram& phone)
    {
        const QString hole = sharedHole(office, phone);
        if (!hole.isEmpty())
            awaitTask(phone.claims().take(phone.hole(hole)));
        office.claims().idleRelease = std::chrono::minutes(10);
        return hole;
    }

    testing_support::LocalServer server;
    testing_support::TrustedCa trust{server.caFile()};
    const QString email = QStringLiteral("ann@example.com");
};

TEST_F(NothingLost, OfflineWorkOnTwoDevicesSurvivesARestartAndAHeldHoleIsRespected)
{
    DeviceProgram office(server, false);
    DeviceProgram phone(server, true);
    office.signIn(email);
    phone.signIn(email);
    ASSERT_TRUE(phone.session().account());
    ASSERT_NE(office.session().account()->deviceUuid, phone.session().account()->deviceUuid);

    const drelk::CreatedProject made = awaitTask(
        office.repository().createProject(kit::Json{{"name", "Quarry"}}, kit::Json{{"name", "Stage 1"}}));
    const QString hole = awaitTask(office.repository().createLocation(made.log, kit::Json{{"hole_id", "BH01"}}));
    ASSERT_EQ(office.sync(), "");
    ASSERT_EQ(phone.sync(), "");
    ASSERT_EQ(phone.count("SELECT COUNT(*) FROM locations WHERE uuid = ?", {hole}), 1);

    // Both work while the server does not answer; one field of the hole on both.
    server.pause();
    const QString stratum = awaitTask(office.repository().saveRecord(
        kit::Json{{"top_depth", 0}, {"bottom_depth", 1.5}, {"description", "Sandy CLAY"}}, hole, "strata"));
    awaitTask(office.repository().updateLocation(hole, kit::Json{{"hole_id", "BH01-office"}}));
    const QString sample =
        awaitTask(phone.repository().saveRecord(kit::Json{{"depth", 0.5}, {"type", "D"}}, hole, "samples"));
    const QString photo =
        awaitTask(phone.repository().addPhoto(hole, QByteArray(3000, 'j'), kit::Json{{"caption", "Core box"}}, 480, 640));
    awaitTask(phone.repository().updateLocation(hole, kit::Json{{"hole_id", "BH01-phone"}}));
    EXPECT_NE(phone.sync(), "");
    EXPECT_TRUE(phone.services().sync().offline());

    // The phone closes; its protected store kept nothing, so it asks for a sign-in again.
    phone.restart(false);
    EXPECT_FALSE(phone.session().account());
    office.restart(true);
    EXPECT_TRUE(office.session().account()) << "the office's protected store kept its sign-in";
    server.resume();
    phone.signIn(email);
    // The sign-in sends the kept work at once; it is on the phone whether or not it left yet.
    EXPECT_EQ(phone.count("SELECT COUNT(*) FROM log_records WHERE uuid = ?", {sample})
                  + phone.count("SELECT COUNT(*) FROM photos WHERE uuid = ?", {photo}),
              2)
        << "the phone's unsent work was kept";

    ASSERT_EQ(office.sync(), "");
    ASSERT_EQ(phone.sync(), "");
    ASSERT_EQ(office.sync(), "");
    // Made equals arrived, on both sides.
    for (const DeviceProgram* device : {&office, &phone}) {
        SCOPED_TRACE(device == &office ? "office" : "phone");
        EXPECT_EQ(device->count("SELECT COUNT(*) FROM log_records WHERE uuid IN (?, ?) AND dirty = 0", {stratum, sample}),
                  2);
        EXPECT_EQ(device->count("SELECT COUNT(*) FROM photos WHERE uuid = ? AND uploaded = 1", {photo}), 1);
    }
    // The one field changed on both: the side that reached the server first is the server's
    // value (a push the paused server answered after the phone gave up on it may win), and
    // the other waits for review with both values at hand.
    const auto holeId = [&](const DeviceProgram& device) {
        return kit::textOr(kit::decodeDocument(device.hole(hole).data), "hole_id");
    };
    const auto officeReview = awaitTask(office.services().sync().queue().unresolved());
    const auto phoneReview = awaitTask(phone.services().sync().queue().unresolved());
    ASSERT_EQ(officeReview.size() + phoneReview.size(), 1u);
    const bool phoneFirst = !officeReview.empty();
    const kit::Mutation& conflict = phoneFirst ? officeReview[0] : phoneReview[0];
    EXPECT_EQ(conflict.uuid, hole);
    EXPECT_EQ(conflict.status, "conflict");
    EXPECT_EQ(kit::parseJson(kit::toStdString(conflict.result.value_or("{}")))["server_record"]["hole_id"],
              phoneFirst ? "BH01-phone" : "BH01-office");
    EXPECT_EQ(holeId(office), "BH01-office");
    EXPECT_EQ(holeId(phone), "BH01-phone");

    // The office holds the hole; the phone's claim is refused and the hole turns read-only
    // there at once, named after the office.
    awaitTask(office.claims().take(office.hole(hole)));
    EXPECT_FALSE(office.watched(hole)->heldElsewhere());
    awaitTask(phone.claims().take(phone.hole(hole)));
    const auto held = phone.watched(hole);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->heldElsewhere());
    EXPECT_EQ(held->claim->deviceName, office.session().account()->deviceName);
    EXPECT_FALSE(phone.claims().editing(hole));
    // A pull that brings the hole again leaves it held.
    awaitTask(office.repository().updateLocation(hole, kit::Json{{"final_depth", 6}}));
    ASSERT_EQ(office.sync(), "");
    ASSERT_EQ(phone.sync(), "");
    EXPECT_TRUE(phone.watched(hole)->heldElsewhere());

    // The office gives the hole back to other devices; the phone may take it then.
    awaitTask(office.claims().release(hole));
    ASSERT_TRUE(settleUntil([&] { return office.claims().releaseAfterSync().isEmpty(); }));
    awaitTask(phone.claims().take(phone.hole(hole)));
    EXPECT_FALSE(phone.watched(hole)->heldElsewhere());
    // The phone's claim ends with its sign-in.
    awaitTask(phone.session().signOut());
    awaitTask(office.claims().take(office.hole(hole)));
    EXPECT_FALSE(office.watched(hole)->heldElsewhere());
}

// The review in a window of its own, with its cards' buttons and the discard alert.
struct ReviewWindow {
    explicit ReviewWindow(drelk::ScreenServices services)
    {
        auto* layout = new QVBoxLayout(&window);
        review = new drelk::SyncReviewScreen(services);
        layout->addWidget(review);
        window.resize(420, 900);
        window.show();
    }
    drelk::ReviewCard* cardOf(const QString& uuid) const
    {
        for (drelk::ReviewCard* card : review->cards())
            if (card->mutation().uuid == uuid)
                return card;
        return nullptr;
    }
    void click(const QString& uuid, const QString& button)
    {
        ASSERT_TRUE(settleUntil([&] { return cardOf(uuid) && cardOf(uuid)->button(button); })) << button.toStdString();
        QTest::mouseClick(cardOf(uuid)->button(button), Qt::LeftButton);
        if (button != QLatin1String("Discard"))
            return;
        bool clicked = false;
        ASSERT_TRUE(settleUntil([&] {
            for (auto* layer : window.findChildren<kit::ModalLayer*>(QString::fromLatin1(kit::alertName)))
                if (layer->isVisible())
                    for (QPushButton* b : layer->findChildren<QPushButton*>())
                        if (b->text() == QLatin1String("Discard") && !clicked) {
                            QTest::mouseClick(b, Qt::LeftButton);
                            clicked = true;
                        }
            return clicked;
        }));
    }
    QWidget window;
    drelk::SyncReviewScreen* review = nullptr;
};

// The phone's user has just come to hold a hole; the office, not knowing yet, types two
// strata into it. The first save asks for the claim and is refused: the grid turns
// read-only, the row being typed meanwhile is finished and saved whole, and both rows wait
// in the review with everything typed. One is discarded and leaves the grid at once; once
// the phone lets go, "Try again" sends the other without a sync being asked for. A
// phone's queue kept through a lost sign-in goes out as soon as it signs in again.
TEST_F(NothingLost, WhatIsTypedOnAHoleHeldElsewhereReachesTheReviewAndIsSentOnceFree)
{
    DeviceProgram office(server, false);
    DeviceProgram phone(server, true);
    const QString hole = heldOnThePhone(office, phone);
    ASSERT_FALSE(hole.isEmpty());
    StrataGrid strata(office, hole);
    drelk::GridController& grid = strata.controller();
    ASSERT_TRUE(grid.editable());
    const auto type = [&grid](const char* key, const QString& text) {
        const int column = grid.columns().indexOf(QString::fromLatin1(key));
        ASSERT_GE(column, 0) << key;
        awaitTask(grid.moveTo(grid.focus.row, column));
        ASSERT_TRUE(grid.beginEdit(text)) << key;
        grid.commitEdit();
    };
    awaitTask(grid.moveTo(grid.rows().size() - 1, 0));
    type("top_depth", "0");
    type("bottom_depth", "1.5");
    type("description", "Sandy CLAY");
    // The claim's answer is slow to come: the next row is being typed when it does.
    server.pause();
    awaitTask(grid.move(1, 0));
    type("top_depth", "1.5");
    type("bottom_depth", "3");
    type("classification_code", "ML");
    const int described = grid.columns().indexOf(QStringLiteral("description"));
    awaitTask(grid.moveTo(grid.focus.row, described));
    ASSERT_TRUE(grid.beginEdit(QStringLiteral("SILT, low")));
    server.resume();
    ASSERT_TRUE(settleUntil([&] { return !grid.editable(); })) << "the claim was refused";
    EXPECT_EQ(grid.readOnlyReason(), "BH01 is held by " + phone.session().account()->deviceName);
    ASSERT_TRUE(grid.finishing()) << "the row being typed stays open to be finished";
    grid.updateEdit(QStringLiteral("SILT, low plasticity"));
    grid.commitEdit();
    awaitTask(grid.move(1, 0));
    EXPECT_FALSE(grid.finishing());
    EXPECT_TRUE(grid.heldRows().empty());

    // Both rows wait in the review with all that was typed.
    std::vector<kit::Mutation> waiting;
    ASSERT_TRUE(settleUntil([&] {
        waiting = awaitTask(office.services().sync().queue().unresolved());
        return waiting.size() == 2;
    })) << waiting.size();
    std::map<std::string, kit::Json> typed;
    for (const kit::Mutation& mutation : waiting) {
        EXPECT_EQ(mutation.status, "rejected_locked");
        const kit::Json attributes = kit::parseJson(kit::toStdString(mutation.attributes));
        typed[kit::textOr(attributes, "description").toStdString()] = attributes;
    }
    ASSERT_EQ(typed.count("SILT, low plasticity"), 1u);
    EXPECT_EQ(typed["SILT, low plasticity"]["classification_code"], "ML");
    EXPECT_EQ(typed["SILT, low plasticity"]["top_depth"], 1.5);
    EXPECT_EQ(typed["SILT, low plasticity"]["bottom_depth"], 3);
    ASSERT_EQ(typed.count("Sandy CLAY"), 1u);
    EXPECT_EQ(typed["Sandy CLAY"]["bottom_depth"], 1.5);
    const auto uuidOf = [&](const char* description) {
        for (const kit::Mutation& mutation : waiting)
            if (kit::textOr(kit::parseJson(kit::toStdString(mutation.attributes)), "description") == description)
                return mutation.uuid;
        return QString();
    };
    const QString silt = uuidOf("SILT, low plasticity");
    const QString clay = uuidOf("Sandy CLAY");
    const auto shown = [&grid](const QString& uuid) {
        const drelk::GridRows rows = grid.rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].uuid == uuid)
                return true;
        return false;
    };
    EXPECT_TRUE(shown(silt));
    EXPECT_TRUE(shown(clay));

    // The review: the first row discarded goes from the grid at once.
    ReviewWindow review(office.screens());
    review.click(clay, QStringLiteral("Discard"));
    EXPECT_TRUE(settleUntil([&] { return !shown(clay); }, 3000)) << "the discarded row left the grid";
    EXPECT_TRUE(shown(silt));
    EXPECT_EQ(office.count("SELECT COUNT(*) FROM log_records WHERE uuid = ?", {clay}), 0);

    // The phone lets go; "Try again" sends the other row, with no sync asked for.
    awaitTask(phone.claims().release(hole));
    ASSERT_TRUE(settleUntil([&] { return phone.claims().releaseAfterSync().isEmpty(); }));
    review.click(silt, QStringLiteral("Try again"));
    ASSERT_TRUE(settleUntil([&] {
        return office.count("SELECT COUNT(*) FROM mutations") == 0
            && office.count("SELECT COUNT(*) FROM log_records WHERE uuid = ? AND dirty = 0", {silt}) == 1;
    })) << "sent and accepted";
    EXPECT_TRUE(settleUntil([&] { return grid.editable(); })) << "the pull that followed shows the hole free";
    EXPECT_TRUE(settleUntil([&] { return review.review->showsEmptyState(); }));
    EXPECT_EQ(review.review->emptyText(), "Every change this device sent has been accepted.");
    ASSERT_EQ(phone.sync(), "");
    EXPECT_EQ(phone.count("SELECT COUNT(*) FROM log_records WHERE uuid = ?", {silt}), 1);
    EXPECT_EQ(phone.count("SELECT COUNT(*) FROM log_records WHERE uuid = ?", {clay}), 0);

    // The phone's queue, kept through a lost sign-in, goes out once it signs in again.
    const QString sample =
        awaitTask(phone.repository().saveRecord(kit::Json{{"depth", 0.5}, {"type", "D"}}, hole, "samples"));
    testing_support::drain(phone.services().database()); // the claim keeper hears of the edit
    phone.restart(false);
    ASSERT_FALSE(phone.session().account());
    ASSERT_EQ(phone.count("SELECT COUNT(*) FROM mutations WHERE uuid = ?", {sample}), 1);
    phone.signIn(email);
    EXPECT_TRUE(settleUntil([&] { return phone.count("SELECT COUNT(*) FROM mutations") == 0; }))
        << "sent without a sync being asked for";
    ASSERT_EQ(office.sync(), "");
    EXPECT_EQ(office.count("SELECT COUNT(*) FROM log_records WHERE uuid = ?", {sample}), 1);
    testing_support::drain(office.services().database());
    testing_support::drain(phone.services().database());
}

// The phone holds the hole the office shows in a grid, then gives it back: with no sync
// asked for, the office's grid turns editable within its wait between runs (shortened
// here from half a minute), and no run is started while no hole is held elsewhere.
TEST_F(NothingLost, AHoleGivenBackElsewhereReadsFreeWithoutASyncBeingAskedFor)
{
    DeviceProgram office(server, false);
    DeviceProgram phone(server, true);
    const QString hole = sharedHole(office, phone);
    ASSERT_FALSE(hole.isEmpty());
    const std::chrono::milliseconds wait(1500);
    office.services().heldElsewhere().period = wait;
    int runs = 0;
    QObject::connect(&office.services().sync(), &kit::SyncEngine::changed, &office.services(),
                     [&] { runs += office.services().sync().syncing() ? 1 : 0; });
    // Once the watch has looked at the claims, no run is due while nothing is held elsewhere.
    const auto quiet = [&] {
        testing_support::drain(office.services().database());
        return settleUntil([&] { return !office.services().heldElsewhere().waiting(); });
    };
    EXPECT_TRUE(quiet());
    EXPECT_EQ(runs, 0) << "nothing is held elsewhere";

    awaitTask(phone.claims().take(phone.hole(hole)));
    ASSERT_EQ(office.sync(), "");
    StrataGrid strata(office, hole);
    drelk::GridController& grid = strata.controller();
    ASSERT_TRUE(settleUntil([&] { return !grid.editable(); }));
    EXPECT_EQ(grid.readOnlyReason(), "BH01 is held by " + phone.session().account()->deviceName);

    awaitTask(phone.claims().release(hole));
    ASSERT_TRUE(settleUntil([&] { return phone.claims().releaseAfterSync().isEmpty(); })) << "given back";
    const int asked = runs;
    // Within the wait and the run that follows it, with room for a loaded machine.
    ASSERT_TRUE(settleUntil([&] { return grid.editable(); }, static_cast<int>(4 * wait.count())))
        << "the office still shows the hole held";
    EXPECT_GE(runs, asked + 1) << "a run that nobody asked for brought the hole's end of hold";
    EXPECT_TRUE(quiet()) << "no hole is held elsewhere any more, and no run is due";
}

// The office's user clicks the strata grid's new-row line and types a whole row; the hold
// the phone has just taken on the hole reaches the office right after the click. The line
// stays to be typed into, the keys land in its cells, and Enter saves the row whole: its
// change waits in the review, and the grid says so; nothing typed is dropped.
TEST_F(NothingLost, ARowTypedIntoTheNewRowLineAsTheHoldArrivesIsKept)
{
    DeviceProgram office(server, false);
    DeviceProgram phone(server, true);
    const QString hole = heldOnThePhone(office, phone);
    ASSERT_FALSE(hole.isEmpty());
    StrataGrid strata(office, hole);
    drelk::GridController& grid = strata.controller();
    ASSERT_TRUE(grid.editable()) << "the office does not know of the hold yet";
    QStringList keys;
    for (const drelk::FieldSpec& field : grid.layout()->fields)
        keys << field.key;
    strata.prefs().showOnly({"top_depth", "bottom_depth", "ground_material_type_id", "classification_code", "description"},
                            keys);
    QWidget window;
    kit::applyTheme(&window, kit::appTheme(kit::Brightness::light));
    window.resize(1000, 420);
    auto* view = new drelk::RecordGrid({.controller = grid,
                                        .prefs = strata.prefs(),
                                        .store = office.store(),
                                        .title = QStringLiteral("BH01 \u00B7 Strata")},
                                       &window);
    view->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(settleUntil([&] { return view->table()->geometry().laidOut(); }));
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents();
    };
    const auto type = [](const QString& text) {
        for (const QChar c : text) {
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QCoreApplication::processEvents();
        }
    };

    // The click on the new-row line's Bottom cell; the hold comes in with the next pull.
    const int line = grid.rows().size() - 1;
    const int bottom = grid.columns().indexOf(QStringLiteral("bottom_depth"));
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->table()->geometry().cellRect(line, bottom).center());
    ASSERT_TRUE(settleUntil([&] { return grid.focus.row == line && grid.focus.column == bottom; }));
    ASSERT_EQ(office.sync(), "");
    ASSERT_TRUE(settleUntil([&] { return !grid.editable(); })) << "the pull brought the phone's hold";

    type(QStringLiteral("3"));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    type(QStringLiteral("ML"));
    press(Qt::Key_Tab);
    type(QStringLiteral("SILT"));
    press(Qt::Key_Return);

    std::vector<kit::Mutation> waiting;
    ASSERT_TRUE(settleUntil([&] {
        waiting = awaitTask(office.services().sync().queue().unresolved());
        return waiting.size() == 1;
    })) << "the row typed was kept: " << waiting.size();
    EXPECT_EQ(waiting[0].status, "rejected_locked");
    const kit::Json typed = kit::parseJson(kit::toStdString(waiting[0].attributes));
    EXPECT_EQ(typed["bottom_depth"], 3);
    EXPECT_EQ(typed["classification_code"], "ML");
    EXPECT_EQ(typed["description"], "SILT");
    ASSERT_TRUE(settleUntil([&] { return !grid.finishing(); })) << "Enter left the row";
    EXPECT_TRUE(grid.heldRows().empty());
    EXPECT_EQ(grid.rows().size(), 1) << "the saved row, and no new-row line in a grid that takes no edits";
    for (const kit::Brightness brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        kit::applyTheme(&window, kit::appTheme(brightness));
        QCoreApplication::processEvents();
        drelk::test::screenshot(window, "desktop_grid",
                                brightness == kit::Brightness::dark ? "grid_row_typed_as_hold_arrives_dark"
                                                                    : "grid_row_typed_as_hold_arrives_light");
    }
}

// Where nobody knows whose unsent changes these are, a sign-in asks before it forgets them:
// keeping them cancels the sign-in, discarding them is a choice the user made.
TEST_F(NothingLost, UnknownOwnerOfUnsentChangesIsAskedAbout)
{
    DeviceProgram phone(server, true);
    phone.signIn(email);
    server.pause();
    const drelk::CreatedProject made =
        awaitTask(phone.repository().createProject(kit::Json{{"name", "Field"}}, kit::Json{{"name", "Day 1"}}));
    ASSERT_FALSE(made.log.isEmpty());
    const long long unsent = phone.count("SELECT COUNT(*) FROM mutations");
    ASSERT_GT(unsent, 1);
    phone.restart(false);
    server.resume();
    // The settings file lost the owner too (another user's profile, a removed file).
    awaitTask(phone.session().settingsStore->write(phone.session().ownerKey(), std::nullopt));

    std::vector<long long> asked;
    bool discard = false;
    phone.session().confirmDiscardUnsent = [&](long long count) -> QCoro::Task<bool> {
        asked.push_back(count);
        co_return discard;
    };
    try {
        phone.signIn(email);
        ADD_FAILURE() << "the sign-in went on without an answer to keep the changes";
    } catch (const kit::ApiException& refusal) {
        EXPECT_EQ(refusal.message.toStdString(), "Sign-in cancelled: the " + std::to_string(unsent)
                                                     + " changes not sent yet stay on this device.");
    }
    EXPECT_EQ(asked, std::vector<long long>{unsent});
    EXPECT_FALSE(phone.session().account());
    EXPECT_EQ(phone.count("SELECT COUNT(*) FROM mutations"), unsent);

    discard = true;
    phone.signIn(email);
    EXPECT_TRUE(phone.session().account());
    EXPECT_EQ(phone.count("SELECT COUNT(*) FROM mutations"), 0);
    phone.session().confirmDiscardUnsent = nullptr;
}

} // namespace

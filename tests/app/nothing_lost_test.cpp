// Two devices of one account over the real local server, each with the program's services,
// session, database and settings file: an office computer whose protected store keeps the
// sign-in, and a phone whose protected store refuses every write. Both work offline, the
// phone restarts and must sign in again, one field is changed on both, and the office holds
// the hole while the phone asks for it. Nothing made on either device is lost.
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/services.h"
#include "app/sync/claim_keeper.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/db/document_codec.h"
#include "core/src/email_sign_in.h"
#include "core/src/json_values.h"
#include "core/src/session.h"
#include "core/src/settings_file_store.h"
#include "core/src/sync/mutation.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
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

class NothingLost : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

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
    EXPECT_GE(phone.count("SELECT COUNT(*) FROM mutations"), 2) << "the phone's unsent work was kept";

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

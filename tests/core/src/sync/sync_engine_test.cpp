// The sync engine against the real drelk-server: batches, verdicts, pulls into a second
// device, faults survived; and its timer, with a small adapter over one table of rows.
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/clock.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/mutation.h"
#include "core/src/sync/origin_watch.h"
#include "core/src/sync/return_watch.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QUuid>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

using namespace kit;
using testing_support::awaitTask;
using testing_support::LocalServer;
using testing_support::TrustedCa;

namespace {

// Row table of the small adapter. A local edit inserts uuid, data and dirty alone, so version has
// to default to 0 and server_id has to accept null until the server has named the row. The upsert
// in applyPull also needs uuid to be unique.
const TableInfo& itemsTable()
{
    static const TableInfo table{"items",
                                 {{"uuid", "uuid", "TEXT"},
                                  {"data", "data", "TEXT"},
                                  {"version", "version", "INTEGER", false, "0"},
                                  {"dirty", "dirty", "INTEGER", false, "0", true},
                                  {"server_id", "serverId", "INTEGER", true, nullptr}}};
    return table;
}

// A device's schema: the items rows beside the core tables that the queue, the photo files and the
// sync state live in.
class TestDatabase final : public SyncDatabase {
public:
    // The schema step is handed to the base class before this object is complete, so it reads the
    // static tables() and not the virtual allTables().
    explicit TestDatabase(const QString& path)
        : SyncDatabase(path, Schema{1, [](Connection& c, int) {
                                        for (const TableInfo* t : tables())
                                            c.executeScript(t->createSql().c_str());
                                    }})
    {
    }
    // One list serves both the creation script and allTables(), so a table added here is created
    // and reported together.
    static const std::vector<const TableInfo*>& tables()
    {
        static const std::vector<const TableInfo*> all{&itemsTable(), &mutationsTable(), &photoFilesTable(),
                                                       &metaTable()};
        return all;
    }
    const std::vector<const TableInfo*>& allTables() const override { return tables(); }
};

// Keeps pulled projects in "items", as the program's adapter keeps its rows.
class ItemsAdapter final : public SyncAdapter {
public:
    int uploads = 0;
    // A row with dirty = 1 is skipped, because its local edit is still queued and the pulled
    // record would overwrite it. Hence outcome.pulled counts the rows written, not the rows
    // received. An answer without "projects", as the scripted servers give, passes a null Json to
    // list() and writes nothing.
    void applyPull(Connection& c, const Json& data, bool, SyncOutcome& outcome) override
    {
        const Json projects = data.value("projects", Json());
        for (const Json& project : SyncEngine::list(projects))
            if (!c.queryValue("SELECT 1 FROM items WHERE uuid = ? AND dirty = 1",
                              {toQString(project["uuid"].get<std::string>())})) {
                // On an existing row only data and version change. The dirty flag is already 0
                // here, and server_id stays as it was stored when the row was inserted or its push
                // was applied.
                c.execute("INSERT INTO items (uuid, data, version, dirty, server_id) VALUES (?, ?, ?, 0, ?) "
                          "ON CONFLICT (uuid) DO UPDATE SET data = excluded.data, version = excluded.version",
                          {toQString(project["uuid"].get<std::string>()), toQString(project.dump()),
                           project["version"].get<long long>(), project["id"].get<long long>()});
                ++outcome.pulled;
            }
    }
    // stillPending becomes the dirty flag: while a later change of the row waits in the queue, the
    // row stays shielded from applyPull. COALESCE keeps the stored server_id and version when the
    // verdict brings none, so a null does not erase them.
    void applied(Connection& c, const Mutation& m, std::optional<long long> id, bool stillPending,
                 std::optional<long long> version) override
    {
        c.execute("UPDATE items SET dirty = ?, server_id = COALESCE(?, server_id), version = COALESCE(?, version) "
                  "WHERE uuid = ?",
                  {stillPending, id, version, m.uuid});
    }
    // Declining each conflict leaves the mutation for the user, which is what the test of
    // concurrent edits looks for in unresolved().
    bool resolveConflict(Connection&, const Mutation&, const Json&) override { return false; }
    QCoro::Task<int> uploadPending() override { co_return uploads; }
    // Does nothing, so the clean rows that disappear in the sign-out test are not removed by this
    // adapter.
    void clearPulledData(Connection&) override {}
};

// Waits, at most 20 s, for the engine's run under way to end. A test lets every run end
// before its device goes: a run still waiting for its database or its server then is
// never resumed, and what it holds is lost.
void waitForRunToEnd(const SyncEngine& engine)
{
    // Measures real time, so the limit also holds in tests whose engine runs on a FakeClock.
    // Events have to be processed in the loop, as the run is resumed by them. Reaching the limit
    // raises no failure here; the callers check the engine's state afterwards.
    QElapsedTimer timer;
    timer.start();
    while (engine.syncing() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One device: its database, adapter, API client and engine.
struct Device {
    explicit Device(const QString& origin, const QString& token, Clock& clock = Clock::system())
        : database(folder.filePath("device.sqlite"))
    {
        connect(origin, token, clock);
    }
    // A new client (after the server moved to another port); the database stays.
    void connect(const QString& origin, const QString& token, Clock& clock = Clock::system())
    {
        // The engine was built on *api, so it has to go before the next line destroys that client.
        // The new engine gets a new queue, which finds the earlier mutations in the database file.
        engine.reset();
        api = std::make_unique<Api>(origin);
        api->token = token;
        engine = std::make_unique<SyncEngine>(database, *api, adapter, clock);
    }
    // Makes count new rows as a user would, each with its queued create: edit(2, "Kept") gives the
    // names Kept0 and Kept1. Nothing is sent until the test runs the engine.
    void edit(int count, const QString& prefix)
    {
        awaitTask(database.transaction([this, count, prefix](Connection& c) {
            for (int i = 0; i < count; ++i) {
                const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
                const Json attributes{{"name", toStdString(prefix + QString::number(i))}};
                c.execute("INSERT INTO items (uuid, data, dirty) VALUES (?, ?, 1)", {uuid, toQString(attributes.dump())});
                // This enqueue takes the open connection, so the row and its mutation are
                // committed together. Apart, a failure between them could leave a dirty row with
                // nothing queued, which no push would ever settle.
                engine->queue().enqueue(c, "create", "projects", uuid, attributes);
            }
        }));
    }
    // For queries that give one integer, such as COUNT(*), which yields a row even over an empty
    // table. The dereference needs that row, and std::get throws on a value of another type.
    long long count(const char* sql)
    {
        return awaitTask(
            database.call([sql](Connection& c) { return std::get<long long>(c.queryValue(sql)->variant()); }));
    }
    // The order of these members matters: they are destroyed from the last to the first, so the
    // engine goes before the adapter, client and database it was given, and the database goes
    // before its folder is deleted.
    QTemporaryDir folder;
    TestDatabase database;
    std::unique_ptr<Api> api;
    ItemsAdapter adapter;
    std::unique_ptr<SyncEngine> engine;
};

// Each test gets a new fixture, and with it its own server, account token and request log.
class SyncEngineServerTest : public ::testing::Test {
protected:
    // Runs before the first fixture is constructed, so the variable is in place when the first
    // LocalServer is built.
    static void SetUpTestSuite() { qputenv("DRELK_TEST_FAULTS", "1"); }

    // Members are initialised in the order of their declaration, not of this list. The server must
    // stay declared first, since the trust and the token are both taken from it.
    SyncEngineServerTest() : trust(server.caFile()), token(server.signIn("ann@example.com")) {}

    // ASSERT_TRUE leaves only this helper, and the test goes on. In the test that loops over
    // faults, one that was not set then also shows up as a run without an error.
    void fault(const Json& body) { ASSERT_TRUE(server.setFault(token, body.dump())); }
    // Counts only the pushes answered with 200; one that failed or was cut off before its answer
    // does not add to it.
    int pushes() const { return static_cast<int>(server.log().count("POST /api/v1/sync/push 200")); }

    LocalServer server;
    TrustedCa trust;
    QString token;
};

// Three pushes for 1200 rows hold only for full batches of 400 to 599: at 600 two would do, at 399
// a fourth would be needed.
TEST_F(SyncEngineServerTest, TwelveHundredChangesGoOutAsThreeBatchesAndReachASecondDevice)
{
    Device first(server.origin(), token);
    first.edit(1200, "Project ");
    awaitTask(first.engine->sync());
    EXPECT_EQ(pushes(), 3);
    ASSERT_TRUE(first.engine->lastOutcome());
    EXPECT_EQ(first.engine->lastOutcome()->applied, 1200);
    EXPECT_FALSE(first.engine->lastError());
    EXPECT_EQ(first.count("SELECT COUNT(*) FROM mutations"), 0);
    // The pull that follows a push does not touch dirty or server_id of an existing row, so these
    // two values show that applied() ran for every row.
    EXPECT_EQ(first.count("SELECT COUNT(*) FROM items WHERE dirty = 0 AND server_id IS NOT NULL AND version = 1"), 1200);
    EXPECT_TRUE(first.engine->lastSyncedAt());

    Device second(server.origin(), token);
    awaitTask(second.engine->sync());
    EXPECT_EQ(second.engine->lastOutcome()->pulled, 1200);
    EXPECT_EQ(second.count("SELECT COUNT(*) FROM items"), 1200);
    // The next pull is incremental and brings nothing new.
    awaitTask(second.engine->sync());
    EXPECT_EQ(second.engine->lastOutcome()->pulled, 0);
    EXPECT_EQ(second.engine->lastOutcome()->toString(), "applied 0, conflicts 0, rejected 0, pulled 0");
}

TEST_F(SyncEngineServerTest, ConcurrentEditOfOneRowIsAConflictKeptForReview)
{
    Device first(server.origin(), token);
    first.edit(1, "Shared");
    awaitTask(first.engine->sync());
    Device second(server.origin(), token);
    awaitTask(second.engine->sync());
    const QString uuid = awaitTask(first.database.call(
        [](Connection& c) { return std::get<QString>(c.queryValue("SELECT uuid FROM items")->variant()); }));
    // Both edits start from version 1. The first device's push makes it version 2 on the server,
    // so the second device's push arrives with an outdated base and is a conflict. Syncing in the
    // other order would swap the roles.
    for (Device* device : {&first, &second})
        awaitTask(device->engine->queue().enqueue("update", "projects", uuid,
                                                  Json{{"name", device == &first ? "First" : "Second"}},
                                                  MutationContext{.baseVersion = 1}));
    awaitTask(first.engine->sync());
    awaitTask(second.engine->sync());
    EXPECT_EQ(second.engine->lastOutcome()->conflicts, 1);
    const auto unresolved = awaitTask(second.engine->queue().unresolved());
    ASSERT_EQ(unresolved.size(), 1u);
    EXPECT_EQ(unresolved[0].status, "conflict");
    // The stored verdict carries the server's record and version while the mutation keeps the
    // local values, so both sides are there to choose from.
    const Json verdict = parseJson(toStdString(*unresolved[0].result));
    EXPECT_EQ(verdict["server_record"]["name"], "First");
    EXPECT_EQ(verdict["server_version"], 2);
    EXPECT_EQ(parseJson(toStdString(unresolved[0].attributes))["name"], "Second");
}

// Each fault ends one run; the next run completes, and both devices end with every
// change exactly once (version 1 on the server for every row: nothing applied twice).
TEST_F(SyncEngineServerTest, FaultsAreSurvivedWithoutLossOrRepeats)
{
    struct Case {
        const char* name;
        Json fault;
        // The server has to be started again, and both devices need a new client for its new
        // origin.
        bool serverExits;
        bool offline; // the fault reads as the server being out of reach
        bool shortTimeout = false;
    };
    // The faults differ in what the server has done by then. With exit_after the batch was applied
    // but its answer is lost, so the resend must not apply it twice. With exit_before and skip 1
    // the first batch passes and the second never arrives. A status 500 is an answer, so it does
    // not count as offline.
    const std::vector<Case> cases{
        {"answering 500", {{"endpoint", "push"}, {"action", "status500"}}, false, false},
        {"slower than the time-out", {{"endpoint", "push"}, {"action", "delay"}, {"delay_ms", 1500}}, false, true, true},
        {"killed while answering a push", {{"endpoint", "push"}, {"action", "exit_after"}}, true, true},
        {"stopped between two push batches", {{"endpoint", "push"}, {"action", "exit_before"}, {"skip", 1}}, true, true},
        {"dropping the connection mid-pull", {{"endpoint", "pull"}, {"action", "drop"}}, false, true},
    };
    // Both devices live through all the cases, so rows add up: 603 after the first case, 1206
    // after the second, 3015 after the fifth. A row lost in one case would also spoil the counts
    // of those after it.
    Device first(server.origin(), token);
    Device second(server.origin(), token);
    long long total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        first.edit(600, c.name);
        second.edit(3, c.name);
        total += 603;
        fault(c.fault);
        const auto usualTimeout = first.api->jsonTimeout;
        // Shorter than the 1500 ms delay of that case, so the client gives up first. The usual
        // value returns before the recovery runs, which are meant to succeed.
        if (c.shortTimeout)
            first.api->jsonTimeout = std::chrono::milliseconds(800);
        awaitTask(first.engine->sync());
        first.api->jsonTimeout = usualTimeout;
        EXPECT_TRUE(first.engine->lastError()) << "the fault did not show";
        EXPECT_EQ(first.engine->offline(), c.offline);
        if (c.serverExits) {
            server.restart();
            first.connect(server.origin(), token);
            second.connect(server.origin(), token);
        }
        // Two rounds are needed: in the first, the first device pulls before the second has pushed
        // its three rows, so it gets them only in the second round.
        for (int round = 0; round < 2; ++round)
            for (Device* device : {&first, &second}) {
                awaitTask(device->engine->sync());
                // The message is evaluated only when the expectation fails, so the empty error of
                // a good run is not dereferenced.
                EXPECT_FALSE(device->engine->lastError()) << device->engine->lastError()->toStdString();
            }
        for (Device* device : {&first, &second}) {
            EXPECT_EQ(device->count("SELECT COUNT(*) FROM mutations"), 0);
            EXPECT_EQ(device->count("SELECT COUNT(*) FROM items"), total);
            EXPECT_EQ(device->count("SELECT COUNT(*) FROM items WHERE version = 1 AND dirty = 0"), total);
        }
    }
}

// The server applies a push and dies before it answers; the program restarts (a new engine
// and queue over the same file) and the row is changed again. The change must not merge
// into the unanswered create: resent, that create only gets its first verdict back.
TEST_F(SyncEngineServerTest, AChangeAfterAnUnansweredPushSurvivesARestart)
{
    Device first(server.origin(), token);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Reads first.engine at each call, so after connect() the change goes through the new engine's
    // queue. The upsert marks the row dirty again even if it exists.
    auto change = [&](const char* operation, const char* name) {
        awaitTask(first.database.transaction([&](Connection& c) {
            c.execute("INSERT INTO items (uuid, data, dirty) VALUES (?, '{}', 1) ON CONFLICT (uuid) DO UPDATE SET dirty = 1",
                      {uuid});
            first.engine->queue().enqueue(c, operation, "projects", uuid, Json{{"name", name}});
        }));
    };
    change("create", "First");
    fault({{"endpoint", "push"}, {"action", "exit_after"}});
    awaitTask(first.engine->sync());
    ASSERT_TRUE(first.engine->offline());
    server.restart();
    first.connect(server.origin(), token);
    change("update", "Second");
    // The mark is a column of the mutation, so it outlives the old engine. It is what tells the
    // new queue to put the update behind the create instead of merging them.
    EXPECT_EQ(first.count("SELECT COUNT(*) FROM mutations WHERE unanswered = 1"), 1);
    // A batch takes one mutation of a row, so the update can only go out after the create has its
    // verdict.
    for (int round = 0; round < 2; ++round)
        awaitTask(first.engine->sync());
    EXPECT_EQ(first.count("SELECT COUNT(*) FROM mutations"), 0);

    // A fresh device shows what the server holds, not what the first one believes it sent.
    Device second(server.origin(), token);
    awaitTask(second.engine->sync());
    const QString data = awaitTask(second.database.call([uuid](Connection& c) {
        return std::get<QString>(c.queryValue("SELECT data FROM items WHERE uuid = ?", {uuid})->variant());
    }));
    EXPECT_EQ(parseJson(toStdString(data)).value("name", ""), "Second");
}

TEST_F(SyncEngineServerTest, StalledStorageTransferEndsAsOffline)
{
    fault({{"endpoint", "storage"}, {"action", "delay"}, {"delay_ms", 2500}});
    Api api(server.origin());
    api.token = token;
    QNetworkAccessManager client;
    MediaUploader uploader(api, client);
    // Well below the 2500 ms delay, so the idle limit is what ends the transfer.
    uploader.limits.idleTimeout = std::chrono::milliseconds(700);
    try {
        awaitTask(uploader.upload(QByteArray(2000, 'x'), Json{{"photo_uuid", "p"}}, "hole"));
        // Reached only if the upload succeeds. An exception of another type is not caught below
        // and fails the test too.
        ADD_FAILURE() << "no failure";
    } catch (const OfflineException& stalled) {
        EXPECT_EQ(stalled.message, "The storage took too long to answer.");
    }
}

TEST(MediaTransferTest, ServerAddressesMustBeHttps)
{
    QNetworkAccessManager client;
    // The two transfers report it differently: the upload throws, the fetch gives a false result.
    EXPECT_THROW(awaitTask(putToStorage(client, "http://127.0.0.1:1/storage/x", "bytes", {})), OfflineException);
    EXPECT_FALSE(awaitTask(fetchFromStorage(client, "file:///etc/passwd")));
}

TEST(SyncEngineScriptedTest, ABatchThatMakesNoProgressEndsTheRun)
{
    testing_support::ScriptedServer scripted;
    TrustedCa trust(scripted.caFile());
    // The verdict names an operation that was never queued, so none of the three sent is settled.
    // Without a check for progress the run would take the same batch again and again.
    scripted.answer("POST", "/api/v1/sync/push",
                    {200, R"({"results":[{"client_operation_id":"not-sent","status":"applied"}]})"});
    Device device(scripted.origin(), "token");
    device.edit(3, "P");
    EXPECT_THROW(awaitTask(device.engine->sync()), std::runtime_error);
    // The exception must also clear the running state, and the three changes must be pending
    // again, not left as in flight.
    EXPECT_FALSE(device.engine->syncing());
    EXPECT_EQ(awaitTask(device.engine->queue().pending(10)).size(), 3u);
}

// A server whose certificate this device cannot trust is not "offline": the engine says
// what is wrong, keeps the changes queued, and a run that gets through clears it.
TEST(SyncEngineScriptedTest, AnUntrustedServerIsToldApartFromBeingOffline)
{
    testing_support::ScriptedServer scripted;
    scripted.answer("POST", "/api/v1/sync/push", {200, R"({"results":[]})"});
    scripted.answer("GET", "/api/v1/sync/pull", {200, R"({"server_time":"1"})"});
    scripted.answer("GET", "/api/v1/sync/bootstrap", {304, ""});
    std::unique_ptr<Device> device;
    {
        // The trust is picked up when the client is built: this object is gone by the time of the
        // sync below, yet that run still fails as untrusted. For the same reason the later
        // TrustedCa has to exist before connect() makes a new client.
        TrustedCa none(QString{});
        device = std::make_unique<Device>(scripted.origin(), "token");
    }
    device->edit(2, "Kept");
    awaitTask(device->engine->sync());
    EXPECT_TRUE(device->engine->untrusted());
    EXPECT_FALSE(device->engine->offline());
    ASSERT_TRUE(device->engine->lastError());
    EXPECT_TRUE(device->engine->lastError()->contains("given no certificate authority")) << device->engine->lastError()->toStdString();
    EXPECT_EQ(awaitTask(device->engine->queue().pending(10)).size(), 2u);

    TrustedCa trust(scripted.caFile());
    device->connect(scripted.origin(), "token");
    awaitTask(device->engine->sync());
    EXPECT_FALSE(device->engine->untrusted());
    EXPECT_FALSE(device->engine->lastError());
}

TEST(SyncEngineTimerTest, BurstOfSchedulesGivesOneRunTwoSecondsAfterTheLast)
{
    FakeClock clock;
    testing_support::ScriptedServer scripted;
    TrustedCa trust(scripted.caFile());
    Device device(scripted.origin(), "token", clock);
    int runs = 0;
    // The signal also comes when a run ends, so only those sent while the engine is syncing are
    // counted as a start.
    QObject::connect(device.engine.get(), &SyncEngine::changed, [&] {
        if (device.engine->syncing())
            ++runs;
    });
    // Schedules fall at 0, 1000 and 2000 ms, and each puts the run off again, so it is due at
    // 4000. The loop ends at 3000; the next steps check 3999, still without a run, and then 4000.
    for (int i = 0; i < 3; ++i) {
        device.engine->scheduleSync();
        clock.advance(std::chrono::milliseconds(1000));
    }
    EXPECT_EQ(runs, 0);
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(runs, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(runs, 1);
    waitForRunToEnd(*device.engine);
    EXPECT_FALSE(device.engine->syncing());
}

TEST(SyncEngineClearTest, SignOutKeepsRowsWhoseChangesAreQueued)
{
    testing_support::ScriptedServer scripted;
    Device device(scripted.origin(), "token");
    device.edit(2, "Kept");
    // Adds what a pull would leave: a clean row with nothing queued, and a cursor.
    awaitTask(device.database.call([](Connection& c) {
        c.execute("INSERT INTO items (uuid, data, dirty) VALUES ('pulled', '{}', 0)");
        writeMeta(c, "sync.cursor", QString("9"));
    }));
    awaitTask(device.engine->clearPulledData());
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM items"), 2);
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM mutations"), 2);
    // The cursor has to go with the pulled rows; if it stayed, the next incremental pull would
    // leave out the rows just removed.
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM meta"), 0);
    awaitTask(device.engine->forgetEverything());
    // Counts are never negative, so a sum of 0 means that both tables are empty.
    EXPECT_EQ(device.count("SELECT COUNT(*) FROM items") + device.count("SELECT COUNT(*) FROM mutations"), 0);
}

// While the engine is offline the server's origin is probed after 1, 2, 4, 8 and then every
// 16 s; the probe that finds it back brings a run a second later, and a completed run ends
// the probing.
TEST(OriginWatchTest, ProbesWhileOfflineAndSyncsWhenTheServerIsBack)
{
    FakeClock clock;
    testing_support::ScriptedServer scripted;
    TrustedCa trust(scripted.caFile());
    const std::string pulled = R"({"server_time":"2026-01-01T00:00:00Z"})";
    // The answer takes 1500 ms against the client's 200 ms limit set below, which makes the first
    // run end as offline.
    scripted.answer("GET", "/api/v1/sync/pull", {200, pulled, "application/json", {}, 1500});
    scripted.answer("GET", "/api/v1/sync/bootstrap", {304, ""});
    Device device(scripted.origin(), "token", clock);
    device.api->jsonTimeout = std::chrono::milliseconds(200); // the slow answer counts as no server
    bool reachable = false;
    int probes = 0;
    // The probe awaits nothing, so it finishes inside the clock.advance() that starts it and the
    // counter can be checked right after. Being declared after the device, the watch is destroyed
    // before the engine it refers to.
    OriginWatch watch(*device.engine, clock, [&]() -> QCoro::Task<bool> {
        ++probes;
        co_return reachable;
    });
    EXPECT_FALSE(watch.waiting()) << "online: nothing to probe";
    awaitTask(device.engine->sync());
    ASSERT_TRUE(device.engine->offline());
    int expected = 0;
    // Each wait is checked one millisecond early and then on time. Counted from the failed run,
    // the probes fall at 1, 3, 7, 15, 31 and 47 s; the repeated 16 shows that the wait stops
    // doubling.
    for (int wait : {1, 2, 4, 8, 16, 16}) {
        clock.advance(std::chrono::milliseconds(wait * 1000 - 1));
        EXPECT_EQ(probes, expected) << wait;
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(probes, ++expected) << wait;
    }

    scripted.answer("GET", "/api/v1/sync/pull", {200, pulled});
    reachable = true;
    // The server answers at once now: on a loaded machine that may still take over 200 ms.
    device.api->jsonTimeout = std::chrono::milliseconds(30000);
    int runs = 0;
    QObject::connect(device.engine.get(), &SyncEngine::changed, [&] { runs += device.engine->syncing() ? 1 : 0; });
    // This probe, at 63 s, finds the server but only schedules the run, which starts at 64 s.
    clock.advance(std::chrono::seconds(16));
    EXPECT_EQ(runs, 0);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(runs, 1) << "a run 17 s after the server came back, at the longest";
    waitForRunToEnd(*device.engine);
    EXPECT_FALSE(device.engine->offline());
    EXPECT_FALSE(watch.waiting());

    // The probe itself: a connection to the origin's port.
    EXPECT_TRUE(awaitTask(OriginWatch::connecting(scripted.origin())()));
    EXPECT_FALSE(awaitTask(OriginWatch::connecting(QStringLiteral("https://127.0.0.1:1"))()));
}

} // namespace

// The first input after two quiet minutes asks for a run when the last one is stale; input
// that keeps coming, or a return soon after a run, asks for none.
TEST(ReturnWatchTest, TheUsersReturnAfterAQuietSpellSyncsWhenStale)
{
    FakeClock clock;
    testing_support::ScriptedServer scripted;
    TrustedCa trust(scripted.caFile());
    scripted.answer("GET", "/api/v1/sync/pull", {200, R"({"server_time":"2026-01-01T00:00:00Z"})"});
    scripted.answer("GET", "/api/v1/sync/bootstrap", {304, ""});
    Device device(scripted.origin(), "token", clock);
    awaitTask(device.engine->sync());
    ASSERT_TRUE(device.engine->lastSyncedAt());
    // Counting starts after the first sync, which only serves to set lastSyncedAt.
    int runs = 0;
    QObject::connect(device.engine.get(), &SyncEngine::changed, [&] { runs += device.engine->syncing() ? 1 : 0; });
    ReturnWatch watch(*device.engine, clock);
    QObject target;
    // The target is a bare object the watch is never told about, so the press has to be noticed
    // for the whole application. Waiting here lets a run it starts end before the clock moves on.
    const auto press = [&] {
        QEvent key(QEvent::KeyPress);
        QCoreApplication::sendEvent(&target, &key);
        waitForRunToEnd(*device.engine);
    };
    for (int i = 0; i < 10; ++i) {
        clock.advance(std::chrono::seconds(60));
        press();
    }
    EXPECT_EQ(runs, 0) << "input every minute is no quiet spell";
    // One second short of the quiet time, and this press starts the quiet time anew, so the next
    // step needs a full 120 s.
    clock.advance(std::chrono::seconds(119));
    press();
    EXPECT_EQ(runs, 0);
    clock.advance(std::chrono::seconds(120));
    // The last sync is now 600 + 119 + 120 = 839 s old on the fake clock, so both conditions hold:
    // a quiet spell and a stale run.
    press();
    EXPECT_EQ(runs, 1) << "back after two quiet minutes, the last run ten minutes old";
    awaitTask(device.engine->sync());
    // The sync just made is counted by the same handler, so the comparison starts from the count
    // after it.
    const int synced = runs;
    clock.advance(std::chrono::seconds(120));
    press();
    EXPECT_EQ(runs, synced) << "back after two quiet minutes, but the last run is two minutes old";
}

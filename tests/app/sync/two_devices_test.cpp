// Two program instances (two databases, two device uuids, one account) against the real
// drelk-server: edits reach the other device, concurrent edits conflict, server faults
// are survived, and photos and field-sheet pages travel through the storage.

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/await_task.h"
#include "tests/server/fixture/local_server.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Connection;
using kit::Json;
using testing_support::awaitTask;
using testing_support::LocalServer;
using testing_support::TrustedCa;

namespace {

// The sync parts of one program instance, wired as the services object wires them.
struct SyncLink {
    SyncLink(AppDatabase& database, const QString& origin, const QString& token, const QString& deviceUuid)
        : api(origin)
        , media(api, mediaClient)
        , photos(database, media, photoClient)
        , adapter(database, photos, kit::Clock::system())
        , engine(database, api, adapter, kit::Clock::system())
        , repository(database, engine.queue(), deviceUuid, kit::Clock::system())
    {
        api.token = token;
        // Long enough for a pull of a few thousand rows from a sanitized server on a loaded
        // machine; the delay fault below stays well beyond it.
        api.jsonTimeout = std::chrono::milliseconds(4000);
        adapter.setEngine(engine);
    }
    kit::Api api;
    QNetworkAccessManager mediaClient;
    QNetworkAccessManager photoClient;
    kit::MediaUploader media;
    PhotoUploader photos;
    LogSyncAdapter adapter;
    kit::SyncEngine engine;
    Repository repository;
};

class Device {
public:
    Device(const LocalServer& server, const QString& email)
        : database(folder.filePath("device.sqlite"))
        , deviceUuid(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , token(server.signIn(email, deviceUuid))
    {
        connect(server);
    }
    // New clients for the server (after a restart moved it to another port); the
    // database and its queue stay.
    void connect(const LocalServer& server)
    {
        link.reset();
        link = std::make_unique<SyncLink>(database, server.origin(), token, deviceUuid);
    }
    Repository& repository() { return link->repository; }
    kit::SyncEngine& engine() { return link->engine; }
    // One run; gives the run's error message, empty when there was none.
    std::string sync()
    {
        awaitTask(engine().sync());
        return engine().lastError() ? engine().lastError()->toStdString() : std::string();
    }
    long long count(const char* sql, const kit::SqlValues& values = {})
    {
        return awaitTask(database.call([sql, values](Connection& c) {
            const auto value = c.queryValue(sql, values);
            return value ? std::get<long long>(value->variant()) : 0LL;
        }));
    }
    QString text(const char* sql, const kit::SqlValues& values = {})
    {
        return awaitTask(database.call([sql, values](Connection& c) {
            const auto value = c.queryValue(sql, values);
            return value && std::holds_alternative<QString>(value->variant()) ? std::get<QString>(value->variant())
                                                                                : QString();
        }));
    }
    Json document(const char* table, const QString& uuid)
    {
        const QString sql = QStringLiteral("SELECT data FROM %1 WHERE uuid = ?").arg(QLatin1String(table));
        const QByteArray statement = sql.toUtf8();
        return kit::parseJson(kit::toStdString(text(statement.constData(), {uuid})));
    }

    QTemporaryDir folder;
    AppDatabase database;
    QString deviceUuid;
    QString token;
    std::unique_ptr<SyncLink> link;
};

class TwoDevicesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qputenv("DRELK_TEST_FAULTS", "1"); }

    TwoDevicesTest()
        : trust(server.caFile())
        , first(server, "ann@example.com")
        , second(server, "ann@example.com")
    {
    }
    void fault(const Json& body) { ASSERT_TRUE(server.setFault(first.token, body.dump())); }
    // A project with one investigation and one hole, made on the first device and
    // pulled by the second.
    QString sharedHole()
    {
        const CreatedProject made =
            awaitTask(first.repository().createProject(Json{{"name", "Quarry"}}, Json{{"name", "Stage 1"}}));
        project = made.project;
        investigation = made.log;
        const QString hole = awaitTask(first.repository().createLocation(made.log, Json{{"hole_id", "BH01"}}));
        EXPECT_EQ(first.sync(), "");
        EXPECT_EQ(second.sync(), "");
        return hole;
    }

    LocalServer server;
    TrustedCa trust;
    Device first;
    Device second;
    QString project;
    QString investigation;
};

TEST_F(TwoDevicesTest, EditsOnEachDeviceReachTheOther)
{
    ASSERT_NE(first.deviceUuid, second.deviceUuid);
    ASSERT_FALSE(first.token.isEmpty());
    const QString hole = sharedHole();
    const QString stratum = awaitTask(first.repository().saveRecord(
        Json{{"top_depth", 0}, {"bottom_depth", 1.5}, {"description", "Sandy CLAY"}}, hole, "strata"));
    EXPECT_EQ(first.sync(), "");
    EXPECT_EQ(second.sync(), "");
    EXPECT_EQ(second.text("SELECT json_extract(data, '$.name') FROM projects"), "Quarry");
    EXPECT_EQ(second.text("SELECT investigation_uuid FROM locations WHERE uuid = ?", {hole}), investigation);
    EXPECT_EQ(second.document("log_records", stratum)["description"], "Sandy CLAY");

    // The second device edits the hole, the project and the stratum and adds a comment.
    awaitTask(second.repository().updateLocation(hole, Json{{"hole_id", "BH01A"}}));
    awaitTask(second.repository().updateProject(project, Json{{"name", "Quarry North"}}));
    awaitTask(second.repository().saveRecord(Json{{"description", "Silty CLAY"}}, hole, "strata", stratum));
    const QString comment =
        awaitTask(second.repository().saveRecord(Json{{"depth", 1.0}, {"comment", "Water at 1 m"}}, hole, "comments"));
    EXPECT_EQ(second.sync(), "");
    EXPECT_EQ(first.sync(), "");
    EXPECT_EQ(first.engine().lastOutcome()->pulled, 1); // the hole; pulled projects are not counted
    EXPECT_EQ(first.document("locations", hole)["hole_id"], "BH01A");
    EXPECT_EQ(first.text("SELECT json_extract(data, '$.name') FROM projects"), "Quarry North");
    EXPECT_EQ(first.document("log_records", stratum)["description"], "Silty CLAY");
    EXPECT_EQ(first.document("log_records", comment)["comment"], "Water at 1 m");
    for (Device* device : {&first, &second}) {
        EXPECT_EQ(device->count("SELECT COUNT(*) FROM mutations"), 0);
        EXPECT_EQ(device->count("SELECT COUNT(*) FROM log_records WHERE dirty = 0"), 2);
        EXPECT_EQ(device->count("SELECT version FROM log_records WHERE uuid = ?", {stratum}), 2);
        EXPECT_EQ(device->count("SELECT version FROM locations WHERE uuid = ? AND dirty = 0", {hole}), 2);
    }
}

// A hole edited on both devices: the second push gets a conflict that stays for review,
// with the server's copy in the verdict and the local copy in the row. A site document
// edited on both is settled by the program: the server's copy under its uuid, the local
// work as a new document that reaches the first device too.
// Runs "drelk-server <command> --data <folder> <option> <backup>"; true when it succeeded.
bool serverCommand(const QString& command, const QString& data, const QString& option, const QString& backup)
{
    QProcess process;
    process.start(LocalServer::binary(), {command, QStringLiteral("--data"), data, option, backup});
    const bool done = process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    EXPECT_TRUE(done) << command.toStdString() << ": " << process.readAllStandardError().toStdString();
    return done;
}

// A backup made while the server runs is put back after both devices had sent and pulled
// more: each device finds the server behind what it pulled and sends again what it lacks,
// so that the server, and a device that signs in afresh, hold every change once.
TEST_F(TwoDevicesTest, AServerPutBackFromABackupIsSentWhatItLacks)
{
    const QString hole = sharedHole();
    QTemporaryDir backup;
    ASSERT_TRUE(serverCommand(QStringLiteral("backup"), server.dataFolder(), QStringLiteral("--to"), backup.path()));

    const QString stratum = awaitTask(first.repository().saveRecord(
        Json{{"top_depth", 0}, {"bottom_depth", 1.5}, {"description", "Sandy CLAY"}}, hole, "strata"));
    awaitTask(first.repository().updateLocation(hole, Json{{"hole_id", "BH01A"}}));
    const QString later = awaitTask(first.repository().createLocation(investigation, Json{{"hole_id", "BH02"}}));
    ASSERT_EQ(first.sync(), "");
    const QString comment =
        awaitTask(second.repository().saveRecord(Json{{"depth", 1.0}, {"comment", "Water at 1 m"}}, hole, "comments"));
    ASSERT_EQ(second.sync(), "");
    ASSERT_EQ(first.sync(), "");

    server.stop();
    ASSERT_TRUE(serverCommand(QStringLiteral("restore"), server.dataFolder(), QStringLiteral("--from"), backup.path()));
    server.restart();
    first.connect(server);
    second.connect(server);
    EXPECT_EQ(first.sync(), "");
    EXPECT_EQ(second.sync(), "");
    EXPECT_EQ(first.sync(), "");

    Device fresh(server, "ann@example.com");
    EXPECT_EQ(fresh.sync(), "");
    for (Device* device : {&first, &second, &fresh}) {
        SCOPED_TRACE(device == &fresh ? "fresh" : device == &first ? "first" : "second");
        EXPECT_EQ(device->document("locations", hole)["hole_id"], "BH01A");
        EXPECT_EQ(device->document("locations", later)["hole_id"], "BH02");
        EXPECT_EQ(device->document("log_records", stratum)["description"], "Sandy CLAY");
        EXPECT_EQ(device->document("log_records", comment)["comment"], "Water at 1 m");
        EXPECT_EQ(device->count("SELECT COUNT(*) FROM locations"), 2);
        EXPECT_EQ(device->count("SELECT COUNT(*) FROM log_records"), 2);
        EXPECT_EQ(device->count("SELECT COUNT(*) FROM mutations"), 0);
    }
}

TEST_F(TwoDevicesTest, ConcurrentEditsConflictAndBothVersionsAreKept)
{
    const QString hole = sharedHole();
    const QString section =
        awaitTask(first.repository().createSection(project, Json{{"line", Json::array()}}, "Section A-A"));
    EXPECT_EQ(first.sync(), "");
    EXPECT_EQ(second.sync(), "");
    ASSERT_EQ(second.count("SELECT COUNT(*) FROM desktop_sections"), 1);

    for (Device* device : {&first, &second}) {
        const char* name = device == &first ? "First" : "Second";
        awaitTask(device->repository().updateLocation(hole, Json{{"hole_id", name}}));
        awaitTask(device->repository().saveSection(section, Json{{"line", Json::array({1, 2})}}, QString(name)));
    }
    EXPECT_EQ(first.sync(), "");
    EXPECT_EQ(second.sync(), "");
    EXPECT_EQ(second.engine().lastOutcome()->conflicts, 2);

    const auto review = awaitTask(second.engine().queue().unresolved());
    ASSERT_EQ(review.size(), 1u);
    EXPECT_EQ(review[0].uuid, hole);
    EXPECT_EQ(review[0].status, "conflict");
    const Json verdict = kit::parseJson(kit::toStdString(review[0].result.value_or("{}")));
    EXPECT_EQ(verdict["server_record"]["hole_id"], "First");
    EXPECT_EQ(second.document("locations", hole)["hole_id"], "Second");
    EXPECT_EQ(second.count("SELECT dirty FROM locations WHERE uuid = ?", {hole}), 1);

    EXPECT_EQ(second.text("SELECT json_extract(data, '$.name') FROM desktop_sections WHERE uuid = ?", {section}),
              "First");
    EXPECT_EQ(second.sync(), ""); // pushes the copy
    EXPECT_EQ(first.sync(), "");
    for (Device* device : {&first, &second}) {
        SCOPED_TRACE(device == &first ? "first" : "second");
        EXPECT_EQ(device->text("SELECT group_concat(json_extract(data, '$.name'), ' | ') FROM "
                               "(SELECT data FROM desktop_sections ORDER BY json_extract(data, '$.name'))"),
                  "First | Second (copy from this computer)");
    }
    EXPECT_EQ(first.document("locations", hole)["hole_id"], "First");
}

// Each fault ends one run of the first device; after it clears, the next runs complete
// and both devices hold every change exactly once: every record at version 1 on the
// server (nothing applied twice), clean, with nothing left queued.
TEST_F(TwoDevicesTest, ServerFaultsAreSurvivedWithoutLossOrRepeats)
{
    struct Case {
        const char* name;
        Json fault;
        bool serverExits;
    };
    const std::vector<Case> cases{
        {"stopped between two push batches", {{"endpoint", "push"}, {"action", "exit_before"}, {"skip", 1}}, true},
        {"killed while answering a push", {{"endpoint", "push"}, {"action", "exit_after"}}, true},
        {"answering 500", {{"endpoint", "push"}, {"action", "status500"}}, false},
        {"slower than the time-out", {{"endpoint", "push"}, {"action", "delay"}, {"delay_ms", 8000}}, false},
        {"dropping the connection mid-pull", {{"endpoint", "pull"}, {"action", "drop"}}, false},
    };
    const QString hole = sharedHole();
    long long records = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // More than one batch from the first device, a few changes from the second.
        for (int i = 0; i < 510; ++i)
            awaitTask(first.repository().saveRecord(Json{{"depth", i * 0.1}, {"comment", c.name}}, hole, "comments"));
        for (int i = 0; i < 3; ++i)
            awaitTask(second.repository().saveRecord(Json{{"top_depth", i}, {"bottom_depth", i + 1}}, hole, "strata"));
        records += 513;
        fault(c.fault);
        EXPECT_NE(first.sync(), "") << "the fault did not show";
        if (c.serverExits) {
            server.restart();
            first.connect(server);
            second.connect(server);
        }
        for (int round = 0; round < 2; ++round)
            for (Device* device : {&first, &second})
                EXPECT_EQ(device->sync(), "");
        for (Device* device : {&first, &second}) {
            EXPECT_EQ(device->count("SELECT COUNT(*) FROM mutations"), 0);
            EXPECT_EQ(device->count("SELECT COUNT(*) FROM log_records"), records);
            EXPECT_EQ(device->count("SELECT COUNT(*) FROM log_records WHERE version = 1 AND dirty = 0"), records);
        }
    }
}

class PhotoTransferTest : public TwoDevicesTest {
protected:
    PhotoTransferTest() : hole(sharedHole()) {}
    QString addPhoto(const QByteArray& bytes, const char* caption)
    {
        return awaitTask(first.repository().addPhoto(hole, bytes, Json{{"caption", caption}}, 480, 640));
    }
    QString uploadError(const char* table, const QString& uuid)
    {
        const Json document = first.document(table, uuid);
        return document.contains("_upload_error") ? kit::toQString(document["_upload_error"].get<std::string>())
                                                  : QString();
    }
    QString hole;
};

TEST_F(PhotoTransferTest, PhotoAndSheetAreUploadedAndTheSheetReachesTheOtherDevice)
{
    const QByteArray large(5 * 1024 * 1024, '\xd8'); // over the server's JSON body limit
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3000, 'p');
    const QString photo = addPhoto(large, "Core box 1");
    const QString sheet = awaitTask(first.repository().addFieldSheet(hole, png, 1100, "Sheet 1", 850));
    EXPECT_EQ(first.sync(), "");
    EXPECT_EQ(first.engine().lastOutcome()->photosUploaded, 2);

    EXPECT_EQ(first.count("SELECT uploaded FROM photos WHERE uuid = ?", {photo}), 1);
    const Json stored = first.document("photos", photo);
    EXPECT_TRUE(stored["media_file_uuid"].is_string());
    EXPECT_TRUE(stored["large_url"].get<std::string>().starts_with(server.origin().toStdString() + "/storage/"));
    EXPECT_EQ(stored["caption"], "Core box 1");
    const Json page = first.document("field_sheets", sheet);
    EXPECT_EQ(first.count("SELECT uploaded FROM field_sheets WHERE uuid = ?", {sheet}), 1);
    EXPECT_EQ(page["mime_type"], "image/png");
    EXPECT_EQ(page["title"], "Sheet 1");

    // The second device pulls both rows and fetches the page image it lacks.
    EXPECT_EQ(second.sync(), "");
    EXPECT_EQ(second.count("SELECT COUNT(*) FROM photos WHERE uploaded = 1"), 1);
    const auto bytes = awaitTask(second.database.call([sheet](Connection& c) {
        const auto value = c.queryValue("SELECT bytes FROM photo_files WHERE uuid = ?", {sheet});
        return value ? std::get<QByteArray>(value->variant()) : QByteArray();
    }));
    EXPECT_EQ(bytes, png);
}

TEST_F(PhotoTransferTest, RefusedUploadIsNotedAndTheRunGoesOn)
{
    const QString refused = addPhoto("first", "Refused");
    const QString accepted = addPhoto("second", "Accepted");
    fault({{"endpoint", "storage"}, {"action", "status500"}});
    EXPECT_EQ(first.sync(), "");
    EXPECT_EQ(first.engine().lastOutcome()->photosUploaded, 1);
    EXPECT_TRUE(first.engine().lastSyncedAt());
    // Rows go in the order the database gives them: whichever met the fault is noted.
    const bool firstRefused = !uploadError("photos", refused).isEmpty();
    const QString noted = firstRefused ? refused : accepted;
    const QString sent = firstRefused ? accepted : refused;
    EXPECT_EQ(uploadError("photos", noted), "Storage refused the upload (500).");
    EXPECT_EQ(first.count("SELECT uploaded FROM photos WHERE uuid = ?", {noted}), 0);
    EXPECT_EQ(first.count("SELECT uploaded FROM photos WHERE uuid = ?", {sent}), 1);
    EXPECT_EQ(uploadError("photos", sent), "");

    EXPECT_EQ(first.sync(), "");
    EXPECT_EQ(first.count("SELECT uploaded FROM photos WHERE uuid = ?", {noted}), 1);
    EXPECT_EQ(uploadError("photos", noted), "");
}

TEST_F(PhotoTransferTest, StalledStorageTransferEndsAsAFailedRun)
{
    const QString photo = addPhoto(QByteArray(4000, 'x'), "Stalled");
    first.link->media.limits.idleTimeout = std::chrono::milliseconds(700);
    fault({{"endpoint", "storage"}, {"action", "delay"}, {"delay_ms", 2500}});
    EXPECT_EQ(first.sync(), "The storage took too long to answer.");
    EXPECT_TRUE(first.engine().offline());
    EXPECT_FALSE(first.engine().syncing());
    EXPECT_EQ(first.count("SELECT uploaded FROM photos WHERE uuid = ?", {photo}), 0);
    EXPECT_EQ(uploadError("photos", photo), "");

    EXPECT_EQ(first.sync(), "");
    EXPECT_FALSE(first.engine().offline());
    EXPECT_EQ(first.count("SELECT uploaded FROM photos WHERE uuid = ?", {photo}), 1);
}

} // namespace

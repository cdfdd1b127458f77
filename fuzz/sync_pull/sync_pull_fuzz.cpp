// Feeds arbitrary bytes as a sync pull answer through SyncTables::applyPull over a real
// program database seeded with a job, an investigation, a dirty hole and a record: it
// must apply the answer or refuse it with an error (the transaction then rolls back),
// never crash. Each run is rolled back, so every input meets the same seed rows.
#include "app/db/app_database.h"
#include "app/sync/sync_tables.h"
#include "core/src/db/connection.h"
#include "core/src/json_values.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace {

// Thrown at the end of each run so the transaction rolls its writes back.
struct RollBack {};

// The coroutine takes its state by pointer: a capturing lambda would be gone before
// the task ends.
QCoro::Task<void> drive(QCoro::Task<void>* task, bool* done)
{
    try {
        co_await std::move(*task);
    } catch (...) {
    }
    *done = true;
}

// Runs a database task to its end; a failure only ends it.
void finish(QCoro::Task<void> task)
{
    bool done = false;
    auto driver = drive(&task, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Fixture {
    Fixture()
    {
        static int argc = 1;
        static char name[] = "fuzz_sync_pull";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        database = std::make_unique<drelk::AppDatabase>(folder.filePath(QStringLiteral("pull.sqlite")));
        tables = std::make_unique<drelk::SyncTables>(*database);
        finish(database->ready());
        finish(database->transaction([](kit::Connection& c) {
            c.execute(R"(INSERT INTO jobs (uuid, data, server_id) VALUES ('j1', '{}', 1))");
            c.execute(R"(INSERT INTO investigations (uuid, data, server_id, job_id) VALUES ('i1', '{}', 10, 1))");
            c.execute(R"(INSERT INTO locations (uuid, data, server_id, investigation_uuid, dirty)
                         VALUES ('h1', '{"hole_id":"BH01"}', 100, 'i1', 1))");
            c.execute(R"(INSERT INTO log_records (uuid, data, record_type, location_uuid)
                         VALUES ('r1', '{"depth":1}', 'strata', 'h1'))");
        }));
    }
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir folder;
    std::unique_ptr<drelk::AppDatabase> database;
    std::unique_ptr<drelk::SyncTables> tables;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size == 0)
        return 0;
    // The first byte chooses an incremental or a full pull; the rest is the answer.
    const bool incremental = (data[0] & 1) != 0;
    kit::Json answer;
    try {
        answer = kit::parseJson(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    } catch (const std::exception&) {
        return 0;
    }
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    finish(fixture.database->transaction([&](kit::Connection& c) {
        fixture.tables->applyPull(c, answer, incremental, now);
        fixture.tables->pruneClosedJobs(c, now);
        throw RollBack{};
    }));
    return 0;
}

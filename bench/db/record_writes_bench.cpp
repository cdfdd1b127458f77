// 10,000 record writes, each its own transaction that writes the log record and queues its
// mutation: once through the database layer (worker thread, answers on the UI thread),
// once as the same statements on bare SQLiteCpp on this thread.

#include "app/db/app_database.h"
#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/sync/mutation_queue.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QUuid>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

// Shared by both benchmarks, so that their items per second count the same work.
constexpr int writes = 10000;

const kit::Json attributes = {{"depth_from", 1.5}, {"depth_to", 2.25}, {"description", "Stiff brown silty CLAY"}};

QString uuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// One transaction is awaited before the next starts, so a write costs a full round trip and
// nothing is batched. The database and the queue are taken by reference and must outlive the task.
QCoro::Task<void> writeThroughLayer(drelk::AppDatabase& db, kit::MutationQueue& queue, int count)
{
    const QString data = kit::encodeDocument(attributes);
    for (int i = 0; i < count; ++i) {
        const QString uuid = uuidText();
        // The lambda captures the loop's locals by reference. They live in the coroutine's frame,
        // which stays suspended at the await until the transaction is done.
        auto done = db.transaction([&](kit::Connection& c) {
            auto row = drelk::LogRecordsCompanion::insert(uuid, data, "strata", "hole-1");
            row.dirty = true;
            row.updatedAt = QDateTime::currentDateTimeUtc();
            db.logRecords().insertOnConflictUpdate(c, row);
            // Queued on the connection of the open transaction, so the record and its mutation are
            // committed together or not at all.
            queue.enqueue(c, "create", "geo_subsurface_strata", uuid, attributes, {.parentUuid = QString("hole-1")});
        });
        co_await std::move(done);
    }
}

void runLayer(benchmark::State& state)
{
    // The folder is declared before the database and so removed after it, once the file is closed.
    // The queue comes last because it is built from both the database and the clock.
    QTemporaryDir dir;
    drelk::AppDatabase db(dir.filePath("layer.sqlite"));
    kit::SystemClock clock;
    kit::MutationQueue queue(db, clock);
    for (auto _ : state) {
        bool finished = false;
        QEventLoop loop;
        // The lambda has a name because its captures live in the closure, not in the coroutine's
        // frame: a temporary closure would be gone when the coroutine resumes.
        auto run = [&]() -> QCoro::Task<void> {
            co_await writeThroughLayer(db, queue, writes);
            finished = true;
            loop.quit();
        };
        auto task = run();
        // The task starts running at the call above. Had it finished there, its quit would have
        // come before the loop ran and had no effect, and exec would then wait without end.
        if (!finished)
            loop.exec();
    }
    state.SetItemsProcessed(state.iterations() * writes);
}

void runBare(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bare.sqlite");
    { // the same schema, made by the layer
        // The inner block closes this connection before the bare one opens the file.
        drelk::AppDatabase made(path);
        QEventLoop loop;
        auto ready = [&]() -> QCoro::Task<void> {
            co_await made.ready();
            loop.quit();
        };
        auto task = ready();
        loop.exec();
    }
    // Opened without the create flag, so a missing file throws instead of giving an empty database
    // without tables.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    // The synchronous and foreign key settings belong to a connection, not to the file, so they
    // have to be set here again. Foreign keys can't be switched inside a transaction, hence before
    // the first BEGIN.
    db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    // IMMEDIATE takes the write lock at the start rather than at the first write. The statements
    // are prepared once and reused, so parsing SQL is not part of a write's time.
    SQLite::Statement begin(db, "BEGIN IMMEDIATE");
    SQLite::Statement commit(db, "COMMIT");
    SQLite::Statement upsert(db, R"(INSERT INTO "log_records" ("uuid", "data", "dirty", "updated_at", "record_type", )"
                                 R"("location_uuid") VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT ("uuid") DO UPDATE SET )"
                                 R"("data" = excluded."data", "dirty" = excluded."dirty", "updated_at" = )"
                                 R"(excluded."updated_at", "record_type" = excluded."record_type", "location_uuid" = )"
                                 R"(excluded."location_uuid")");
    SQLite::Statement existing(db, R"(SELECT * FROM "mutations" WHERE "uuid" = ? ORDER BY rowid)");
    SQLite::Statement insert(db, R"(INSERT INTO "mutations" ("client_operation_id", "subject_type", "operation", "uuid",
                     "parent_uuid", "base_version", "attributes", "created_at") VALUES (?, ?, ?, ?, ?, ?, ?, ?))");
    // The record's text is made once, as in writeThroughLayer; the mutation's text is dumped anew
    // for each write.
    const std::string data = attributes.dump();
    for (auto _ : state) {
        for (int i = 0; i < writes; ++i) {
            const std::string uuid = uuidText().toStdString();
            begin.exec();
            // A statement that has run to its end must be reset before it can run again. A reset
            // keeps the bound values, so each pass binds all of them anew.
            begin.reset();
            upsert.bind(1, uuid);
            upsert.bind(2, data);
            upsert.bind(3, 1);
            upsert.bind(4, static_cast<int64_t>(QDateTime::currentSecsSinceEpoch()));
            upsert.bind(5, "strata");
            upsert.bind(6, "hole-1");
            upsert.exec();
            upsert.reset();
            existing.bind(1, uuid);
            // The uuid is new, so no row comes back; the loop still steps the query to its end,
            // which makes the lookup part of the time.
            while (existing.executeStep()) {
            }
            existing.reset();
            insert.bind(1, uuidText().toStdString());
            insert.bind(2, "geo_subsurface_strata");
            insert.bind(3, "create");
            insert.bind(4, uuid);
            insert.bind(5, "hole-1");
            // Binding without a value stores NULL, here as the base version.
            insert.bind(6);
            insert.bind(7, attributes.dump());
            insert.bind(8, static_cast<int64_t>(QDateTime::currentSecsSinceEpoch()));
            insert.exec();
            insert.reset();
            commit.exec();
            commit.reset();
        }
    }
    state.SetItemsProcessed(state.iterations() * writes);
}

// Rows are not removed between passes: the third pass starts with 20,000 records and as many
// mutations. The fixed count of three lets both variants grow their tables alike.
BENCHMARK(runBare)->Name("record_writes/bare_sqlitecpp")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(runLayer)->Name("record_writes/database_layer")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

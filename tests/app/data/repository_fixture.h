#pragma once
// A repository over a fresh database file in a temporary folder, with a fake clock, and
// helpers to run tasks and to wait for stream emissions.

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"
#include "tests/core/src/await_task.h"
#include "tests/core/src/db/drain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace drelk_testing {

using kit::Json;
using testing_support::awaitTask;

// Keeps every value a stream gave.
template <class T>
struct Emissions {
    std::vector<T> values;
    std::function<void(const T&)> sink()
    {
        return [this](const T& value) { values.push_back(value); };
    }
    // Waits until at least `count` values came (at most 20 s).
    const T& waitFor(size_t count)
    {
        QElapsedTimer timer;
        timer.start();
        while (values.size() < count && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_GE(values.size(), count);
        return values.back();
    }
};

class RepositoryTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    kit::FakeClock clock;
    drelk::AppDatabase db{folder.filePath("test.sqlite")};
    kit::MutationQueue queue{db, clock};
    drelk::Repository repo{db, queue, "device-1", clock};
    QStringList editedHoles;

    void SetUp() override
    {
        awaitTask(db.ready());
        repo.onEdited = [this](const QString& hole) { editedHoles << hole; };
    }

    std::vector<kit::Mutation> mutations()
    {
        return awaitTask(db.call([this](kit::Connection& c) { return db.mutations().select(c); }));
    }
    std::vector<kit::Mutation> mutationsOf(const QString& uuid)
    {
        std::vector<kit::Mutation> out;
        for (auto& m : mutations())
            if (m.uuid == uuid)
                out.push_back(m);
        return out;
    }
    template <class Row, class Companion>
    std::optional<Row> row(const kit::Table<Row, Companion>& table, const QString& uuid)
    {
        return awaitTask(db.call([&table, uuid](kit::Connection& c) { return table.single(c, kit::Condition::equals("uuid", uuid)); }));
    }
    // Lets detached passes (watches, the claim keeper) and their database calls run to
    // their end.
    void settlePasses() { testing_support::drain(db); }
    // Runs SQL on the worker (fixture set-up).
    void exec(const std::string& sql, kit::SqlValues values = {})
    {
        awaitTask(db.call([sql, values](kit::Connection& c) { c.execute(sql, values); }));
    }
    void addHole(const QString& uuid, const QString& investigation, Json document, std::optional<long long> serverId = {})
    {
        document["uuid"] = kit::toStdString(uuid);
        exec("INSERT INTO locations (uuid, data, investigation_uuid, server_id) VALUES (?, ?, ?, ?)",
             {uuid, kit::encodeDocument(document), investigation, serverId});
    }
    void addClaim(const QString& uuid, long long locationId, const QString& device, std::optional<QDateTime> expires)
    {
        exec("INSERT INTO claims (uuid, location_id, device_uuid, expires_at) VALUES (?, ?, ?, ?)",
             {uuid, locationId, device, expires});
    }
};

} // namespace drelk_testing

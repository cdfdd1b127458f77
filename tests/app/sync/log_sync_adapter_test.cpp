// The program's adapter wired to the sync engine: sign-out keeps queued work.

#include "app/db/app_database.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/db/wait_for.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Connection;
using testing_support::finish;

namespace {

// Builds two parallel chains of investigation, hole and record, one ending in a dirty record with
// a queued change, then empties the pulled data through a real engine and adapter. The uuids left
// in five tables show what survived. A local row with unsent work has to keep the rows above it,
// or its change would lose the hole it belongs to.
TEST(LogSyncAdapter, SignOutKeepsRowsWithQueuedChangesAndTheirParents)
{
    QTemporaryDir folder;
    AppDatabase database(folder.filePath("test.sqlite"));
    kit::FakeClock clock;
    kit::Api api(QStringLiteral("https://127.0.0.1:1"));
    QNetworkAccessManager client;
    kit::MediaUploader media(api, client);
    PhotoUploader photos(database, media, client);
    LogSyncAdapter adapter(database, photos, clock);
    kit::SyncEngine engine(database, api, adapter, clock);
    // The engine takes the adapter in its constructor, so the adapter can learn of the engine only
    // afterwards, and before the first call that needs both.
    adapter.setEngine(engine);

    finish(database.call([](Connection& c) {
        c.execute(R"(INSERT INTO jobs (uuid, data, server_id) VALUES ('j', '{}', 1))");
        c.execute(R"(INSERT INTO claims (uuid, location_id) VALUES ('c', 1))");
        c.execute(R"(INSERT INTO investigations (uuid, data) VALUES ('i', '{}'), ('i-clean', '{}'))");
        c.execute(R"(INSERT INTO locations (uuid, data, investigation_uuid, dirty)
                     VALUES ('h', '{}', 'i', 0), ('h-clean', '{}', 'i-clean', 0))");
        c.execute(R"(INSERT INTO log_records (uuid, data, record_type, location_uuid, dirty)
                     VALUES ('r', '{"mine":1}', 'strata', 'h', 1), ('r-clean', '{}', 'strata', 'h-clean', 0))");
    }));
    // The hole is passed as the parent, as for a real edit; "h" and "i" themselves are not dirty.
    finish(engine.queue().enqueue("update", "geo_subsurface_strata", "r", kit::Json{{"mine", 1}},
                                  kit::MutationContext{.parentUuid = QStringLiteral("h")}));
    finish(engine.clearPulledData());

    const auto uuids = finish(database.call([](Connection& c) {
        QStringList out;
        c.query(R"(SELECT uuid FROM log_records UNION ALL SELECT uuid FROM locations
                   UNION ALL SELECT uuid FROM investigations UNION ALL SELECT uuid FROM jobs
                   UNION ALL SELECT uuid FROM claims)",
                {}, [&out](const kit::SqlRow& row) { out << row.text("uuid"); });
        return out;
    }));
    // Order follows the arms of the UNION: record, hole, investigation. The job goes too, since
    // "i" names no job.
    EXPECT_EQ(uuids, (QStringList{"r", "h", "i"}));
}

} // namespace

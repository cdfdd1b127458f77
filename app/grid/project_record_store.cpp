/*
 * Saves and deletes rows of a grid whose records may belong to different holes. A save first
 * settles the hole, from the changes or from the stored record, then writes through the repository
 * and afterwards schedules a sync.
 */
#include "app/grid/project_record_store.h"

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drelk {

ProjectRecordStore::ProjectRecordStore(GridServices services_, QString recordType_)
    : services(services_), recordType(std::move(recordType_))
{
}

QCoro::Task<QString> ProjectRecordStore::save(kit::Json changes, std::optional<QString> uuid)
{
    std::optional<QString> hole = kit::readString(changes, "location_uuid");
    // The database is asked only when the changes name no hole and the row already exists. A hole
    // in the changes therefore takes precedence over the stored one.
    if (!hole && uuid) {
        AppDatabase& database = services.repository.database;
        QCoro::Task<std::optional<LogRecord>> reading = database.call([&database, uuid](kit::Connection& c) {
            return database.logRecords().single(c, kit::Condition::equals("uuid", *uuid));
        });
        const std::optional<LogRecord> stored = co_await reading;
        if (stored)
            hole = stored->locationUuid;
    }
    // Reached by a new row without a hole, or by a uuid that has no stored record.
    if (!hole)
        throw std::logic_error("A row needs its hole.");
    kit::Json attributes = kit::Json::object();
    // The hole goes to saveRecord as its own argument, so its key is kept out of the attributes.
    for (auto& [key, value] : changes.items())
        if (key != "location_uuid")
            attributes[key] = std::move(value);
    QCoro::Task<QString> saving = services.repository.saveRecord(std::move(attributes), *hole, recordType, uuid);
    const QString saved = co_await saving;
    services.sync.scheduleSync();
    co_return saved;
}

QCoro::Task<void> ProjectRecordStore::deleteRecord(QString uuid)
{
    return deleteLogRecord(services, std::move(uuid));
}

} // namespace drelk

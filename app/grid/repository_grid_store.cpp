/*
 * Saves and deletes records of a single hole and record type, both fixed when the store is made. A
 * save drops the keys that are only for display, writes the rest through the repository and then
 * schedules a sync.
 */
#include "app/grid/repository_grid_store.h"

#include "app/data/repository.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"

#include <nlohmann/json.hpp>

namespace drelk {

RepositoryGridStore::RepositoryGridStore(GridServices services_, QString locationUuid_, QString recordType_,
                                         QStringList displayOnly_)
    : services(services_),
      locationUuid(std::move(locationUuid_)),
      recordType(std::move(recordType_)),
      displayOnly(std::move(displayOnly_))
{
}

// The result is meant for the constructor's displayOnly argument; save filters by that member and
// does not call this itself.
QStringList RepositoryGridStore::displayOnlyFor(const QString& recordType)
{
    if (recordType == QStringLiteral("samples"))
        return {QStringLiteral("lab_results")};
    return {};
}

QCoro::Task<QString> RepositoryGridStore::save(kit::Json changes, std::optional<QString> uuid)
{
    kit::Json attributes = kit::Json::object();
    // Values are moved out of changes, which is this coroutine's own copy. For samples, changes to
    // "lab_results" and "remarks" leave only "remarks" in the attributes.
    for (auto& [key, value] : changes.items())
        if (!displayOnly.contains(kit::toQString(key)))
            attributes[key] = std::move(value);
    // The grid, and this store with it, may close while the row is written: the engine,
    // which outlives both, is taken before the wait.
    kit::SyncEngine& sync = services.sync;
    QCoro::Task<QString> saving =
        services.repository.saveRecord(std::move(attributes), locationUuid, recordType, std::move(uuid));
    const QString saved = co_await std::move(saving);
    // Runs only once the write has finished; an exception from saveRecord leaves the coroutine
    // before this, and no sync is scheduled.
    sync.scheduleSync();
    co_return saved;
}

QCoro::Task<void> RepositoryGridStore::deleteRecord(QString uuid)
{
    return deleteLogRecord(services, std::move(uuid));
}

} // namespace drelk

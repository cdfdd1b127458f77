/*
 * Writes and deletes holes through the repository and asks for a sync run only once the write has
 * finished. A save first drops the keys that are not hole fields. A delete turns a refusal into a
 * notice and then a NoticedRefusal, on which the grid's undo code drops the change.
 */
#include "app/grid/hole_grid_store.h"

#include "app/data/repository.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"

#include <QUuid>
#include <nlohmann/json.hpp>

namespace drelk {

HoleGridStore::HoleGridStore(GridServices services_, std::function<void(const QString&)> notice_)
    : services(services_), notice(std::move(notice_))
{
}

QCoro::Task<QString> HoleGridStore::save(kit::Json changes, std::optional<QString> uuid)
{
    const QString investigation = kit::readString(changes, "investigation_uuid").value_or(QString());
    // A new hole gets its uuid here, before the write, so the repository is handed one in both
    // cases.
    const QString hole = uuid.value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    kit::Json fields = kit::Json::object();
    for (auto& [key, value] : changes.items())
        if (!key.starts_with('_') && key != "investigation_uuid" && key != "uuid")
            fields[key] = std::move(value);
    // The store may go with its grid while the hole is written: the engine is taken first.
    kit::SyncEngine& sync = services.sync;
    QCoro::Task<QString> saving = services.repository.saveLocation(std::move(fields), investigation, hole);
    const QString saved = co_await std::move(saving);
    sync.scheduleSync();
    co_return saved;
}

QCoro::Task<void> HoleGridStore::deleteRecord(QString uuid)
{
    std::optional<QString> refusal;
    // Only a std::logic_error counts as a refusal; other exceptions go on to the caller with no
    // notice and no sync run.
    try {
        QCoro::Task<void> deleting = services.repository.deleteUnsentLocation(std::move(uuid));
        co_await deleting;
    } catch (const std::logic_error& refused) {
        refusal = QString::fromStdString(refused.what());
    }
    if (refusal) {
        if (notice)
            notice(*refusal);
        throw NoticedRefusal(refusal->toStdString());
    }
    services.sync.scheduleSync();
}

} // namespace drelk

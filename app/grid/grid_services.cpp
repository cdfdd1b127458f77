/*
 * Passes the grid stores' requests on to the repository and the sync engine; a delete that throws
 * leaves the coroutine at the await, so no sync run is asked for.
 */
#include "app/grid/grid_services.h"

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "core/src/sync/sync_engine.h"

namespace drelk {

kit::Subscription holdStreams(GridServices services)
{
    return services.repository.database.holdWatchers();
}

QCoro::Task<void> deleteLogRecord(GridServices services, QString uuid)
{
    QCoro::Task<void> deleting = services.repository.deleteRecord(std::move(uuid));
    co_await deleting;
    services.sync.scheduleSync();
}

} // namespace drelk

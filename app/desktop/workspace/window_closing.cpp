#include "app/desktop/workspace/window_closing.h"

#include "app/grid/open/grid_handles.h"
#include "app/sync/claim_keeper.h"
#include "core/src/sync/sync_engine.h"

#include <QCoroTimer>
#include <QElapsedTimer>

namespace drelk {

QCoro::Task<> closeDownWindow(GridHandles& grids, kit::SyncEngine& sync, ClaimKeeper& claims,
    std::chrono::milliseconds wait)
{
    QElapsedTimer elapsed;
    elapsed.start();
    auto committing = grids.commitAll();
    co_await std::move(committing);
    claims.releaseAllEditing();
    // The released holes join the keeper's list after a read of the database each.
    co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    auto syncing = sync.sync();
    co_await std::move(syncing);
    // The keeper gives the claims back at the engine's notification after the run.
    while (!claims.releaseAfterSync().isEmpty() && !sync.offline() && elapsed.elapsed() < wait.count())
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
}

} // namespace drelk

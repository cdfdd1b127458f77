#include "app/desktop/workspace/window_closing.h"

#include "app/grid/open/grid_handles.h"
#include "app/sync/claim_keeper.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <memory>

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
    auto joining = QCoro::sleepFor(std::chrono::milliseconds(50));
    co_await std::move(joining);
    // The run goes on its own, so that a server that does not answer holds the window
    // no longer than the wait.
    const auto synced = std::make_shared<bool>(false);
    kit::runDetached([](kit::SyncEngine& engine, std::shared_ptr<bool> done) -> QCoro::Task<> {
        auto syncing = engine.sync();
        co_await std::move(syncing);
        *done = true;
    }(sync, synced), "Sync at closing");
    // The keeper gives the claims back at the engine's notification after the run.
    const auto settled = [&] { return *synced && (claims.releaseAfterSync().isEmpty() || sync.offline() || sync.untrusted()); };
    while (!settled() && elapsed.elapsed() < wait.count()) {
        auto pausing = QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await std::move(pausing);
    }
}

} // namespace drelk

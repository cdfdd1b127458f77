#pragma once
// The registry of open grids over a real database holding the holes project of the
// shared builder (10,000 holes), with a sync engine that never runs and the bundled
// reference data; and waiting on the event loop for what the streams bring.

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/reference_store.h"
#include "bench/support/benchmark_database.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/sync/mutation_queue.h"
#include "core/src/sync/sync_adapter.h"
#include "core/src/sync/sync_engine.h"
#include "tests/core/src/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace drelk::bench {

class NoSyncAdapter final : public kit::SyncAdapter {
public:
    void applyPull(kit::Connection&, const kit::Json&, bool, kit::SyncOutcome&) override {}
    void applied(kit::Connection&, const kit::Mutation&, std::optional<long long>, bool, std::optional<long long>) override {}
    bool resolveConflict(kit::Connection&, const kit::Mutation&, const kit::Json&) override { return false; }
    QCoro::Task<int> uploadPending() override { co_return 0; }
    void clearPulledData(kit::Connection&) override {}
};

// Runs the event loop until the condition holds; stops the benchmark after 120 s.
inline void waitUntil(const std::function<bool()>& condition, const char* what)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 120000) {
            std::fprintf(stderr, "bench_record_grid: %s did not happen in time\n", what);
            std::exit(1);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

struct HoleProject {
    QTemporaryDir folder;
    kit::FakeClock clock;
    AppDatabase db{folder.filePath("holes.sqlite")};
    kit::MutationQueue queue{db, clock};
    Repository repo{db, queue, "device", clock};
    kit::Api api{QStringLiteral("https://127.0.0.1:9")};
    NoSyncAdapter adapter;
    kit::SyncEngine engine{db, api, adapter, clock};
    ReferenceStore reference;
    kit::MemoryDeviceStore deviceStore;
    GridHandles handles{GridHandlesServices{repo, engine, reference, db,
                                            [](QString, kit::ApiRequest) -> QCoro::Task<kit::Json> {
                                                throw kit::OfflineException(QStringLiteral("offline"));
                                                co_return kit::Json();
                                            }},
                        deviceStore};

    HoleProject()
    {
        testing_support::awaitTask(db.ready());
        testing_support::awaitTask(db.transaction([](kit::Connection& c) { fillHoleProject(c); }));
        reference.loadBundledSchema();
    }

    static GridDocument holesDocument()
    {
        return {.id = QStringLiteral("hp/holes"),
                .document = {{"kind", "holes"}, {"project_uuid", "hp"}},
                .projectUuid = QStringLiteral("hp")};
    }

    // The holes grid, open and ready.
    GridHandle& holesGrid()
    {
        GridHandle& handle = handles.holes(holesDocument());
        waitUntil([&handle] { return handle.isReady(); }, "the holes grid's ready");
        return handle;
    }
};

} // namespace drelk::bench

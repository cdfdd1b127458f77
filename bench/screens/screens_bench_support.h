#pragma once
// What the screens' benchmarks share: one device's database, repository and sync engine
// that never reaches a server, the claim keeper over an engine that never syncs, and a
// wait for what the page shows.
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/log/reference_store.h"
#include "app/sync/claim_keeper.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/session.h"
#include "core/src/sync/mutation_queue.h"
#include "core/src/sync/sync_adapter.h"
#include "core/src/sync/sync_engine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace screens_bench {

using kit::Json;

// Nothing is pulled or sent: the pages only read the device.
class NoSync final : public kit::SyncAdapter {
public:
    void applyPull(kit::Connection&, const Json&, bool, kit::SyncOutcome&) override {}
    void applied(kit::Connection&, const kit::Mutation&, std::optional<long long>, bool, std::optional<long long>) override {}
    bool resolveConflict(kit::Connection&, const kit::Mutation&, const Json&) override { return false; }
    QCoro::Task<int> uploadPending() override { co_return 0; }
    void clearPulledData(kit::Connection&) override {}
};

// The claim keeper's engine: never syncing, nothing scheduled.
class StillEngine final : public drelk::ClaimSyncEngine {
public:
    bool syncing() const override { return false; }
    bool offline() const override { return true; }
    void scheduleSync(std::chrono::milliseconds) override {}
    kit::Subscription onChanged(std::function<void()>) override { return {}; }
};

// Runs events until `done`; a benchmark that waits a minute ends the run.
template <class F> void waitUntil(F done, const char* what)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000) {
            std::fprintf(stderr, "gave up waiting for %s\n", what);
            std::exit(1);
        }
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

struct Device {
    QTemporaryDir folder;
    kit::FakeClock clock;
    drelk::AppDatabase db{folder.filePath("bench.sqlite")};
    kit::MutationQueue queue{db, clock};
    drelk::Repository repo{db, queue, "device", clock};
    kit::Api api{QStringLiteral("https://127.0.0.1:9")};
    NoSync adapter;
    kit::SyncEngine engine{db, api, adapter, clock};
    drelk::ReferenceStore reference;
    StillEngine still;
    drelk::ClaimKeeper claims{db,
        [](QString, kit::ApiRequest) -> QCoro::Task<Json> { co_return Json::object(); }, still, "Bench", "device",
        clock};
    kit::MemoryDeviceStore store;
    kit::Session session{api, store};

    ~Device() { claims.dispose(); }
};

} // namespace screens_bench

// A database of 200 holes with 100,000 records: the time from a committed record write to
// the hole's records stream emitting it, and from a committed investigation write to the
// project list stream emitting it.

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "bench/support/benchmark_database.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"
#include "tests/core/src/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

struct Fixture {
    QTemporaryDir folder;
    kit::FakeClock clock;
    drelk::AppDatabase db{folder.filePath("bench.sqlite")};
    kit::MutationQueue queue{db, clock};
    drelk::Repository repo{db, queue, "device", clock};

    Fixture()
    {
        testing_support::awaitTask(db.ready());
        auto fill = db.transaction([](kit::Connection& c) { drelk::bench::fillBenchmarkDatabase(c); });
        testing_support::awaitTask(std::move(fill));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Waits until `emitted` passes `count`; the wait is part of the measured time.
void waitFor(const int& emitted, int count)
{
    while (emitted < count)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void recordStream(benchmark::State& state)
{
    Fixture& f = fixture();
    int emitted = 0;
    auto subscription = f.repo.watchAllRecords("h7", [&](const kit::Json&) { ++emitted; });
    waitFor(emitted, 1);
    int n = 0;
    for (auto _ : state) {
        const int before = emitted;
        testing_support::awaitTask(f.repo.saveRecord({{"remarks", ++n}}, "h7", "strata", QString("h7-r3")));
        waitFor(emitted, before + 1);
    }
}

void projectListStream(benchmark::State& state)
{
    Fixture& f = fixture();
    int emitted = 0;
    auto subscription = f.repo.watchProjects([&](const std::vector<drelk::ProjectOnDevice>&) { ++emitted; });
    waitFor(emitted, 1);
    int n = 0;
    for (auto _ : state) {
        const int before = emitted;
        testing_support::awaitTask(f.repo.updateLog("i3", {{"title", ++n}}));
        waitFor(emitted, before + 1);
    }
}

BENCHMARK(recordStream)->Name("repository/record_write_to_hole_records_stream")->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(projectListStream)->Name("repository/investigation_write_to_project_list_stream")->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

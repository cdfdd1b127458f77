// Over the shared benchmark database (200 holes of 500 strata, 100,000 records): the
// page preview of a 50 m hole repainting its strip as the mouse moves from record to
// record, and the Excel export's workbook of all holes and tables gathered from the
// repository and written.
#include "app/desktop/documents_controller.h"
#include "app/desktop/export/investigation_holes.h"
#include "app/desktop/export/table_workbook.h"
#include "app/desktop/preview/page_preview.h"
#include "app/log/strip/strip_painter.h"
#include "bench/record_grid/hole_project.h"
#include "bench/support/benchmark_database.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <chrono>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;

struct Fixture {
    QTemporaryDir folder;
    kit::FakeClock clock;
    drelk::AppDatabase db{folder.filePath("bench.sqlite")};
    kit::MutationQueue queue{db, clock};
    drelk::Repository repo{db, queue, "device", clock};
    kit::Api api{QStringLiteral("https://127.0.0.1:9")};
    drelk::bench::NoSyncAdapter adapter;
    kit::SyncEngine engine{db, api, adapter, clock};
    drelk::ReferenceStore reference;
    kit::MemoryDeviceStore deviceStore;
    drelk::GridHandles handles{drelk::GridHandlesServices{repo, engine, reference, db,
                                                          [](QString, kit::ApiRequest) -> QCoro::Task<Json> {
                                                              throw kit::OfflineException(QStringLiteral("offline"));
                                                              co_return Json();
                                                          }},
                               deviceStore};
    drelk::DocumentsController documents;

    Fixture()
    {
        testing_support::awaitTask(db.ready());
        testing_support::awaitTask(db.transaction([](kit::Connection& c) { drelk::bench::fillBenchmarkDatabase(c); }));
        testing_support::awaitTask(db.call([](kit::Connection& c) {
            c.execute(R"(UPDATE locations SET data = '{"identifier":"BH0","final_depth":50}' WHERE uuid = 'h0')");
        }));
        reference.loadBundledSchema();
    }
};

Fixture& fixture()
{
    static Fixture made;
    return made;
}

// Moves the mouse down the strip of the first sheet, one record (0.1 m) a step, each
// step repainting the strip at once.
void BM_PreviewHoverRepaint(benchmark::State& state)
{
    Fixture& f = fixture();
    drelk::PagePreview preview({f.repo, f.reference, f.engine, f.deviceStore}, f.documents, f.handles, "h0");
    preview.resize(1000, 1100);
    preview.show();
    drelk::bench::waitUntil([&] { return preview.hole().has_value(); }, "the hole");
    QWidget* strip = preview.strip();
    drelk::bench::waitUntil([&] { return strip->width() > 100; }, "the strip's layout");
    // An x where the strata are hit, once the records are in.
    double x = -1;
    drelk::bench::waitUntil([&] {
        for (int at = 1; at < strip->width() && x < 0; at += 2) {
            const auto hit = preview.painter()->hitRecord(QPointF(at, preview.stripPointAt(0.05, 0).y()), strip->width());
            if (hit && hit->table == QLatin1String("strata"))
                x = at;
        }
        return x >= 0;
    }, "the hole's records");
    int step = 0;
    for (auto _ : state) {
        const double depth = 0.05 + 0.1 * (step++ % 100);
        const QPointF at = preview.stripPointAt(depth, x);
        const auto start = std::chrono::steady_clock::now();
        QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        strip->repaint();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!preview.hoveredRecord())
        state.SkipWithError(("no record under the mouse at width " + std::to_string(strip->width())).c_str());
}
BENCHMARK(BM_PreviewHoverRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

// All 200 holes in the order the investigations give them, and every table.
void BM_TableWorkbook(benchmark::State& state)
{
    Fixture& f = fixture();
    QStringList investigations;
    for (int i = 0; i < 20; ++i)
        investigations << QStringLiteral("i%1").arg(i);
    const std::vector<drelk::LocationOnDevice> holes =
        testing_support::awaitTask(drelk::holesOfInvestigations(f.repo, investigations));
    const std::vector<drelk::RecordTypePtr> types = f.reference.reference()->schema->types();
    QSet<QString> chosen;
    for (const drelk::RecordTypePtr& type : types)
        chosen.insert(type->type);
    qsizetype bytes = 0;
    for (auto _ : state) {
        bytes = testing_support::awaitTask(drelk::tableWorkbook(f.repo, holes, types, chosen, f.reference.reference())).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["holes"] = double(holes.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_TableWorkbook)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

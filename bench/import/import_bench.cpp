// The import run writing 5,000 record changes (50 new holes of 100 samples) into a fresh
// log, the import dialog re-planning a 5,000-record draft against 50 holes already here
// when another rule is chosen (under 100 ms with its list shown), and the pages of a
// 20-page PDF rendered one at a time.

#include "app/data/repository.h"
#include "app/desktop/import/import_dialog.h"
#include "app/log/reference_store.h"
#include "core/src/office/office_dialog.h"
#include "app/db/app_database.h"
#include "app/import/existing_holes.h"
#include "app/import/import_run.h"
#include "app/sheet_pages/sheet_pages.h"
#include "app/sync/claim_keeper.h"
#include "core/src/clock.h"
#include "core/src/sync/mutation_queue.h"
#include "tests/app/sheet_pages/test_pdf.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;

// Stands in for the sync engine that the claim keeper requires. It drops each request to sync and
// keeps no listener, so no background sync runs during a measurement.
class QuietEngine : public drelk::ClaimSyncEngine {
public:
    bool syncing() const override { return false; }
    bool offline() const override { return false; }
    void scheduleSync(std::chrono::milliseconds) override { }
    kit::Subscription onChanged(std::function<void()>) override { return {}; }
};

// Identifiers and sample numbers depend only on the counts, so two drafts overlap: draftOf(50, 20)
// and draftOf(50, 100) name the same 50 holes and share samples 1 to 20 of each.
drelk::ImportDraft draftOf(int holes, int samples)
{
    drelk::ImportDraft draft;
    for (int h = 0; h < holes; ++h) {
        const std::string identifier = "BH" + std::to_string(h + 1);
        drelk::ImportHole hole { .identifier = QString::fromStdString(identifier),
                                 .header = Json { { "identifier", identifier }, { "final_depth", 200 } },
                                 .records = Json::object() };
        // The first push_back turns the missing "samples" entry into an array, so a draft made
        // with no samples has no such key at all. Depths run from 0.5 in steps of 1; with 100
        // samples the last is 99.5, within the final depth of 200.
        for (int s = 0; s < samples; ++s)
            hole.records["samples"].push_back(Json { { "sample_number", std::to_string(s + 1) }, { "top_depth", 0.5 + s } });
        draft.holes.push_back(std::move(hole));
    }
    return draft;
}

void BM_ImportRun5000Changes(benchmark::State& state)
{
    const drelk::ImportDraft draft = draftOf(50, 100);
    for (auto _ : state) {
        // Everything up to the run itself is set up anew for each pass with the clock stopped,
        // since a log that already held the holes would give a different plan.
        state.PauseTiming();
        // Declared before the database so that it is destroyed after it: the file is closed by the
        // time its folder is removed.
        QTemporaryDir folder;
        kit::FakeClock clock;
        drelk::AppDatabase db { folder.filePath("bench.sqlite") };
        testing_support::awaitTask(db.ready());
        kit::MutationQueue queue { db, clock };
        drelk::Repository repository { db, queue, "device", clock };
        QuietEngine engine;
        // Each request is answered at once with an empty object, so the claims never reach a
        // network.
        drelk::ClaimKeeper claims { db, [](QString, kit::ApiRequest) -> QCoro::Task<Json> { co_return Json::object(); },
                                    engine, "Desk", "device", clock };
        testing_support::awaitTask(db.call([](kit::Connection& c) {
            c.execute("INSERT INTO investigations (uuid, data) VALUES ('i1', '{}')");
        }));
        const auto existing = testing_support::awaitTask(drelk::loadExistingHoles(repository, "i1", draft));
        // The validator accepts any arguments and reports no problems, so no record is held back
        // and checking adds next to nothing.
        const auto plan = drelk::ImportPlan::make(draft, existing, drelk::Overwrite::records,
                                                  [](auto&&...) { return drelk::Problems {}; });
        state.ResumeTiming();
        const auto outcome = testing_support::awaitTask(drelk::runImport({ repository, claims, {} }, "i1", plan, existing));
        benchmark::DoNotOptimize(outcome.made);
        state.PauseTiming();
        // 50 holes and 50 * 100 samples make 5,050 changes; any other number means that the pass
        // measured different work.
        if (outcome.made != 5050)
            state.SkipWithError("not every change was made");
        state.ResumeTiming();
    }
}
// The count is fixed because the library would otherwise choose it from the timed part alone, and
// repeat the untimed setup just as often.
BENCHMARK(BM_ImportRun5000Changes)->Unit(benchmark::kMillisecond)->Iterations(3);

// One database and one dialog serve all passes here, since choosing a rule only plans and writes
// nothing.
void BM_ImportDialogReplans5000Records(benchmark::State& state)
{
    QTemporaryDir folder;
    kit::FakeClock clock;
    drelk::AppDatabase db { folder.filePath("bench.sqlite") };
    testing_support::awaitTask(db.ready());
    kit::MutationQueue queue { db, clock };
    drelk::Repository repository { db, queue, "device", clock };
    QuietEngine engine;
    drelk::ClaimKeeper claims { db, [](QString, kit::ApiRequest) -> QCoro::Task<Json> { co_return Json::object(); },
                                engine, "Desk", "device", clock };
    drelk::ReferenceStore reference;
    testing_support::awaitTask(db.call([](kit::Connection& c) {
        c.execute("INSERT INTO investigations (uuid, data) VALUES ('i1', '{}')");
    }));
    // 50 holes here with 20 samples each.
    const drelk::ImportDraft here = draftOf(50, 20);
    const auto none = testing_support::awaitTask(drelk::loadExistingHoles(repository, "i1", here));
    testing_support::awaitTask(drelk::runImport({ repository, claims, {} }, "i1",
        drelk::ImportPlan::make(here, none, drelk::Overwrite::records, [](auto&&...) { return drelk::Problems {}; }), none));

    QWidget barrier;
    barrier.resize(1280, 800);
    kit::OfficeDialog dialog(&barrier);
    drelk::ImportDialogView view(dialog, { repository, claims, reference, {} }, draftOf(50, 100), QStringLiteral("i1"),
                                 QStringLiteral("Import bench.ags"), std::nullopt);
    QElapsedTimer waited;
    waited.start();
    // The first plan arrives through the event loop, which has to be turned by hand here. The
    // limit of 60 seconds keeps a failed plan from hanging the benchmark, and the loop below needs
    // a plan to exist.
    while (view.model().stage() != drelk::ImportModel::Stage::planned && waited.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (view.model().stage() != drelk::ImportModel::Stage::planned) {
        state.SkipWithError("the plan was not made");
        return;
    }
    bool records = true;
    for (auto _ : state) {
        // The rule alternates, so each pass after the first is a real change of rule. Handling the
        // events straight after brings the updates they carry into the timing.
        view.model().chooseRule(records ? drelk::Overwrite::records : drelk::Overwrite::emptyFields);
        QApplication::processEvents();
        records = !records;
        benchmark::DoNotOptimize(view.model().plan()->changes.size());
    }
}
BENCHMARK(BM_ImportDialogReplans5000Records)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SheetPagesOf20Pages(benchmark::State& state)
{
    // Twenty equal pages of 595 by 842 points, which is A4 upright.
    const QByteArray pdf = testing_support::pdfOfPages(std::vector<QSizeF>(20, QSizeF(595, 842)));
    for (auto _ : state) {
        const auto pages = drelk::sheetPagesFrom(pdf, "scan.pdf");
        // Without this check a PDF that failed to open would pass for a very fast one.
        if (pages.size() != 20)
            state.SkipWithError("pages missing");
        benchmark::DoNotOptimize(pages.data());
    }
}
BENCHMARK(BM_SheetPagesOf20Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

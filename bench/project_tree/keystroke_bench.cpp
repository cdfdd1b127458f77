// A keystroke in the project tree's search to the repainted pane, over one project of
// 10,000 holes with the project and its investigations open: the search text alternates
// between "bh12" and "bh1" (111 and 1,112 matching holes) and the list is painted at once.

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/project_explorer/project_explorer.h"
#include "app/log/reference_store.h"
#include "bench/support/benchmark_database.h"
#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/sync/mutation_queue.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace drelk;
using testing_support::awaitTask;

// Fills a temporary database, opens a ProjectExplorer over it and runs the event loop until the
// holes are listed, so loading stays outside the measurement. It then checks once that a search
// really narrows the list. Each timed pass sets the search text and repaints the viewport
// directly, without returning to the event loop. The explorer is declared last because it works on
// the repository, stores and documents above it and so is destroyed before them.
void BM_SearchKeystrokeToRepaint(benchmark::State& state)
{
    QTemporaryDir folder;
    kit::FakeClock clock;
    AppDatabase db(folder.filePath(QStringLiteral("bench.sqlite")));
    awaitTask(db.ready());
    awaitTask(db.transaction([](kit::Connection& c) { bench::fillHoleProject(c); }));
    kit::MutationQueue queue(db, clock);
    Repository repository(db, queue, QStringLiteral("device-1"), clock);
    ReferenceStore reference;
    reference.loadBundledSchema();
    kit::MemoryDeviceStore store;
    DocumentsController documents;

    ProjectExplorer explorer({repository, reference, store, documents, clock}, {});
    explorer.resize(320, 900);
    explorer.show();
    QElapsedTimer waited;
    waited.start();
    // The rows arrive through the event loop, so waiting without processing events would never see
    // them. The 30,000 ms limit ends the wait if they do not come, and the check below then
    // reports the error.
    while (explorer.rows().size() < static_cast<size_t>(bench::projectHoles) && waited.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (explorer.rows().size() < static_cast<size_t>(bench::projectHoles)) {
        state.SkipWithError("the tree never listed the holes");
        return;
    }

    explorer.searchBox()->setText(QStringLiteral("bh12"));
    // No events are processed between setText and this check, so it also shows that the rows
    // change within the setText call. With 111 matches the limit of 1,000 leaves room for the
    // parent rows, while an unfiltered list of 10,000 fails.
    if (explorer.rows().empty() || explorer.rows().size() > 1000) {
        state.SkipWithError("the search did not narrow the tree");
        return;
    }

    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        // QLineEdit emits textChanged only when the text differs, so the two texts must alternate;
        // one fixed text would leave nothing to search.
        explorer.searchBox()->setText(narrow ? QStringLiteral("bh12") : QStringLiteral("bh1"));
        // repaint() paints before it returns. update() would only queue the painting for an event
        // loop that does not run here, leaving it out of the measured time.
        explorer.list()->viewport()->repaint();
    }
    explorer.searchBox()->clear();
}
BENCHMARK(BM_SearchKeystrokeToRepaint)->Unit(benchmark::kMillisecond);

} // namespace

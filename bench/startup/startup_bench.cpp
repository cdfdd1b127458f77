// The desktop workspace over the database of 200 holes with 100,000 records: from opening
// the database to the workspace shown with 10 restored tabs and the active table's grid
// filled; and one notification of the open documents with 30 tabs open, the tab strip and
// the window built again.
#include "app/db/app_database.h"
#include "app/desktop/desktop_document.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/desktop/workspace/document_area.h"
#include "app/desktop/workspace/document_tab_strip.h"
#include "app/grid/open/grid_handles.h"
#include "app/services.h"
#include "bench/support/benchmark_database.h"
#include "core/src/api.h"
#include "core/src/db/core_tables.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace drelk;
using testing_support::awaitTask;

template <class F> void waitUntil(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
}

DesktopDocument strataOf(int hole)
{
    return {.kind = DocumentKind::table, .locationUuid = QStringLiteral("h%1").arg(hole), .recordType = "strata"};
}

// The filled database, made once, with 10 stored tabs (strata tables of h0 to h9, the
// last active).
const QString& templateFile()
{
    static QTemporaryDir folder;
    static const QString file = [] {
        const QString path = folder.filePath(QStringLiteral("template.sqlite"));
        AppDatabase db(path);
        awaitTask(db.ready());
        awaitTask(db.transaction([](kit::Connection& c) {
            bench::fillBenchmarkDatabase(c);
            kit::Json tabs = kit::Json::array();
            for (int i = 0; i < 10; ++i)
                tabs.push_back(strataOf(i).toJson());
            const kit::Json stored = {{"tabs", tabs}, {"active", 9}, {"preview", nullptr}};
            kit::writeMeta(c, QStringLiteral("open_tabs"), kit::toQString(kit::dumpJson(stored)));
        }));
        return path;
    }();
    return file;
}

// A computer that cannot reach its server: the sync at opening goes offline at once.
struct Program {
    QTemporaryDir folder;
    kit::MemoryDeviceStore store;
    kit::Api api{QStringLiteral("https://127.0.0.1:9")};
    kit::Session session{api, store};
    kit::Preferences preferences{store};
    std::unique_ptr<AppServices> services;
    QWidget top;
    DesktopWorkspace* workspace = nullptr;

    Program() { QFile::copy(templateFile(), folder.filePath(QStringLiteral("device.sqlite"))); }
    ~Program()
    {
        delete workspace;
        waitUntil([&] { return !services || !services->sync().syncing(); });
        // The writes still queued (the stored tabs) end before the database goes.
        if (services)
            awaitTask(services->database().call([](kit::Connection&) {}));
    }
    void launch()
    {
        services = awaitTask(AppServices::create(session,
            std::make_unique<AppDatabase>(folder.filePath(QStringLiteral("device.sqlite")))));
        kit::applyTheme(&top, kit::appTheme());
        workspace = new DesktopWorkspace(*services, preferences, builtPages(), nullptr, &top);
        workspace->resize(1400, 900);
        top.resize(1400, 900);
        top.show();
    }
};

void launchWithTenTabs(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto program = std::make_unique<Program>();
        state.ResumeTiming();
        program->launch();
        waitUntil([&] {
            if (program->workspace->documents().open().size() < 10)
                return false;
            GridHandle* grid = program->workspace->grids().existing(strataOf(9).id());
            return grid && grid->isReady();
        });
        QApplication::processEvents();
        state.PauseTiming();
        if (program->workspace->documents().open().size() != 10)
            state.SkipWithError("the tabs were not restored");
        program.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(launchWithTenTabs)->Unit(benchmark::kMillisecond)->Iterations(5);

void documentsNotificationWithThirtyTabs(benchmark::State& state)
{
    Program program;
    program.launch();
    waitUntil([&] { return program.workspace->tabsRestored(); });
    DocumentsController& documents = program.workspace->documents();
    for (int i = 10; i < 30; ++i)
        documents.show(DesktopDocument{.kind = DocumentKind::summary, .projectUuid = QStringLiteral("p%1").arg(i)}, true);
    documents.activate(0);
    waitUntil([&] { return program.workspace->documentArea()->tabStrip()->tabs().size() == 30; });
    QApplication::processEvents();
    int turn = 0;
    for (auto _ : state) {
        // A choice in the tree: every listener of the documents runs, nothing opens.
        documents.choose(std::nullopt, std::nullopt, (++turn % 2) ? std::optional<QString>("p0") : std::nullopt);
    }
    if (program.workspace->documentArea()->tabStrip()->tabs().size() != 30)
        state.SkipWithError("the tabs are not all open");
}
BENCHMARK(documentsNotificationWithThirtyTabs)->Unit(benchmark::kMillisecond);

} // namespace

// A hole's checks worked out again after a change on a hole of 3,000 records, and the
// SPT panel built again on a keystroke in a hole of 150 SPTs. In the desktop window over
// the database of 200 holes with a hole's strata table open: a keystroke in the grid with
// the ribbon built again, and the command table made with every enabled test asked; the
// palette's entries of the 200 holes over the bundled schema.
#include "app/db/app_database.h"
#include "app/desktop/bottom_panel/hole_checks_model.h"
#include "app/desktop/commands/command_table.h"
#include "app/desktop/commands/palette_entries.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/spt_panel/spt_panel.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/grid/grid_controller.h"
#include "app/grid/open/grid_handle.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/record_schema.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "bench/support/benchmark_database.h"
#include "core/src/api.h"
#include "core/src/db/document_codec.h"
#include "core/src/device_store.h"
#include "core/src/office/office_ribbon.h"
#include "core/src/office/office_window.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;

void holeChecks(benchmark::State& state)
{
    // The schema is loaded before the loop, so the time covers the findings alone.
    drelk::ReferenceStore store;
    store.loadBundledSchema();
    const Json hole = {{"identifier", "BH1"}, {"location_type", "borehole"}, {"final_depth", 300}};
    Json strata = Json::array(), samples = Json::array(), tests = Json::array();
    // The strata follow one another without gaps, apart from rounding: the first is 0 to 0.3 m,
    // the last 299.7 to 300 m, which is the hole's final depth. Each sample ends 0.1 m above its
    // stratum's base and each test sits at a stratum's top. A new depth step needs a new final
    // depth above.
    for (int i = 0; i < 1000; ++i) {
        const double top = i * 0.3;
        strata.push_back({{"uuid", "s" + std::to_string(i)}, {"top_depth", top}, {"bottom_depth", top + 0.3},
                          {"description", "Sandy CLAY: medium plasticity, brown"}, {"material_type", "soil"}});
        samples.push_back({{"uuid", "m" + std::to_string(i)}, {"top_depth", top}, {"bottom_depth", top + 0.2},
                           {"sample_type", "D"}});
        tests.push_back({{"uuid", "t" + std::to_string(i)}, {"test_type", "SPT"}, {"depth", top},
                         {"result_data", {{"blows", {3, 5, 7}}}}});
    }
    const Json records = {{"strata", strata}, {"samples", samples}, {"tests", tests}};
    // Left empty, so no laboratory results enter the checks.
    const drelk::LabResults lab;
    for (auto _ : state)
        benchmark::DoNotOptimize(drelk::holeFindings(hole, records, *store.reference(), lab));
}
BENCHMARK(holeChecks)->Unit(benchmark::kMillisecond);

void sptPanel(benchmark::State& state)
{
    Json tests = Json::array();
    // The last test is at 1.5 × 149 = 223.5 m, within the final depth of 230 m given to the panel.
    // The last two blow counts vary with i, up to 24 and 36 at i = 59.
    for (int i = 0; i < 150; ++i)
        tests.push_back({{"uuid", "t" + std::to_string(i)}, {"test_type", "SPT"}, {"depth", 1.5 * i},
                         {"result_data", {{"blows", {3, 5 + i % 20, 7 + i % 30}}}}});
    const Json records = {{"tests", tests}};
    for (auto _ : state) {
        // The panel is built and destroyed within the pass, so both are timed. The focused test is
        // the one at 75 × 1.5 = 112.5 m, near the middle of the hole.
        drelk::SptPanel panel({.finalDepth = 230,
                               .options = drelk::LogOptions(Json::object()),
                               .records = records,
                               .reference = nullptr,
                               .focused = tests[75],
                               .onPick = {}});
        benchmark::DoNotOptimize(panel.chart().readings.size());
    }
}
BENCHMARK(sptPanel)->Unit(benchmark::kMillisecond);

using testing_support::awaitTask;

// Runs the event loop in slices of about a millisecond until the condition holds or 20 seconds
// have passed. The condition is asked many times, so it should be cheap, and it may have side
// effects, as the search for the grid below does. The result is that of a last call, so a
// condition met in the final slice still counts.
template <class F> bool waitUntil(F done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// The desktop window of a computer that cannot reach its server, over the database of 200
// holes, with h0's strata table open and filled; and a command table over its parts, as
// the window makes its own.
struct Window {
    // The order of the members matters, since they are destroyed in reverse: the session is built
    // from the API and the store, the preferences from the store, and the command table from the
    // parts and the targets. The folder comes first so that it is removed last, after the services
    // that use its database file.
    QTemporaryDir folder;
    kit::MemoryDeviceStore store;
    kit::Api api{QStringLiteral("https://127.0.0.1:9")};
    kit::Session session{api, store};
    kit::Preferences preferences{store};
    std::unique_ptr<drelk::AppServices> services;
    QWidget top;
    drelk::DesktopWorkspace* workspace = nullptr;
    drelk::InvestigationDocuments investigations;
    std::unique_ptr<drelk::CommandWorkspace> parts;
    drelk::CommandTargets targets;
    std::unique_ptr<drelk::CommandTable> table;
    drelk::RecordGrid* grid = nullptr;

    Window()
    {
        const QString path = folder.filePath(QStringLiteral("device.sqlite"));
        {
            // Filled through a connection of its own, closed at the end of the block before the
            // services open the same file. The wait for readiness comes before the first
            // transaction.
            drelk::AppDatabase db(path);
            awaitTask(db.ready());
            awaitTask(db.transaction([](kit::Connection& c) { drelk::bench::fillBenchmarkDatabase(c); }));
        }
        services = awaitTask(drelk::AppServices::create(session, std::make_unique<drelk::AppDatabase>(path)));
        kit::applyTheme(&top, kit::appTheme());
        // The workspace is a child of the top widget, which would delete it; the destructor does
        // so earlier itself. No layout ties the two together, so both are given their size below.
        workspace = new drelk::DesktopWorkspace(*services, preferences, drelk::builtPages(), nullptr, &top);
        top.resize(1400, 900);
        workspace->resize(1400, 900);
        top.show();
        // The projects are read further down to fill the investigations, so they must have arrived
        // by then.
        waitUntil([&] { return workspace->holesLoaded() && workspace->projectsLoaded(); });
        const drelk::DesktopDocument strata{.kind = drelk::DocumentKind::table, .locationUuid = "h0",
            .recordType = "strata"};
        workspace->documents().show(strata, true);
        // The table opens over several turns of the event loop, so the handle may still be null
        // and the view absent. Each try looks for the view again and keeps the last visible one; a
        // view counts as visible only when its ancestors are shown, hence the show above. If none
        // appears in time, the grid stays null.
        waitUntil([&] {
            drelk::GridHandle* handle = drelk::gridOf(workspace->grids(), strata);
            for (auto* view : workspace->findChildren<drelk::RecordGrid*>())
                if (view->isVisible())
                    grid = view;
            return handle && handle->isReady() && grid;
        });
        // The documents are decoded once here, so the benchmarks don't time the decoding.
        for (const drelk::ProjectOnDevice& project : workspace->projects())
            for (const drelk::Investigation& log : project.investigations)
                investigations.emplace(log.uuid, kit::decodeDocument(log.data));
        drelk::DesktopWorkspace& w = *workspace;
        // An aggregate with named fields can't be made through make_unique, hence the plain new.
        // The lambdas refer to the workspace itself and to this object, so the window must stay
        // where it was built. The two with a written return type hand out references; without it
        // they would return copies.
        parts.reset(new drelk::CommandWorkspace{
            .services = *services,
            .preferences = preferences,
            .documents = w.documents(),
            .layout = w.paneLayout(),
            .grids = w.grids(),
            .projectActions = w.projectActions(),
            .window = workspace,
            .activeHole = [&w] { return w.activeHole(); },
            .activeProject = [&w] { return w.activeProject(); },
            .activeRecordType = [&w] { return w.activeRecordType(); },
            .activeGrid = [&w] { return w.activeGrid(); },
            .gridView = [this] { return grid; },
            .projectTableHole = [&w] { return w.projectTableHole(); },
            .outputScope = [&w] { return w.outputScope(); },
            .holes = [&w]() -> const drelk::HolesOnDevice& { return w.holes(); },
            .investigations = [this]() -> const drelk::InvestigationDocuments& { return investigations; },
            .openPalette = [] {},
        });
        table = std::make_unique<drelk::CommandTable>(*parts, targets);
    }
    ~Window()
    {
        // The workspace goes while the services it was built on still exist. Then a running sync
        // is given up to 20 seconds to end, and an empty call makes one round trip to the database
        // before the members are destroyed.
        delete workspace;
        waitUntil([&] { return !services->sync().syncing(); });
        awaitTask(services->database().call([](kit::Connection&) {}));
    }
};

void commandsAndRibbonAfterAKeystroke(benchmark::State& state)
{
    Window window;
    if (!window.grid) {
        state.SkipWithError("the strata table did not open");
        return;
    }
    // The key events go to the table inside the grid view, so that is the widget that takes the
    // focus.
    QWidget* keys = window.grid->table();
    keys->setFocus();
    int told = 0;
    // Counts the controller's signals, so the end of the run can tell whether the keys had an
    // effect.
    QObject::connect(window.workspace->activeGrid(), &drelk::GridController::changed, &window.top, [&told] { ++told; });
    int turn = 0;
    for (auto _ : state) {
        // The focus moves a row: the grid's controller tells the window, whose ribbon is
        // built again; then the command table is made and every enabled test asked.
        QTest::keyClick(keys, (++turn % 2) ? Qt::Key_Down : Qt::Key_Up);
        // Work that the keystroke posted to the event loop runs here, within the timed pass.
        QApplication::processEvents();
        int enabled = 0;
        for (const kit::OfficeCommand& command : window.table->commands())
            enabled += command.isEnabled() ? 1 : 0;
        benchmark::DoNotOptimize(enabled);
    }
    // Each turn goes down on odd counts and up on even ones, so the focus swaps between two rows
    // however long the run is. At least one signal a keystroke is expected: 100 turns with 99
    // signals would mark the run as failed.
    if (told < turn)
        state.SkipWithError("the keystrokes did not reach the grid");
}
BENCHMARK(commandsAndRibbonAfterAKeystroke)->Unit(benchmark::kMillisecond);

// The two parts of it apart: the command table with its enabled tests, and the ribbon.
void commandTableWithEnabledTests(benchmark::State& state)
{
    Window window;
    for (auto _ : state) {
        int enabled = 0;
        for (const kit::OfficeCommand& command : window.table->commands())
            enabled += command.isEnabled() ? 1 : 0;
        benchmark::DoNotOptimize(enabled);
    }
}
BENCHMARK(commandTableWithEnabledTests)->Unit(benchmark::kMillisecond);

void ribbonBuiltAgain(benchmark::State& state)
{
    Window window;
    for (auto _ : state) {
        // The events are processed after the rebuild so that work it puts off is timed too.
        window.workspace->officeWindow()->ribbon()->rebuild();
        QApplication::processEvents();
    }
}
BENCHMARK(ribbonBuiltAgain)->Unit(benchmark::kMillisecond);

// What the window does when its grid tells of a change: the ribbon's buttons ask their
// enabled tests again; then the command table is made with every enabled test asked.
void ribbonAndCommandsAfterAGridChange(benchmark::State& state)
{
    Window window;
    for (auto _ : state) {
        // Called by name through the meta-object. Window and caller are on the same thread, so the
        // call has returned before the commands are asked; events it posts are not processed in
        // the pass.
        QMetaObject::invokeMethod(window.workspace->officeWindow(), "changed");
        int enabled = 0;
        for (const kit::OfficeCommand& command : window.table->commands())
            enabled += command.isEnabled() ? 1 : 0;
        benchmark::DoNotOptimize(enabled);
    }
}
BENCHMARK(ribbonAndCommandsAfterAGridChange)->Unit(benchmark::kMillisecond);

void paletteEntriesOfTwoHundredHoles(benchmark::State& state)
{
    Window window;
    // Held for the whole run, because the schema below is a reference into it.
    const auto reference = window.services->reference().reference();
    const drelk::RecordSchema& schema = *reference->schema;
    size_t entries = 0;
    for (auto _ : state)
        entries = drelk::paletteEntries(window.table->commands(), schema, *window.parts).size();
    // Each of the 200 holes should give at least one entry per record type: with 10 types that is
    // 2,000. The commands add theirs, so this is a lower bound, not an exact count.
    if (entries < 200 * schema.types().size())
        state.SkipWithError("the holes' tables are not all there");
    state.counters["entries"] = double(entries);
}
BENCHMARK(paletteEntriesOfTwoHundredHoles)->Unit(benchmark::kMillisecond);

} // namespace

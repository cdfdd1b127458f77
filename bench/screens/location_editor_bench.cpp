// The hole editor over a hole of 3,000 records in a window of 1280 × 800 (the strip beside
// the lists): opening the page to its first painted frame with the list and the strip
// drawn (under 300 ms), and switching between two record tabs to the repainted frame
// (under 16 ms).

#include "bench/screens/screens_bench_support.h"
#include "app/screens/hole/location_editor.h"
#include "app/screens/hole/record_list.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;
using screens_bench::waitUntil;
using testing_support::awaitTask;

// The window belongs to the derived struct, so it is destroyed, with any page still in it, before
// the database and repository of the base that the pages use.
struct Editors : screens_bench::Device {
    QString holeUuid;
    QWidget window;

    Editors()
    {
        // The database has to be ready before the first write, and the project and hole have to
        // exist before records can be saved under the hole's uuid.
        awaitTask(db.ready());
        reference.loadBundledSchema();
        const auto made = awaitTask(repo.createProject(Json{{"name", "Bench"}}, Json{{"title", "Stage 1"}}));
        holeUuid = awaitTask(repo.createLocation(made.log, Json{{"identifier", "BH01"}, {"final_depth", 300}}));
        // 3,000 records: 1,000 strata, 1,000 samples and 1,000 moisture bands.
        for (int i = 0; i < 1000; ++i) {
            // The strata follow each other without gaps and the last, i = 999, runs from 299.7 to
            // 300, the hole's final depth. Samples are 0.2 long and so leave 0.1 free before the
            // next.
            const double top = i * 0.3;
            awaitTask(repo.saveRecord({{"top_depth", top}, {"bottom_depth", top + 0.3},
                                          {"description", "Sandy CLAY, firm, brown, with some gravel"},
                                          {"graphic_pattern", "sandy_clay"}, {"material_type", "soil"},
                                          {"boundary_type", "solid"}},
                holeUuid, "strata", std::nullopt, false));
            awaitTask(repo.saveRecord({{"top_depth", top}, {"bottom_depth", top + 0.2}, {"sample_type", "D"},
                                          {"sample_number", std::to_string(i + 1)}},
                holeUuid, "samples", std::nullopt, false));
            awaitTask(repo.saveRecord({{"top_depth", top}, {"bottom_depth", top + 0.3}, {"moisture_condition", "moist"}},
                holeUuid, "moisture_bands", std::nullopt, false));
        }
        kit::applyTheme(&window, kit::appTheme(kit::Brightness::light));
        window.resize(1280, 800);
        window.show();
    }
    drelk::ScreenServices services() { return {session, repo, engine, reference, claims}; }
};

// Built on the first call and shared by both benchmarks, so the 3,000 records are saved once and
// outside the timed part.
Editors& editors()
{
    static Editors made;
    return made;
}

// The list is tested for null before its rows are read. True means that the rows and the strip
// exist, not that they have been painted, so callers repaint afterwards.
bool drawn(drelk::LocationEditor* editor, const QString& tab)
{
    return editor->tab() == tab && editor->recordList() && !editor->recordList()->rows().empty() && editor->strip();
}

void BM_HoleEditorOpen(benchmark::State& state)
{
    Editors& e = editors();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto* editor = new drelk::LocationEditor(e.services(), e.holeUuid, &e.window);
        editor->setGeometry(e.window.rect());
        editor->show();
        // The events that load the page run inside this wait, so loading counts towards the
        // opening time.
        waitUntil([&] { return drawn(editor, QStringLiteral("strata")); }, "the page");
        e.window.repaint();
        // Manual time is given in seconds: 250,000,000 ns becomes 0.25. Deleting the editor and
        // running the events left over come after it and are not counted.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // The editor is a child of the shared window; left alive, each iteration would open over
        // the pages of those before it.
        delete editor;
        QApplication::processEvents();
    }
}
BENCHMARK(BM_HoleEditorOpen)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// One editor is opened before the loop and kept, so only switching is measured. It starts on
// strata, so the first switch goes to moisture_bands, and 40 iterations make 20 switches each way.
void BM_HoleEditorTabSwitch(benchmark::State& state)
{
    Editors& e = editors();
    auto* editor = new drelk::LocationEditor(e.services(), e.holeUuid, &e.window);
    editor->setGeometry(e.window.rect());
    editor->show();
    waitUntil([&] { return drawn(editor, QStringLiteral("strata")); }, "the page");
    bool strata = true;
    for (auto _ : state) {
        const QString next = strata ? QStringLiteral("moisture_bands") : QStringLiteral("strata");
        QElapsedTimer timer;
        timer.start();
        editor->selectTab(next);
        e.window.repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        strata = !strata;
        // Events the switch has queued are handled after its time is set, so that they do not run
        // into the next measurement.
        QApplication::processEvents();
    }
    // The window outlives this benchmark, so the page is removed from it here.
    delete editor;
    QApplication::processEvents();
}
BENCHMARK(BM_HoleEditorTabSwitch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

} // namespace

// The record grid view over the holes grid of the shared builder's project (10,000 rows,
// 20 columns shown) in a 1600 x 900 window, offscreen: the frame painted after a scroll
// step (a row, a page, sideways), and a typed character with Enter until the repaint
// that shows the committed value (the row prepared and validated; its write goes on on
// the database worker). Each reports its mean and, as "slowest_ms", its slowest run.
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/data/rows_on_device.h"
#include "app/grid/column_prefs.h"
#include "bench/record_grid/hole_project.h"
#include "core/src/json_values.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace {

using drelk::bench::HoleProject;
using drelk::bench::waitUntil;

struct GridWindow {
    HoleProject project;
    QWidget window;
    drelk::GridHandle* handle = nullptr;
    drelk::RecordGrid* view = nullptr;

    GridWindow()
    {
        handle = &project.holesGrid();
        drelk::GridController& grid = handle->controller();
        QStringList keys;
        for (const drelk::FieldSpec& field : grid.layout()->fields)
            keys << field.key;
        handle->prefs().showOnly(keys.mid(0, 20), keys);
        kit::applyTheme(&window, kit::appTheme(kit::Brightness::light));
        window.resize(1600, 900);
        view = new drelk::RecordGrid(
            {.controller = grid, .prefs = handle->prefs(), .store = project.deviceStore, .title = "Holes"}, &window);
        view->setGeometry(window.rect());
        window.show();
        QApplication::processEvents();
        view->table()->setFocus();
        QApplication::processEvents();
    }
    QScrollBar& bar(bool sideways) const
    {
        return sideways ? *view->table()->horizontalScrollBar() : *view->table()->verticalScrollBar();
    }
};

// Kept to the end of the run: its widgets must not outlive the application, which goes
// before the statics do.
GridWindow& window()
{
    static GridWindow* shown = new GridWindow;
    return *shown;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// range(0): 0 a row down, 1 a page down, 2 a page sideways; back to the start at the end.
void ScrollFrame(benchmark::State& state)
{
    GridWindow& w = window();
    const bool sideways = state.range(0) == 2;
    QScrollBar& bar = w.bar(sideways);
    const int step = state.range(0) == 0 ? drelk::GridGeometry::rowHeight : bar.pageStep();
    bar.setValue(0);
    QApplication::processEvents();
    double slowest = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar.setValue(bar.value() + step > bar.maximum() ? 0 : bar.value() + step);
        w.view->table()->viewport()->repaint();
        slowest = std::max(slowest, millisecondsSince(start));
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(ScrollFrame)->ArgName("row_page_sideways")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void TypeAndEnter(benchmark::State& state)
{
    GridWindow& w = window();
    drelk::GridController& grid = w.handle->controller();
    const int column = grid.columns().indexOf(QStringLiteral("contractor"));
    const int row = 5000;
    // The hole's own stream answers after the holes stream the grid listens to.
    QString stored;
    const kit::Subscription watching = w.project.repo.watchLocation(
        *grid.rows()[row].uuid, [&stored](const std::optional<drelk::LocationOnDevice>& hole) {
            stored = hole ? kit::textOr(hole->data(), "contractor") : QString();
        });
    const char letters[] = {'a', 'b'};
    int n = 0;
    double slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing_support::awaitTask(grid.moveTo(row, column));
        QApplication::processEvents();
        const char letter = letters[n++ % 2];
        const QString typed(QChar::fromLatin1(letter));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        QTest::keyClick(QApplication::focusWidget(), letter);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        w.view->table()->viewport()->repaint();
        slowest = std::max(slowest, millisecondsSince(start));
        state.PauseTiming();
        if (grid.text(row, column) != typed)
            std::abort();
        // The write and the holes stream's answer, before the next keystroke.
        waitUntil([&] { return stored == typed; }, "the typed value back from the stream");
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK(TypeAndEnter)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

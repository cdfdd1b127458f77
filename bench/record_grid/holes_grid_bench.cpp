// The holes grid of a project of 10,000 holes over a real database, through the registry
// of open grids: opened until ready; a new emission of the holes given to the grid and
// sorted; a paste of 1,000 rows with a header (500 matched by identifier, 500 new, 100
// of them unreadable) applied until its rows are back from the stream; and its undo.
#include "app/grid/tables/hole_table.h"
#include "bench/record_grid/hole_project.h"
#include "core/src/json_values.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using drelk::GridController;
using drelk::bench::HoleProject;
using drelk::bench::waitUntil;
using kit::Json;

constexpr int pastedRows = 1000;
constexpr int matchedRows = 500;

HoleProject& project()
{
    static HoleProject fixture;
    return fixture;
}

// Data row i names hole BH(1 + 20 i) for the first 500 rows and a new hole after them;
// every tenth row has a depth that cannot be read.
QString pasteText()
{
    QString text = QStringLiteral("Hole ID\tType\tEasting\tNorthing\tDepth\n");
    for (int i = 0; i < pastedRows; ++i) {
        const QString identifier = i < matchedRows ? QStringLiteral("BH%1").arg(1 + 20 * i) : QStringLiteral("NEW%1").arg(i);
        const QString depth = i % 10 == 0 ? QStringLiteral("deep") : QString::number(5 + i % 30);
        text += identifier + QStringLiteral("\tBorehole\t") + QString::number(510000 + i) + QLatin1Char('\t') +
                QString::number(6910000 + i) + QLatin1Char('\t') + depth + QLatin1Char('\n');
    }
    return text;
}

// Stored rows whose map came from the holes stream (the stream's rows carry "_held_by").
int rowsFromStream(const GridController& grid)
{
    const drelk::GridRows rows = grid.rows();
    int count = 0;
    for (int i = 0; i < rows.size(); ++i)
        count += rows[i].uuid && rows[i].stored.contains("_held_by") ? 1 : 0;
    return count;
}

const drelk::GridRow* holeCalled(const GridController& grid, const std::string& identifier)
{
    const drelk::GridRows rows = grid.rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].uuid && kit::textOr(rows[i].stored, "identifier") == QString::fromStdString(identifier))
            return &rows[i];
    return nullptr;
}

// Takes back the rows the paste left held, so the next paste starts alike.
void dropHeld(GridController& grid)
{
    for (;;) {
        const drelk::GridRows rows = grid.rows();
        int held = -1;
        for (int i = 0; i < rows.size() && held < 0; ++i)
            if (rows[i].held)
                held = i;
        if (held < 0)
            return;
        grid.focus = grid.anchor = {held, 0};
        grid.revertRow();
    }
}

void pasteAll(GridController& grid)
{
    grid.focus = grid.anchor = {grid.rows().size() - 1, 0};
    if (!grid.paste(pasteText()))
        std::abort();
    testing_support::awaitTask(grid.applyPaste());
    waitUntil([&grid] { return rowsFromStream(grid) == drelk::bench::projectHoles + 450; }, "the pasted rows");
}

void undoPaste(GridController& grid)
{
    dropHeld(grid);
    testing_support::awaitTask(grid.undo());
    // The first row the paste saved is written back last.
    waitUntil(
        [&grid] {
            const drelk::GridRow* first = holeCalled(grid, "BH21");
            return rowsFromStream(grid) == drelk::bench::projectHoles && first &&
                   first->stored.value("easting", Json()) == Json(500000 + 20 * 5.5);
        },
        "the undone paste");
}

void HolesGridOpenToReady(benchmark::State& state)
{
    HoleProject& f = project();
    for (auto _ : state) {
        drelk::GridHandle& handle = f.holesGrid();
        benchmark::DoNotOptimize(handle.controller().rows().size());
        state.PauseTiming();
        f.handles.close(HoleProject::holesDocument().id);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(HolesGridOpenToReady)->Unit(benchmark::kMillisecond);

// The stream's rows again with one hole changed, as after a write elsewhere.
void HolesGridNewEmission(benchmark::State& state)
{
    GridController& grid = project().holesGrid().controller();
    Json rows = Json::array();
    const drelk::GridRows shown = grid.rows();
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].uuid)
            rows.push_back(shown[i].stored);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rows[5000]["ground_level"] = 40 + ++n % 7;
        Json emitted = rows;
        state.ResumeTiming();
        grid.setRecords(std::move(emitted));
        benchmark::DoNotOptimize(grid.rows().size());
    }
}
BENCHMARK(HolesGridNewEmission)->Unit(benchmark::kMillisecond);

void HolesGridPaste(benchmark::State& state)
{
    GridController& grid = project().holesGrid().controller();
    for (auto _ : state) {
        pasteAll(grid);
        state.PauseTiming();
        undoPaste(grid);
        state.ResumeTiming();
    }
}
BENCHMARK(HolesGridPaste)->Unit(benchmark::kMillisecond)->Iterations(2);

void HolesGridUndoPaste(benchmark::State& state)
{
    GridController& grid = project().holesGrid().controller();
    for (auto _ : state) {
        state.PauseTiming();
        pasteAll(grid);
        state.ResumeTiming();
        undoPaste(grid);
    }
}
BENCHMARK(HolesGridUndoPaste)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

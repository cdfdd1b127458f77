// Contours and bands of a drawing mesh at its largest, and the cut/fill image of the
// largest grid the volumes make.
#include "app/sitemap/contours.h"
#include "app/sitemap/cut_fill_map.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace drelk;

namespace {

// 101 × 101 nodes, two triangles a cell: 20,000 triangles over rolling ground.
Surface rollingMesh()
{
    Surface surface;
    const int n = 101;
    // Points and values are pushed together, row by row, so that one index serves both: node i of
    // row j is j * 101 + i.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            surface.points.emplace_back(310000 + i * 5.0, 6120000 + j * 5.0);
            surface.values.push_back(20 + 6 * std::sin(i * 0.11) * std::cos(j * 0.07) + 0.02 * (i + j));
        }
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            // The corners of a cell: for i = 2, j = 1 they are 103, 104, 204 and 205. The two
            // triangles share the diagonal from a to d and turn the same way. Both loops stop one
            // node early because b, c and d reach into the next column and row.
            const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            surface.triangles.push_back({a, b, d});
            surface.triangles.push_back({a, d, c});
        }
    return surface;
}

// 60 levels across the mesh's range.
std::vector<double> sixtyLevels(const Surface& surface)
{
    // Each level sits in the middle of one of 60 equal slices, which keeps it off the lowest and
    // highest values. A range of 0 to 60 would give 0.5, 1.5 and so on to 59.5.
    const auto [lowest, highest] = surface.range();
    std::vector<double> levels;
    for (int k = 0; k < 60; ++k)
        levels.push_back(lowest + (highest - lowest) * (k + 0.5) / 60);
    return levels;
}

void traceContours60(benchmark::State& state)
{
    const Surface surface = rollingMesh();
    const std::vector<double> levels = sixtyLevels(surface);
    for (auto _ : state)
        benchmark::DoNotOptimize(traceContours(surface, levels));
}
BENCHMARK(traceContours60)->Unit(benchmark::kMillisecond);

void bandPolygons60(benchmark::State& state)
{
    const Surface surface = rollingMesh();
    const std::vector<double> levels = sixtyLevels(surface);
    // The levels are evenly spaced, so the first gap serves for all bands, and each band ends
    // where the next begins. One iteration makes all 60.
    const double step = levels[1] - levels[0];
    for (auto _ : state)
        for (double lower : levels)
            benchmark::DoNotOptimize(bandPolygons(surface, lower, lower + step));
}
BENCHMARK(bandPolygons60)->Unit(benchmark::kMillisecond);

void cutFillImage120000(benchmark::State& state)
{
    CutFillGrid grid {.bounds = QRectF(0, 0, 400, 300), .columns = 400, .rows = 300, .cells = {}};
    // Cells are pushed row by row, 120,000 in all. Columns 0, 37 and so on to 370 are left without
    // a value, so the image also has to deal with gaps: 11 columns, or 3,300 cells.
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column)
            grid.cells.push_back(column % 37 == 0 ? std::nullopt
                                                  : std::optional(0.9 * std::sin(column * 0.03) * std::cos(row * 0.05)));
    // The classes are worked out once, outside the loop, so only the image making is timed.
    const std::vector<CutFillClass> classes = cutFillClasses(grid);
    for (auto _ : state)
        benchmark::DoNotOptimize(cutFillImage(grid, classes));
}
BENCHMARK(cutFillImage120000)->Unit(benchmark::kMillisecond);

} // namespace

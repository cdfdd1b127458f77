/*
 * Times the building of a terrain surface from scattered survey points and the reading of levels
 * from it. Each benchmark fills its points and levels before the timed loop, from generators with
 * fixed seeds, so that runs can be compared with one another.
 */
#include "app/log/geometry/terrain_surface.h"
#include "app/log/geometry/triangulation.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

using namespace drelk;

namespace {

// Appends to both vectors, which the callers pass in empty; entry i of one belongs to entry i of
// the other. Points fall in a rectangle 800 wide and 600 high, with levels from 20 up to 25.
void scattered(int count, std::vector<QPointF>& points, std::vector<double>& levels)
{
    QRandomGenerator rng(42);
    for (int i = 0; i < count; ++i) {
        points.emplace_back(310000 + rng.generateDouble() * 800, 6120000 + rng.generateDouble() * 600);
        levels.push_back(20 + rng.generateDouble() * 5);
    }
}

// The largest set the terrain builder triangulates.
void triangulate2500(benchmark::State& state)
{
    std::vector<QPointF> points;
    std::vector<double> levels;
    scattered(2500, points, levels);
    for (auto _ : state)
        benchmark::DoNotOptimize(triangulate(points, levels));
}
BENCHMARK(triangulate2500)->Unit(benchmark::kMillisecond);

void grid100000(benchmark::State& state)
{
    std::vector<QPointF> points;
    std::vector<double> levels;
    scattered(100000, points, levels);
    for (auto _ : state)
        benchmark::DoNotOptimize(TerrainSurface::fromPoints(points, levels, QStringLiteral("Survey")));
}
BENCHMARK(grid100000)->Unit(benchmark::kMillisecond);

// One million lookups on a 2500-point network through its bucket index.
void valueAtMillion(benchmark::State& state)
{
    std::vector<QPointF> points;
    std::vector<double> levels;
    scattered(2500, points, levels);
    const TerrainSurface tin = TerrainSurface::fromPoints(points, levels, QStringLiteral("Survey"));
    std::vector<QPointF> queries;
    // Another seed than the points have, so the lookups do not simply repeat the points' own
    // positions.
    QRandomGenerator rng(7);
    for (int i = 0; i < 1'000'000; ++i)
        queries.emplace_back(310000 + rng.generateDouble() * 800, 6120000 + rng.generateDouble() * 600);
    // One lookup ahead of the loop keeps any work done only on first use out of the timing.
    tin.valueAt(queries[0]);
    for (auto _ : state) {
        // Adding up the results keeps the compiler from dropping lookups; a position without a
        // level counts as 0.
        double sum = 0;
        for (const QPointF& q : queries)
            sum += tin.valueAt(q).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(valueAtMillion)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();

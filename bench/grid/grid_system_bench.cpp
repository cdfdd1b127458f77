/*
 * Times the conversion of geographic coordinates to grid positions. The grid system and the
 * coordinates are made before the loop, and the item count turns the time into a rate of
 * conversions.
 */
#include "app/log/grid_system.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// One million latitude and longitude pairs spread over MGA zone 56 to grid positions.
void toGridMillion(benchmark::State& state)
{
    const drelk::GridSystem grid = *drelk::GridSystem::parse(QStringLiteral("GDA2020 / MGA zone 56"));
    constexpr int count = 1000000;
    std::vector<double> latitudes(count), longitudes(count);
    // Latitude changes at each step and longitude every 1,000: i = 2003 gives -28.036 and 150.012.
    for (int i = 0; i < count; ++i) {
        latitudes[i] = -28.0 - (i % 1000) * 0.012;
        longitudes[i] = 150.0 + (i / 1000) * 0.006;
    }
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            const drelk::GridPosition p = grid.toGrid(latitudes[i], longitudes[i]);
            sum += p.easting + p.northing;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(toGridMillion)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

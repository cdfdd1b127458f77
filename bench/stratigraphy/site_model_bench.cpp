// Building the site model of 200 holes with 10 units each.

#include "app/log/stratigraphy/site_model.h"
#include "core/src/json_values.h"

#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace drelk;

namespace {

// Holes on a jittered 20 × 10 pattern over 400 m × 200 m, every third one inclined,
// each with ten units whose tops wander from hole to hole.
std::vector<ModelHole> siteHoles()
{
    // The fixed seed gives the same holes on every run, so timings can be compared; adding or
    // moving a draw below changes the values drawn after it.
    QRandomGenerator random(14);
    std::vector<ModelHole> holes;
    for (int i = 0; i < 200; ++i) {
        kit::Json hole = {{"identifier", "BH" + std::to_string(i + 1)},
                          {"ground_level", 50.0 + random.bounded(5.0)},
                          {"final_depth", 30.0}};
        // Indices 0, 3, 6 up to 198 make 67 inclined holes; the others carry no borehole_data and
        // draw no azimuth.
        if (i % 3 == 0)
            hole["borehole_data"] = {{"plunge_deg", 70.0}, {"azimuth_deg", random.bounded(360.0)}};
        std::vector<kit::Json> strata;
        double top = 0;
        for (int u = 0; u < 10; ++u) {
            // A unit is at least 1 m and under 3 m thick, so ten of them end between 10 m and 30
            // m, within final_depth.
            const double bottom = top + 1.0 + random.bounded(2.0);
            strata.push_back({{"uuid", "s" + std::to_string(i) + "-" + std::to_string(u)},
                              {"geology_unit", "U" + std::to_string(u + 1)},
                              {"top_depth", top},
                              {"bottom_depth", bottom}});
            top = bottom;
        }
        // Integer division picks the row: hole 45 starts from x = 100, y = 40. The jitter stays
        // under 8 m, so holes of the 20 m pattern cannot swap places.
        const QPointF plan((i % 20) * 20.0 + random.bounded(8.0), (i / 20) * 20.0 + random.bounded(8.0));
        holes.push_back(ModelHole::from(hole, plan, strata, QString::number(i)));
    }
    return holes;
}

std::vector<GeologyUnit> siteUnits()
{
    std::vector<GeologyUnit> units;
    for (int u = 0; u < 10; ++u)
        units.push_back(GeologyUnit::fromJson({{"code", "U" + std::to_string(u + 1)}}));
    return units;
}

void BM_SiteModel(benchmark::State& state)
{
    const std::vector<ModelHole> holes = siteHoles();
    const std::vector<GeologyUnit> units = siteUnits();
    const auto interpolation = state.range(1) == 0 ? Interpolation::linear : Interpolation::smooth;
    for (auto _ : state) {
        // Holes and units are made before the loop, so the time covers building the model and
        // freeing it.
        SiteModel model = SiteModel::build(holes, units, {}, interpolation, int(state.range(0)));
        benchmark::DoNotOptimize(model.nodes.data());
    }
}

} // namespace

BENCHMARK(BM_SiteModel)
    ->ArgsProduct({{10000, 80000}, {0, 1}})
    ->ArgNames({"budget", "smooth"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

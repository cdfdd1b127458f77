// A hole's checks worked out again after a change on a hole of 3,000 records, and the
// SPT panel built again on a keystroke in a hole of 150 SPTs.
#include "app/desktop/bottom_panel/hole_checks_model.h"
#include "app/desktop/spt_panel/spt_panel.h"
#include "app/log/reference_store.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;

void holeChecks(benchmark::State& state)
{
    drelk::ReferenceStore store;
    store.loadBundledSchema();
    const Json hole = {{"identifier", "BH1"}, {"location_type", "borehole"}, {"final_depth", 300}};
    Json strata = Json::array(), samples = Json::array(), tests = Json::array();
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
    const drelk::LabResults lab;
    for (auto _ : state)
        benchmark::DoNotOptimize(drelk::holeFindings(hole, records, *store.reference(), lab));
}
BENCHMARK(holeChecks)->Unit(benchmark::kMillisecond);

void sptPanel(benchmark::State& state)
{
    Json tests = Json::array();
    for (int i = 0; i < 150; ++i)
        tests.push_back({{"uuid", "t" + std::to_string(i)}, {"test_type", "SPT"}, {"depth", 1.5 * i},
                         {"result_data", {{"blows", {3, 5 + i % 20, 7 + i % 30}}}}});
    const Json records = {{"tests", tests}};
    for (auto _ : state) {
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

} // namespace

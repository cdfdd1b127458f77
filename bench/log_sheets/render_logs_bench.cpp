// Many holes' log sheets in one PDF: 100 boreholes of 15 m, each with eight hatched
// strata, ten samples, ten SPTs and a water level.
#include "app/log/document/sheet/render_logs_pdf.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

drelk::LogSnapshot borehole(int number)
{
    using kit::Json;
    // The stratum loop indexes this list directly, so it needs at least as many patterns as there
    // are strata.
    const char* patterns[] = {"made_ground", "clay", "sandy_clay", "sand", "gravel", "silt", "clayey_sand", "sandstone"};
    Json strata = Json::array();
    // Eight strata of 1.875 m make exactly 15 m, the final depth given below, and each base is the
    // next top.
    for (int i = 0; i < 8; ++i)
        strata.push_back({{"uuid", "s" + std::to_string(i)}, {"top_depth", i * 1.875}, {"bottom_depth", (i + 1) * 1.875},
                          {"graphic_pattern", patterns[i]}, {"description", "Sandy CLAY, stiff, brown, moist."}});
    Json samples = Json::array();
    Json tests = Json::array();
    for (int i = 0; i < 10; ++i) {
        // Samples start at 0.5 m and every 1.4 m after that, so the tenth runs from 13.1 to 13.55
        // m. The uuids count from 0 but the sample numbers from 1.
        samples.push_back({{"uuid", "d" + std::to_string(i)}, {"sample_number", "D" + std::to_string(i + 1)},
                           {"sample_type", "disturbed"}, {"top_depth", 0.5 + i * 1.4}, {"bottom_depth", 0.95 + i * 1.4}});
        // Each test starts 0.05 m below the base of its sample, from 1.0 m down to 13.6 m, and the
        // blows rise from 3, 5, 7 to 12, 14, 16.
        tests.push_back({{"uuid", "t" + std::to_string(i)}, {"test_type", "SPT"}, {"top_depth", 1 + i * 1.4},
                         {"result_data", {{"blows", {3 + i, 5 + i, 7 + i}}}}});
    }
    // The outermost braces make an array holding one object, the same shape as the other tables.
    const Json water = {{{"uuid", "w"}, {"depth", 4.2}, {"observation", "inflow"}}};
    return drelk::LogSnapshot({{"identifier", "BH" + std::to_string(number)}, {"final_depth", 15}}, {},
                              {{"job_number", "24017"}},
                              {{"strata", strata}, {"samples", samples}, {"tests", tests}, {"groundwater", water}},
                              Json::object(), drelk::LogTemplate::as1726());
}

void BM_RenderHundredBoreholes(benchmark::State& state)
{
    // The entries keep plain pointers to the snapshots, so the snapshots are held on the heap,
    // where growth of the vector does not move them, and must outlive the entries.
    std::vector<std::unique_ptr<drelk::LogSnapshot>> snapshots;
    std::vector<drelk::LogsPdfEntry> holes;
    for (int i = 0; i < 100; ++i) {
        snapshots.push_back(std::make_unique<drelk::LogSnapshot>(borehole(i + 1)));
        holes.push_back({.snapshot = snapshots.back().get(), .title = snapshots.back()->identifier()});
    }
    for (auto _ : state) {
        drelk::LogsPdfResult result = drelk::renderLogsPdf(holes, std::nullopt);
        benchmark::DoNotOptimize(result.bytes.data());
    }
}

} // namespace

// A single iteration is fixed because one pass already renders a hundred holes.
BENCHMARK(BM_RenderHundredBoreholes)->Unit(benchmark::kMillisecond)->Iterations(1);

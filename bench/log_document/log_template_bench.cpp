// Reading a template document, and the lookup that every rendering makes.
#include "app/log/document/log_template.h"

#include <benchmark/benchmark.h>

namespace {

using drelk::Json;
using drelk::LogTemplate;

void readTemplate(benchmark::State& state)
{
    const Json doc = LogTemplate::rms()->toJson();
    for (auto _ : state)
        benchmark::DoNotOptimize(LogTemplate::fromJson(doc));
}
BENCHMARK(readTemplate);

void writeTemplate(benchmark::State& state)
{
    const LogTemplate& t = *LogTemplate::rms();
    for (auto _ : state)
        benchmark::DoNotOptimize(t.toJson());
}
BENCHMARK(writeTemplate);

// A workspace of 50 templates; the hole is pinned to the last one, which is cached
// after the first look-up.
void cachedLookup(benchmark::State& state)
{
    Json list = Json::array();
    for (int i = 0; i < 50; ++i)
        list.push_back({{"uuid", "bench-" + std::to_string(i)},
                        {"version", 1},
                        {"versions", {{"1", LogTemplate::rms()->toJson()}}}});
    const Json reference = {{"log_templates", list}};
    const Json pin = {{"ref", "bench-49"}, {"version", 1}};
    for (auto _ : state)
        benchmark::DoNotOptimize(LogTemplate::forReference(reference, pin, std::nullopt));
}
BENCHMARK(cachedLookup);

} // namespace

BENCHMARK_MAIN();

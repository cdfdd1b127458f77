// A hole's log sheets drawn to PDF: the 30 m borehole cored from 12.5 m (four sheets),
// each stratum hatched, reported as time per sheet.
#include "app/log/document/sheet/render_log_pdf.h"

#include "tests/app/log/document/sheet/log_fixtures.h"

#include <benchmark/benchmark.h>

namespace {

// The path is joined to the macro by literal concatenation, so DRELK_SOURCE_DIR must be defined as
// a string literal.
const QString fixtures = QStringLiteral(DRELK_SOURCE_DIR "/tests/data/log_sheets");

// The three benchmarks below share this body and differ only in the template they pass. The
// snapshot is made before the loop, so just the rendering is timed.
void renderBorehole(benchmark::State& state, drelk::LogTemplatePtr logTemplate)
{
    const drelk::LogSnapshot snapshot = drelk_testing::hatchedBorehole(fixtures, logTemplate);
    // The count is read from the plan rather than fixed, so the time per sheet stays right if a
    // template divides the hole differently.
    const double sheets = double(snapshot.plan().sheets().size());
    for (auto _ : state) {
        drelk::LogPdfResult result = drelk::renderLogPdf(snapshot, std::nullopt);
        benchmark::DoNotOptimize(result.bytes.data());
    }
    // The rate is sheets times iterations over the elapsed time, and inverting it gives time per
    // sheet: four sheets in 80 ms show as 20 ms.
    state.counters["per_sheet"]
        = benchmark::Counter(sheets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RenderBoreholeAs1726(benchmark::State& state) { renderBorehole(state, drelk::LogTemplate::as1726()); }
void BM_RenderBoreholeRms(benchmark::State& state) { renderBorehole(state, drelk::LogTemplate::rms()); }
void BM_RenderBoreholeGint(benchmark::State& state) { renderBorehole(state, drelk::LogTemplate::gintAu()); }

} // namespace

BENCHMARK(BM_RenderBoreholeAs1726)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBoreholeRms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBoreholeGint)->Unit(benchmark::kMillisecond);

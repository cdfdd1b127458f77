// The command palette's matching and ranking per keystroke over 5,000 entries shaped like
// the workspace's: commands, then holes and tables with their projects as subtitles, a
// fifth of them search-only. Each iteration types the query "bh 12 str" one key at a time.
#include "core/src/office/command_palette.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kit;

std::vector<PaletteEntry> workspaceEntries()
{
    std::vector<PaletteEntry> entries;
    const QStringList tables = {"Strata", "Samples", "SPT tests", "Core runs", "Groundwater"};
    for (int i = 0; entries.size() < 5000; ++i) {
        const QString hole = QStringLiteral("BH%1").arg(i % 900 + 1, 2, 10, QLatin1Char('0'));
        entries.push_back(PaletteEntry{.title = hole + u' ' + tables[i % tables.size()],
            .searchOnly = i % 5 == 0,
            .subtitle = QStringLiteral("P-%1 · Harbour Road stage %2").arg(1000 + i % 40).arg(i % 7),
            .icon = nullptr,
            .shortcut = i % 50 == 0 ? std::optional<QString>(QStringLiteral("Ctrl+%1").arg(i % 10)) : std::nullopt});
    }
    return entries;
}

void paletteKeystroke(benchmark::State& state)
{
    const std::vector<PaletteEntry> entries = workspaceEntries();
    const QString query = QStringLiteral("bh 12 str");
    for (auto _ : state) {
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            std::vector<int> shown = paletteMatches(entries, query.left(typed));
            benchmark::DoNotOptimize(shown);
        }
    }
    state.counters["keystrokes"] = benchmark::Counter(double(state.iterations() * query.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(paletteKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

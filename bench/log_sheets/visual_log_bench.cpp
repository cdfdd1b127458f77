// The visual log page's redraws: a rebuild with unchanged data for a hole of 2,000
// records under the full reference data (the snapshot made, its render key made and
// compared, nothing drawn), and a changed record's way to the first page on screen for
// the 30 m borehole (the sheets drawn, the PDF opened and its first page rendered).
#include "app/desktop/visual_log/log_drawings.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"

#include "tests/app/log/document/sheet/log_fixtures.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <poppler-qt6.h>

namespace {

using kit::Json;

const QString fixtures = QStringLiteral(DRELK_SOURCE_DIR "/tests/data/log_sheets");

// One stratum and one sample for each 0.1 m make the 2,000 records; each sample covers the upper
// half of its stratum.
Json twoThousandRecords()
{
    Json strata = Json::array();
    Json samples = Json::array();
    for (int i = 0; i < 1000; ++i) {
        // The top is a product rather than a running sum, so rounding errors do not build up. The
        // last stratum starts at 99.9 m and ends at about 100 m, the final depth of the hole
        // below.
        const double top = i * 0.1;
        strata.push_back({{"uuid", QStringLiteral("s%1").arg(i).toStdString()}, {"top_depth", top},
                          {"bottom_depth", top + 0.1}, {"material_type", "soil"},
                          {"description", "Sandy CLAY, medium plasticity, brown, with fine gravel"}});
        samples.push_back({{"uuid", QStringLiteral("d%1").arg(i).toStdString()}, {"top_depth", top},
                           {"bottom_depth", top + 0.05}, {"sample_type", "D"}, {"sample_number", i}});
    }
    return {{"strata", strata}, {"samples", samples}};
}

void BM_RebuildWithUnchangedData(benchmark::State& state)
{
    drelk::ReferenceStore store;
    store.loadBundledSchema();
    const Json reference = store.reference()->json;
    const Json hole = {{"identifier", "BH1"}, {"final_depth", 100}};
    const Json project = {{"name", "Riverside"}, {"job_number", "24017"}};
    const Json records = twoThousandRecords();
    // Both callbacks finish at once with empty results, so no PDF is made and the time is that of
    // the snapshot and the decision whether to draw.
    drelk::LogDrawings drawings(
        [](std::shared_ptr<const drelk::LogSnapshot>, std::optional<QByteArray>) -> QCoro::Task<drelk::LogPdfResult> {
            co_return drelk::LogPdfResult{};
        },
        [](std::optional<QString>) -> QCoro::Task<std::optional<QByteArray>> { co_return std::nullopt; });
    // This first show, outside the timing, starts the one drawing that the check at the end allows
    // for.
    drawings.show(std::make_shared<const drelk::LogSnapshot>(hole, std::vector<drelk::LogImage>{}, project, records,
                                                             reference));
    for (auto _ : state) {
        // Each pass makes a new snapshot from the same values, so the pointer always differs and
        // only a comparison of content can tell that nothing changed.
        drawings.show(std::make_shared<const drelk::LogSnapshot>(hole, std::vector<drelk::LogImage>{}, project,
                                                                 records, reference));
    }
    // However many iterations ran, the count must still be 1. Any other number means the loop
    // timed something besides an unchanged rebuild, or that the first show drew nothing, so the
    // result is marked as an error.
    if (drawings.started() != 1)
        state.SkipWithError("an unchanged rebuild drew");
}

void BM_ChangedRecordToFirstPageOnScreen(benchmark::State& state)
{
    // The snapshot is made once outside the loop, so its cost is not part of this figure.
    const drelk::LogSnapshot snapshot = drelk_testing::hatchedBorehole(fixtures);
    for (auto _ : state) {
        const drelk::LogPdfResult result = drelk::renderLogPdf(snapshot, std::nullopt);
        std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(result.bytes);
        // PDF lengths are in points of 1/72 inch, so 144 dots per inch gives two pixels to a
        // point.
        const QImage page = document->page(0)->renderToImage(144, 144);
        benchmark::DoNotOptimize(page.constBits());
    }
}

} // namespace

BENCHMARK(BM_RebuildWithUnchangedData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangedRecordToFirstPageOnScreen)->Unit(benchmark::kMillisecond);

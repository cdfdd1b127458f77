// What the charts page does on every records emission: the points of 200 holes of 50
// SPTs each, and painting them at 1000 × 700 into an image.
#include "app/log/charts/chart_painter.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace drelk;
using kit::Json;

// The same 200 holes feed both benchmarks below, so their times can be compared. Each hole has
// five strata of 6 m, from 0 to 30 m.
std::vector<ChartHole> holes()
{
    std::vector<ChartHole> out;
    for (int h = 0; h < 200; ++h) {
        Json records = {{"strata", Json::array()}, {"tests", Json::array()}};
        for (int s = 0; s < 5; ++s)
            records["strata"].push_back(
                {{"top_depth", s * 6.0}, {"bottom_depth", (s + 1) * 6.0}, {"geology_unit", "U" + std::to_string(s)}});
        // The depths run from 0.5 m to 0.5 + 49 × 0.6 = 29.9 m, so the last test still lies within
        // the fifth stratum, whose base is at 30 m. The remainders vary the blows without random
        // numbers: i = 12 gives 8, 6 and 18, the same on every run.
        for (int i = 0; i < 50; ++i)
            records["tests"].push_back({{"uuid", "t" + std::to_string(i)},
                                        {"test_type", "SPT"},
                                        {"depth", 0.5 + i * 0.6},
                                        {"result_data", {{"blows", {3 + i % 7, 5 + i % 11, 6 + i % 13}}}}});
        out.push_back({.uuid = QStringLiteral("h%1").arg(h), .identifier = QStringLiteral("BH%1").arg(h),
                       .groundLevel = 30.0, .records = records, .logOptions = LogOptions(),
                       .trajectory = std::nullopt});
    }
    return out;
}

void PointsAndPaint(benchmark::State& state)
{
    // The holes and the image are made before the timed loop; the points, the painter and the
    // white fill are paid for in each pass.
    const auto project = holes();
    const auto lines = std::make_shared<const std::vector<DesignLine>>();
    QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto points = std::make_shared<const std::vector<ChartPoint>>(
            chartPoints(ChartKind::sptDepth, project, ChartGrouping::hole, {}));
        const ChartPainter painter(ChartKind::sptDepth, points, lines, {}, Qt::black, Qt::gray, Qt::lightGray);
        image.fill(Qt::white);
        QPainter p(&image);
        painter.paint(p, QSizeF(1000, 700));
        // Painting is ended before the pixels are read, so the image is complete when it is handed
        // to the benchmark.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
        state.counters["points"] = static_cast<double>(points->size());
    }
}
BENCHMARK(PointsAndPaint)->Unit(benchmark::kMillisecond);

// The points alone, to tell reading the records from painting.
void PointsOnly(benchmark::State& state)
{
    const auto project = holes();
    for (auto _ : state)
        benchmark::DoNotOptimize(chartPoints(ChartKind::sptDepth, project, ChartGrouping::hole, {}));
}
BENCHMARK(PointsOnly)->Unit(benchmark::kMillisecond);

} // namespace


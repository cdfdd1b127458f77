// Reading CAD drawings, fitting overlays to the stored size, locating along alignments.
#include "app/log/geometry/dxf_reader.h"
#include "app/log/geometry/site_alignment.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A drawing of n short polylines of 10 vertices and n texts on 20 layers.
QString drawing(int n)
{
    QString text = QStringLiteral("0\nSECTION\n2\nENTITIES\n");
    for (int i = 0; i < n; ++i) {
        text += QStringLiteral("0\nLWPOLYLINE\n8\nL%1\n90\n10\n").arg(i % 20);
        // The points of a polyline are nested inside its own entity, and the 10 written here must
        // equal the count given under code 90 above. Changing one means changing the other.
        for (int k = 0; k < 10; ++k)
            text += QStringLiteral("10\n%1\n20\n%2\n").arg(312000 + i % 1000 + k * 0.1).arg(6212000 + i / 1000 + k * 0.01);
        text += QStringLiteral("0\nTEXT\n8\nT\n10\n%1\n20\n6212000\n40\n1.5\n1\nBH%2\n").arg(312000 + i % 1000).arg(i);
    }
    return text + QStringLiteral("0\nENDSEC\n0\nEOF\n");
}

void readDrawing(benchmark::State& state)
{
    // The text is built once, before the loop, so the time covers the parsing alone and not the
    // string building.
    const QString text = drawing(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(drelk::readDxf(text, "bench.dxf", "u"));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(readDrawing)->Arg(2'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

void fitLargeOverlay(benchmark::State& state)
{
    drelk::SiteOverlay overlay{.uuid = "u", .name = "n", .layers = {{"0", "#808080", true}}};
    for (int i = 0; i < 20'000; ++i) {
        drelk::OverlayLine line{.closed = false, .layer = 0, .points = {}};
        for (int k = 0; k < 10; ++k)
            line.points.emplace_back(312000.0 + (i % 200) * 5 + k * 0.4, 6212000.0 + (i / 200) * 5 + std::sin(k) * 0.02);
        overlay.lines.push_back(std::move(line));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(drelk::SiteOverlay::fitted(overlay));
}
BENCHMARK(fitLargeOverlay)->Unit(benchmark::kMillisecond);

void locateOnAlignment(benchmark::State& state)
{
    drelk::SiteAlignment road{.uuid = "a", .name = "a"};
    for (int i = 0; i < state.range(0); ++i)
        road.points.emplace_back(i * 10.0, std::sin(i * 0.1) * 50);
    // The query point walks along x in steps of 7.3 against vertices 10 apart, so it falls at
    // varying places within the segments. It starts again at 0 after one query past the last
    // vertex: with 100 points that vertex is at 990, and the walk ends 985.5, 992.8, 0.
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(road.locate(QPointF(x, 20)));
        x = x > road.points.back().x() ? 0 : x + 7.3;
    }
}
BENCHMARK(locateOnAlignment)->Arg(100)->Arg(10'000);

} // namespace

BENCHMARK_MAIN();

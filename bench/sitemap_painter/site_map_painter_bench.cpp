// One site map frame of 1600 × 1000 with 120 basemap tiles, 200 labelled holes, 500
// contour lines and an overlay of 20,000 lines (target: under 33 ms). The tiles come from
// a scripted HTTPS server and are all in the cache before the timing starts.

#include "app/sitemap/basemap_layer.h"
#include "app/sitemap/painter/site_map_painter.h"
#include "app/sitemap/tile_cache.h"
#include "tests/server/fixture/local_server.h"
#include "tests/server/fixture/scripted_server.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace drelk;

namespace {

SiteMapFrame makeScene()
{
    SiteMapFrame f;
    f.colours = {QColor(0xFFFFFFFF), QColor(0xFF1F2328), QColor(0xFF6E7781), QColor(0xFFB8C0CC), QColor(0xFF1F6FEB)};
    QRandomGenerator random(11);
    f.view = {QPointF(330000, 6400000), 0.25};
    f.grid = GridSystem::parse(QStringLiteral("MGA2020 Zone 56"));
    for (int i = 0; i < 200; ++i)
        f.holes.push_back(SiteHole{.uuid = QString::number(i), .identifier = QStringLiteral("BH%1").arg(i, 3, 10, QLatin1Char('0')),
                                   .locationType = "borehole", .status = i % 3 ? "complete" : "planned",
                                   .position = f.view.centre + QPointF(random.bounded(380.0) - 190, random.bounded(240.0) - 120)});
    f.holeLabel = [](const SiteHole&) -> std::optional<QString> { return QStringLiteral("101.25"); };
    for (int i = 0; i < 500; ++i) {
        ContourLine line{.level = 100 + i * 0.5, .points = {}};
        for (int k = 0; k <= 20; ++k)
            line.points.push_back(f.view.centre + QPointF(-200 + k * 20, -125 + i * 0.5 + 4 * std::sin(k + i)));
        f.contourLines.push_back(std::move(line));
    }
    for (int i = 0; i < 501; ++i)
        f.levels.push_back(100 + i * 0.5);
    SiteOverlay overlay{.uuid = "o", .name = "Survey"};
    overlay.layers = {{"A", "#AA3300", true}, {"B", "#0033AA", true}};
    for (int i = 0; i < 20000; ++i) {
        const QPointF at = f.view.centre + QPointF(random.bounded(1200.0) - 600, random.bounded(800.0) - 400);
        overlay.lines.push_back({false, i % 2, {at, at + QPointF(3, 1), at + QPointF(5, -2)}});
    }
    f.overlays = {overlay};
    return f;
}

// A 256 px tile with a little structure, so that smoothing has something to do.
std::string tilePng(int x, int y)
{
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(QColor::fromHsv((x * 37 + y * 11) % 360, 60, 220));
    QPainter painter(&tile);
    painter.setPen(QColor(0xFF404040));
    for (int k = 0; k < 256; k += 32)
        painter.drawLine(k, 0, 255 - k, 255);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tile.save(&buffer, "PNG");
    return bytes.toStdString();
}

// The scene with its basemap, whose tiles are all in `cache` on return; none when the view
// needs more tiles than a frame draws or they did not arrive.
std::optional<long long> fillTiles(SiteMapFrame& frame, testing_support::ScriptedServer& server, TileCache& cache)
{
    // A basemap of 128 px tiles served at 256 px, so that the frame needs close to 120 of them.
    frame.basemap = Basemap {.key = "aerial", .attribution = "Imagery", .origin = server.origin(), .tileSize = 128, .maxZoom = 21};
    const auto range = basemapTiles(frame.view, QSizeF(1600, 1000), *frame.basemap, *frame.grid);
    if (!range || range->count() > maxTilesPerFrame)
        return std::nullopt;
    for (int x = range->left; x <= range->right; ++x)
        for (int y = range->top; y <= range->bottom; ++y)
            server.answer("GET", QUrl(frame.basemap->tileUrl(range->z, x, y)).path().toStdString(),
                          {.body = tilePng(x, y), .contentType = "image/png"});
    frame.tiles = &cache;
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    SiteMapPainter(frame).paint(painter, QSizeF(1600, 1000));
    if (!QTest::qWaitFor([&] { return cache.imageCount() == range->count(); }, 30000))
        return std::nullopt;
    return range->count();
}

void SiteMapFrameOf1600By1000(benchmark::State& state)
{
    testing_support::ScriptedServer server;
    testing_support::TrustedCa trust(server.caFile());
    TileCache cache(server.origin(), [] { return TileCache::Headers {}; });
    SiteMapFrame frame = makeScene();
    const auto tiles = fillTiles(frame, server, cache);
    if (!tiles) {
        state.SkipWithError("the basemap tiles are not in the cache");
        return;
    }
    state.counters["tiles"] = double(*tiles);
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        SiteMapPainter(frame).paint(painter, QSizeF(1600, 1000));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(SiteMapFrameOf1600By1000)->Unit(benchmark::kMillisecond);

// The basemap layer of that frame alone, drawn as the painter draws it.
void BasemapLayerOf1600By1000(benchmark::State& state)
{
    testing_support::ScriptedServer server;
    testing_support::TrustedCa trust(server.caFile());
    TileCache cache(server.origin(), [] { return TileCache::Headers {}; });
    SiteMapFrame frame = makeScene();
    if (!fillTiles(frame, server, cache)) {
        state.SkipWithError("the basemap tiles are not in the cache");
        return;
    }
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setClipRect(QRectF(0, 0, 1600, 1000));
        painter.setRenderHint(QPainter::Antialiasing, true);
        benchmark::DoNotOptimize(drawBasemapLayer(painter, frame.view, QSizeF(1600, 1000), &*frame.basemap, frame.grid, cache));
        painter.end();
    }
}
BENCHMARK(BasemapLayerOf1600By1000)->Unit(benchmark::kMillisecond);

} // namespace

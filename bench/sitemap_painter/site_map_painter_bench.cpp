// One site map frame of 1600 × 1000 with 200 labelled holes, 500 contour lines and an
// overlay of 20,000 lines (target: under 33 ms). Basemap tiles come only from a server,
// so this frame has none.

#include "app/sitemap/painter/site_map_painter.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace drelk;

namespace {

SiteMapFrame makeScene()
{
    SiteMapFrame f;
    f.colours = {QColor(0xFFFFFFFF), QColor(0xFF1F2328), QColor(0xFF6E7781), QColor(0xFFB8C0CC), QColor(0xFF1F6FEB)};
    QRandomGenerator random(11);
    f.view = {QPointF(330000, 6250000), 0.25};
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

void SiteMapFrameOf1600By1000(benchmark::State& state)
{
    const SiteMapFrame frame = makeScene();
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        SiteMapPainter(frame).paint(painter, QSizeF(1600, 1000));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(SiteMapFrameOf1600By1000)->Unit(benchmark::kMillisecond);

} // namespace

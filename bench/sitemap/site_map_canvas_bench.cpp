// The site map area under the pointer: 200 holes with hole-value contours and colour
// bands. A pointer move repaints the status text only (the map is not drawn again and no
// surface is made); a drag step draws the panned frame.
#include "app/desktop/sitemap/site_map_canvas.h"
#include "app/desktop/sitemap/site_map_model.h"
#include "app/desktop/sitemap/site_map_overlays.h"
#include "core/src/clock.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <cmath>

using namespace drelk;

namespace {

// Members are built in this order, and the canvas takes the clock by reference, so the clock must
// stay declared before it. The hover callback captures this and hands out addresses of members, so
// a scene has to stay where it was made.
struct Scene {
    kit::FakeClock clock;
    SiteMapCanvas canvas{clock};
    StatusStrip* strip = new StatusStrip(&canvas);
    HoleValueSurface surface;
    std::vector<SiteHole> holes;
    MapView view{QPointF(310250, 6120250), 0.6};
    std::vector<QPointF> points;
    std::vector<SiteAlignment> alignments;

    Scene()
    {
        // Twenty columns 25 apart and ten rows 50 apart, each hole shifted by up to 7 and 9 so
        // that they form no regular grid. Hole 45 is in column 5, row 2, near 310125, 6120100. The
        // view's centre lies close to the middle of them.
        for (int i = 0; i < 200; ++i) {
            const double x = 310000 + (i % 20) * 25 + 7 * std::sin(i);
            const double y = 6120000 + (i / 20) * 50 + 9 * std::cos(i * 1.3);
            holes.push_back(SiteHole{.uuid = QString::number(i), .identifier = QStringLiteral("BH%1").arg(i + 1),
                                     .position = QPointF(x, y),
                                     .groundLevel = 20 + 4 * std::sin(i * 0.3) + 0.01 * (x - 310000)});
        }
        // This comes before the callback can run and before draw(), since both read the surface
        // and the callback dereferences it.
        surface.update(holes, ContourSubject::groundLevel, std::nullopt, false, QString());
        canvas.resize(1100, 640);
        strip->setGeometry(0, 640 - StatusStrip::height, 1100, StatusStrip::height);
        canvas.onHover = [this](std::optional<QPointF> at) {
            strip->setTexts(statusText({.hover = at, .view = view, .size = QSizeF(canvas.size()),
                                        .surface = &*surface.surface(), .subject = ContourSubject::groundLevel,
                                        .alignments = &alignments, .points = &points, .hasGrid = true}),
                            QString());
        };
        // The widget is shown, given its frame and its events processed here, so that this first
        // work stays out of the timed loops.
        canvas.show();
        draw();
        QApplication::processEvents();
    }
    void draw()
    {
        SiteMapFrame frame;
        frame.view = view;
        frame.colours = {QColor(0xFFFFFFFF), QColor(0xFF1F2328), QColor(0xFF6E7781), QColor(0xFFB8C0CC),
                         QColor(0xFF1F6FEB)};
        frame.holes = holes;
        // The level is dereferenced unchecked, which holds because the constructor gives every
        // hole one. Hole 0 is labelled 20.00.
        frame.holeLabel = [](const SiteHole& hole) { return std::optional(QString::number(*hole.groundLevel, 'f', 2)); };
        frame.surface = surface.surface();
        frame.bandsShown = true;
        frame.contourLines = surface.lines();
        frame.levels = surface.levels();
        canvas.setFrame(std::move(frame));
    }
};

void pointerMoveToStatusText(benchmark::State& state)
{
    Scene scene;
    // repaint() draws at once instead of queuing, so a paint still due is done before the counts
    // below are taken as the baseline.
    scene.canvas.repaint();
    const int paints = scene.canvas.paints();
    const int builds = scene.surface.builds();
    int step = 0;
    for (auto _ : state) {
        // x runs from 100 to 899 and wraps, which keeps the pointer inside the 1100 wide canvas
        // and makes each move differ from the last.
        const QPointF at(100 + (step++ % 800), 300);
        QMouseEvent move(QEvent::MouseMove, at, scene.canvas.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent returns only after the canvas has handled the move, so a hover callback made
        // from it has set the texts before the strip repaints.
        QApplication::sendEvent(&scene.canvas, &move);
        scene.strip->repaint();
    }
    if (scene.canvas.paints() != paints || scene.surface.builds() != builds)
        state.SkipWithError("a pointer move drew the map or made the surface again");
}
BENCHMARK(pointerMoveToStatusText)->Unit(benchmark::kMillisecond);

void dragStepToFrame(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        // The pans add up instead of going back and forth, so a long run carries the view steadily
        // away from where it began. The surface stays the one made in the constructor.
        scene.view = scene.view.pan(QPointF(3, 1));
        scene.draw();
        scene.canvas.repaint();
    }
}
BENCHMARK(dragStepToFrame)->Unit(benchmark::kMillisecond);

} // namespace

// The 3D site page over a database of 200 placed holes with 10 units each, at the default
// detail, its canvas 1280 × 800: a drag step (the mouse move, the turned camera, the light
// scene repainted) and a pointer move over a hole's stick to its status text (the pick and
// the page's state; the highlighted frame is painted at the next turn of the event loop).
// Neither may build the model or a scene again.
#include "app/desktop/documents_controller.h"
#include "app/desktop/fence/fence_canvas.h"
#include "app/desktop/site3d/site3d_page.h"
#include "core/src/clock.h"
#include "core/src/sync/sync_engine.h"
#include "app/desktop/site3d/site3d_panel.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "bench/support/offline_computer.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;
using drelk::bench::waitUntil;
using testing_support::awaitTask;

// A computer that cannot reach its server, with the project "Bench": 200 holes on a
// jittered 20 × 10 pattern over 400 m × 200 m, each with units U1 to U10 of wandering
// thickness down to about 25 m, every fifth with groundwater.
struct Page : drelk::bench::OfflineComputer {
    kit::FakeClock clock;
    drelk::DocumentsController documents;
    QWidget top;
    drelk::Site3dPage* page = nullptr;

    Page()
    {
        Json units = Json::array();
        for (int u = 1; u <= 10; ++u)
            units.push_back({{"code", "U" + std::to_string(u)}, {"name", "Unit " + std::to_string(u)}});
        drelk::Repository& repo = services->repository();
        const auto made = awaitTask(repo.createProject({{"name", "Bench"}, {"geology_units", units}},
                                                       {{"title", "Stage 1"}}));
        const char* const patterns[] = {"topsoil", "clay", "silty_clay", "sand", "gravel",
                                        "silt", "sandstone", "siltstone", "shale", "limestone"};
        for (int i = 0; i < 200; ++i) {
            const QString hole = awaitTask(repo.createLocation(
                made.log, {{"identifier", "BH" + std::to_string(i + 1)},
                           {"easting", 330000 + (i % 20) * 20.0 + 7 * std::sin(i)},
                           {"northing", 6250000 + (i / 20) * 20.0 + 6 * std::cos(i * 1.3)},
                           {"ground_level", 50 + 3 * std::sin(i * 0.37)},
                           {"final_depth", 30}}));
            double top = 0;
            for (int u = 0; u < 10; ++u) {
                const double base = top + 1.5 + std::fabs(std::sin(i * 0.7 + u));
                awaitTask(repo.saveRecord({{"top_depth", top}, {"bottom_depth", base},
                                           {"geology_unit", "U" + std::to_string(u + 1)},
                                           {"graphic_pattern", patterns[u]}},
                                          hole, "strata"));
                top = base;
            }
            if (i % 5 == 0)
                awaitTask(repo.saveRecord({{"depth", 4}}, hole, "groundwater"));
        }
        kit::applyTheme(&top, kit::appTheme());
        new QVBoxLayout(&top);
        top.layout()->setContentsMargins(0, 0, 0, 0);
        page = new drelk::Site3dPage(*services, store, documents, made.project, clock);
        top.layout()->addWidget(page);
        top.resize(1280 + drelk::Site3dPanel::panelWidth, 900);
        top.show();
        waitUntil([&] {
            const drelk::FenceScene* scene = page->state().model().scene();
            return scene && page->state().model().modelHoles().size() == 200 && page->canvas()->isVisible()
                   && page->state().model().lightModel() != page->state().model().model();
        });
        // The canvas at 1280 × 800 whatever the toolbar and status line take.
        const QSize canvas = page->canvas()->size();
        top.resize(top.width() + 1280 - canvas.width(), top.height() + 800 - canvas.height());
        waitUntil([&] { return page->canvas()->size() == QSize(1280, 800); });
        QApplication::processEvents();
    }
    ~Page()
    {
        delete page;
        waitUntil([&] { return !services->sync().syncing(); });
        awaitTask(services->database().call([](kit::Connection&) {}));
    }

    // A point of the canvas over a hole's stick, the n-th found.
    std::optional<QPoint> overStick(int n) const
    {
        const drelk::FencePainter& painter = page->canvas()->painter();
        const drelk::CameraBasis basis = painter.camera.basis(page->canvas()->width(), page->canvas()->height());
        QString last;
        for (const drelk::FenceTriangle& t : painter.scene.triangles) {
            if (t.kind != QLatin1String("stick") || t.id == last)
                continue;
            const auto at = basis.project(t.centre());
            if (!at || !page->canvas()->rect().contains(at->point.toPoint()))
                continue;
            const auto pick = painter.pick(at->point.toPoint(), page->canvas()->canvasSize());
            if (pick && pick->triangle.kind == QLatin1String("stick") && pick->triangle.id == t.id) {
                last = t.id;
                if (n-- == 0)
                    return at->point.toPoint();
            }
        }
        return std::nullopt;
    }
};

void send(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, to->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

void dragStep(benchmark::State& state)
{
    Page bench;
    drelk::FenceCanvas* canvas = bench.page->canvas();
    const drelk::Site3dViewModel& model = bench.page->state().model();
    const int models = model.modelBuilds(), scenes = model.sceneBuilds();
    QPointF at(400, 400);
    send(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
    const int frames = canvas->frames();
    double step = 4;
    // Where a step's time goes: the move through the page and its state, and the paint.
    QElapsedTimer clock;
    qint64 moving = 0, painting = 0;
    for (auto _ : state) {
        at += QPointF(step, 0);
        if (at.x() > 900 || at.x() < 300)
            step = -step;
        clock.start();
        send(canvas, QEvent::MouseMove, at, Qt::LeftButton);
        moving += clock.nsecsElapsed();
        clock.start();
        canvas->repaint();
        painting += clock.nsecsElapsed();
    }
    state.counters["move ms"] = moving / 1e6 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["paint ms"] = painting / 1e6 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    send(canvas, QEvent::MouseButtonRelease, at, Qt::NoButton);
    state.counters["triangles"] = double(canvas->painter().scene.triangles.size());
    state.counters["full triangles"] = double(model.scene()->triangles.size());
    if (!model.moving() || canvas->painter().scene.triangles.size() >= model.scene()->triangles.size())
        state.SkipWithError("the light scene was not drawn while turning");
    if (canvas->frames() < frames + static_cast<int>(state.iterations()))
        state.SkipWithError("the canvas did not repaint at every step");
    if (model.modelBuilds() != models || model.sceneBuilds() != scenes)
        state.SkipWithError("a drag step built the model or a scene");
}
BENCHMARK(dragStep)->Unit(benchmark::kMillisecond);

void hoverToStatusText(benchmark::State& state)
{
    Page bench;
    drelk::FenceCanvas* canvas = bench.page->canvas();
    const drelk::Site3dViewModel& model = bench.page->state().model();
    const std::optional<QPoint> first = bench.overStick(0), second = bench.overStick(1);
    if (!first || !second) {
        state.SkipWithError("no two sticks in view");
        return;
    }
    const int models = model.modelBuilds(), scenes = model.sceneBuilds();
    int turn = 0;
    QString shown;
    for (auto _ : state) {
        // Between two holes, so that every move changes the text.
        send(canvas, QEvent::MouseMove, ++turn % 2 ? *first : *second, Qt::NoButton);
        shown = bench.page->statusText();
    }
    if (!shown.startsWith(QStringLiteral("BH")))
        state.SkipWithError("the status line does not name the hole under the pointer");
    if (model.modelBuilds() != models || model.sceneBuilds() != scenes)
        state.SkipWithError("a pointer move built the model or a scene");
}
BENCHMARK(hoverToStatusText)->Unit(benchmark::kMillisecond);

} // namespace

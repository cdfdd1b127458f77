// The site map of a real upload's shape: 2,000 holes along a winding 40 km corridor on a
// national grid that is no UTM zone, three strata each, their labels colliding at the
// fitted view. Opening the page until its first frame (target: under 1 s); a pan step and
// a zoom step of the 1600 × 1000 map, fitted and zoomed in on a stretch (target: under
// 16 ms each).
#include "app/data/repository.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/sitemap/site_map_canvas.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "app/grid/open/grid_handles.h"
#include "bench/support/offline_computer.h"
#include "bench/support/upload_holes.h"
#include "core/src/clock.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <chrono>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;
using drelk::bench::waitUntil;
using testing_support::awaitTask;

constexpr int holeCount = 2000;

struct Corridor : drelk::bench::OfflineComputer {
    kit::FakeClock clock;
    drelk::DocumentsController documents;
    drelk::GridHandles grids{drelk::GridHandlesServices{services->repository(), services->sync(), services->reference(),
                                                        services->database(), drelk::requestVia(session.api())},
                             store};
    QWidget top;
    QString project;

    Corridor()
    {
        drelk::Repository& repo = services->repository();
        const auto made = awaitTask(repo.createProject({{"name", "Rail corridor"}},
                                                       {{"title", "Stage 1"}, {"coordinate_system", "British National Grid"}}));
        project = made.project;
        for (const drelk::bench::UploadHole& hole : drelk::bench::uploadSite().holes) {
            const QString uuid = awaitTask(repo.createLocation(
                made.log, {{"identifier", hole.identifier.toStdString()}, {"easting", 450000 + hole.plan.x()},
                           {"northing", 200000 + hole.plan.y()}, {"ground_level", hole.ground}}));
            for (Json stratum : hole.strata) {
                stratum.erase("uuid");
                awaitTask(repo.saveRecord(stratum, uuid, "strata"));
            }
        }
        kit::applyTheme(&top, kit::appTheme());
        new QVBoxLayout(&top);
        top.layout()->setContentsMargins(0, 0, 0, 0);
        top.resize(1600, 1000);
        top.show();
    }
    ~Corridor()
    {
        waitUntil([&] { return !services->sync().syncing(); });
        awaitTask(services->database().call([](kit::Connection&) {}));
    }

    // The page, once it shows every hole on a fitted view and has drawn the map.
    drelk::SiteMapPage* open()
    {
        auto* page = new drelk::SiteMapPage(*services, documents, grids, project, clock);
        top.layout()->addWidget(page);
        waitUntil([&] {
            return int(page->holes().size()) == holeCount && page->view() && page->canvas()->isVisible()
                   && page->canvas()->paints() > 0;
        });
        return page;
    }
};

void BM_OpeningTheSiteMapOf2000Holes(benchmark::State& state)
{
    Corridor corridor;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        drelk::SiteMapPage* page = corridor.open();
        QApplication::processEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (int(page->holes().size()) != holeCount) {
            state.SkipWithError("the site map did not open");
            break;
        }
        state.PauseTiming();
        delete page;
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpeningTheSiteMapOf2000Holes)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A pan or zoom step of the map canvas at 1600 × 1000, from the fitted view (every label
// colliding) or zoomed in `zoom` times about the middle: while the view moves (the frame
// drawn before is carried along), or the map drawn again once the view has rested.
void panOrZoom(benchmark::State& state, bool zooming, bool rested)
{
    Corridor corridor;
    drelk::SiteMapPage* page = corridor.open();
    drelk::SiteMapCanvas* canvas = page->canvas();
    corridor.top.resize(corridor.top.width() + 1600 - canvas->width(), corridor.top.height() + 1000 - canvas->height());
    waitUntil([&] { return canvas->size() == QSize(1600, 1000); });
    page->fit();
    const QPointF middle(800, 500);
    if (state.range(0) > 1)
        canvas->onZoom(middle, double(state.range(0)));
    canvas->repaint();
    int step = 0;
    for (auto _ : state) {
        ++step;
        if (zooming)
            canvas->onZoom(middle, step % 2 ? 1.1 : 1 / 1.1);
        else
            canvas->onPan(QPointF(step % 2 ? 6 : -6, 3));
        canvas->repaint();
        if (rested) {
            corridor.clock.advance(std::chrono::milliseconds(200));
            canvas->repaint();
        }
    }
    if (rested && canvas->paints() < step)
        state.SkipWithError("the rested view was not drawn again");
    state.counters["holes"] = double(page->holes().size());
    delete page;
}

void BM_PanStepOfTheSiteMapOf2000Holes(benchmark::State& state) { panOrZoom(state, false, false); }
void BM_ZoomStepOfTheSiteMapOf2000Holes(benchmark::State& state) { panOrZoom(state, true, false); }
void BM_RestedPanStepOfTheSiteMapOf2000Holes(benchmark::State& state) { panOrZoom(state, false, true); }
void BM_RestedZoomStepOfTheSiteMapOf2000Holes(benchmark::State& state) { panOrZoom(state, true, true); }
BENCHMARK(BM_PanStepOfTheSiteMapOf2000Holes)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomStepOfTheSiteMapOf2000Holes)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestedPanStepOfTheSiteMapOf2000Holes)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestedZoomStepOfTheSiteMapOf2000Holes)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

// The section page while drawing a polygon: 50 holes along a 1 km line with ten strata
// each, and 490 polygons filled between them (1,960 snapped corners) plus a few loose
// ones to make 2,000. A pointer move is the snap search, the page's state and status
// text, and the canvas of 1400 × 800 painted again.
#include "app/data/repository.h"
#include "app/desktop/sections/section_canvas.h"
#include "app/desktop/sections/section_page.h"
#include "app/desktop/sections/section_side_panel.h"
#include "app/log/sections/section_correlation.h"
#include "core/src/clock.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "bench/support/offline_computer.h"
#include "tests/core/src/await_task.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

using kit::Json;
using drelk::bench::waitUntil;
using testing_support::awaitTask;

// A computer that cannot reach its server, with the project "Bench" and the section
// open in its page, the polygon tool on and three corners placed.
struct Page : drelk::bench::OfflineComputer {
    // The page is given this clock, and the destructor deletes the page while the clock still
    // exists.
    kit::FakeClock clock;
    QWidget top;
    drelk::SectionPage* page = nullptr;

    // The steps depend on each other: the holes and the section are stored before the page opens
    // on them, the sticks must be loaded before polygons can be filled between them, and the
    // drawing state is set last.
    Page()
    {
        drelk::Repository& repo = services->repository();
        const auto made = awaitTask(repo.createProject({{"name", "Bench"}}, {{"title", "Stage 1"}}));
        // One pattern for each of the ten strata, indexed by u below.
        const char* const patterns[] = {"topsoil", "clay", "silty_clay", "sand", "gravel",
                                        "silt", "sandstone", "siltstone", "shale", "limestone"};
        for (int i = 0; i < 50; ++i) {
            // Eastings run from 10 to 990 and northings stay within 5 of zero, so every hole lies
            // close to the section line from (0, 0) to (1000, 0).
            const QString hole = awaitTask(repo.createLocation(
                made.log, {{"identifier", "BH" + std::to_string(i + 1)}, {"easting", 10 + i * 20.0},
                           {"northing", 5 * std::sin(i * 0.7)}, {"ground_level", 50 + 3 * std::sin(i * 0.37)},
                           {"final_depth", 30}}));
            double depth = 0;
            for (int u = 0; u < 10; ++u) {
                // A stratum is between 1.5 and 2.5 thick: for i = 0 the first ends at 1.5 and the
                // second at 1.5 + 1.5 + 0.841 = 3.841. Ten of them reach 25 at most, within the
                // final depth of 30.
                const double base = depth + 1.5 + std::fabs(std::sin(i * 0.7 + u));
                awaitTask(repo.saveRecord({{"top_depth", depth}, {"bottom_depth", base},
                                           {"geology_unit", "U" + std::to_string(u + 1)},
                                           {"graphic_pattern", patterns[u]}},
                                          hole, "strata"));
                // The next stratum starts at this base, so there are no gaps or overlaps.
                depth = base;
            }
        }
        const drelk::SectionDocument document =
            drelk::SectionDocument::create({}, {QPointF(0, 0), QPointF(1000, 0)}, "A-A", 25);
        const QString section = awaitTask(repo.createSection(made.project, document.data, "A-A"));

        kit::applyTheme(&top, kit::appTheme());
        new QVBoxLayout(&top);
        top.layout()->setContentsMargins(0, 0, 0, 0);
        page = new drelk::SectionPage(*services, store, made.project, section, clock);
        top.layout()->addWidget(page);
        // A first size only; what the canvas gets of it is known once the page has been laid out.
        top.resize(1400 + drelk::SectionSidePanel::panelWidth, 900);
        top.show();
        waitUntil([&] { return page->editor().sticks().size() == 50 && page->canvas()->isVisible(); });
        // The canvas at 1400 × 800 whatever the toolbar and status line take.
        const QSize canvas = page->canvas()->size();
        // The window is changed by what the canvas lacks: a canvas of 1380 × 760 makes it 20 wider
        // and 40 higher. The wait after it holds until the canvas has exactly the size wanted.
        top.resize(top.width() + 1400 - canvas.width(), top.height() + 800 - canvas.height());
        waitUntil([&] { return page->canvas()->size() == QSize(1400, 800); });

        // Every stratum filled between neighbouring holes, then loose corners up to 2,000.
        const std::vector<drelk::SectionStick> sticks = page->editor().sticks();
        // The sticks were copied before the change, so the loops do not read a list that the
        // editing could alter.
        page->change([&](drelk::SectionDocument& d) {
            // Writing i + 1 < size keeps an empty list harmless, where size - 1 would wrap round
            // to a huge number. 50 sticks give 49 pairs, and ten strata in each make 490 polygons.
            for (size_t i = 0; i + 1 < sticks.size(); ++i)
                for (size_t s = 0; s < sticks[i].strata.size() && s < sticks[i + 1].strata.size(); ++s) {
                    // The unit is looked up in d, the document being changed, and its id is needed
                    // before the polygon can be added.
                    const QString unit = page->editor().unitFor(d, sticks[i].strata[s]);
                    QStringList ring;
                    for (const drelk::SnappedPoint& corner :
                         drelk::fillBetween(sticks[i], sticks[i].strata[s], sticks[i + 1], sticks[i + 1].strata[s]))
                        ring << d.addVertex(corner.at, corner.snap);
                    d.addPolygon(unit, ring);
                }
            // With 1,960 corners in place, n runs from 1960 to 1999 and adds 40 at x = 980 to
            // 999.5. Their height of 60 is clear of the ground levels, which stay below 53 or at
            // it. With 2,000 or more already there, none is added.
            for (int n = static_cast<int>(d.vertices().size()); n < 2000; ++n)
                d.addVertex({n * 0.5, 60});
        });
        page->setTool(drelk::SectionTool::polygon);
        // The three corners are put straight into the page's state, without clicks and without a
        // snap, so refresh is called for the page to take them up.
        for (const QPointF corner : {QPointF(100, 45), QPointF(300, 44), QPointF(500, 40)})
            page->state.drawing.push_back({corner, std::nullopt});
        page->refresh();
        QApplication::processEvents();
    }
    // The page goes first, while the services, store and clock it was given still exist. Then any
    // running sync is waited out, and an empty database call is awaited before the members are
    // destroyed.
    ~Page()
    {
        delete page;
        waitUntil([&] { return !services->sync().syncing(); });
        awaitTask(services->database().call([](kit::Connection&) {}));
    }
};

void BM_PointerMoveWhileDrawingOver50SticksAnd2000Vertices(benchmark::State& state)
{
    // The library may call this function several times to find its iteration count, and each call
    // builds the whole page anew, outside the timed loop.
    Page scene;
    drelk::SectionCanvas* canvas = scene.page->canvas();
    // A page that is too small or lacks corners would give a flattering time, so the run is
    // reported as an error instead.
    if (scene.page->editor().document()->vertices().size() < 2000 || canvas->size() != QSize(1400, 800)) {
        state.SkipWithError("the section did not open");
        return;
    }
    canvas->repaint();
    int step = 0;
    int snapped = 0;
    for (auto _ : state) {
        ++step;
        // The pointer jumps 7 across and 3 down each step, starting at (107, 203), and wraps
        // within x 100 to 1299 and y 200 to 599, so it stays on the canvas. The path repeats after
        // 1,200 steps.
        const QPointF at(100 + (step * 7) % 1200, 200 + (step * 3) % 400);
        // No button is held, so this is a hover between clicks and not a drag.
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        canvas->repaint();
        snapped += scene.page->state.snap ? 1 : 0;
    }
    state.counters["vertices"] = double(scene.page->editor().document()->vertices().size());
    // The counter is the share of moves that ended with a snap: 30 out of 120 shows as 0.25. At
    // zero, the search would have been timed without finding anything.
    state.counters["snapped"] = benchmark::Counter(snapped, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PointerMoveWhileDrawingOver50SticksAnd2000Vertices)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// The section editor's work per rebuild and per edit: 200 holes from their rows and
// records to sticks, the sticks on the section, stale vertices and snap targets; one
// change on a document of 2,000 vertices and 500 polygons, its undo copy included; and
// opening a 96 m section of 16 holes in an upload of 2,000 holes and 6,000 strata: the
// sticks, the hole panel's lists and the first frame.

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/log/reference_store.h"
#include "app/log/sections/section_document.h"
#include "app/log/reference.h"
#include "app/log/sections/section_snapping.h"
#include "app/log/sections/view/section_painter.h"
#include "app/sections/placed_sticks.h"
#include "app/sections/section_editor.h"
#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/support/upload_holes.h"

using namespace drelk;
using kit::Json;

namespace {

// The JSON documents here take std::string keys and values while ids and identifiers are QStrings,
// so hole uuids pass through this on their way into a record.
std::string text(const QString& value) { return kit::toStdString(value); }

// 200 holes on a 20 × 10 pattern over 400 m × 200 m about a line along its middle, every
// third one inclined, each with ten strata and a groundwater record; a section of 25 m
// corridor with 40 vertices snapped to the holes' strata.
struct Site {
    // Optional because the project needs the investigation that the constructor builds first; the
    // constructor fills it before anything reads it.
    std::optional<ProjectOnDevice> project;
    std::vector<LocationOnDevice> holes;
    // Keyed by hole uuid; each entry holds that hole's "strata" and "groundwater" arrays.
    Json records = Json::object();
    SectionDocument document = SectionDocument::create({}, {QPointF(0, 100), QPointF(200, 95), QPointF(400, 100)},
                                                       "A-A", 25);

    Site()
    {
        // The fixed seed gives every run the same site. The draws are taken in order, so one more
        // or one fewer draw for a hole changes every hole after it.
        QRandomGenerator random(7);
        Investigation investigation{.uuid = "log",
                                    .data = kit::encodeDocument(Json{{"coordinate_system", "MGA2020 Zone 56"}})};
        project.emplace(Project{.uuid = "project", .data = "{}"}, std::vector<Investigation>{investigation});
        // The remainder picks the column and the whole division the row: hole 45 is in column 5 of
        // row 2, at easting 100 to 105 and northing 40 to 45 once the random shift is added.
        for (int i = 0; i < 200; ++i) {
            const QString uuid = QStringLiteral("hole-%1").arg(i);
            Json hole = {{"identifier", "BH" + std::to_string(i + 1)}, {"easting", (i % 20) * 20.0 + random.bounded(5.0)},
                         {"northing", (i / 20) * 20.0 + random.bounded(5.0)}, {"ground_level", 50.0 + random.bounded(5.0)},
                         {"final_depth", 30.0}};
            if (i % 3 == 0)
                hole["borehole_data"] = {{"plunge_deg", 70.0}, {"azimuth_deg", random.bounded(360.0)}};
            holes.emplace_back(Location{.uuid = uuid, .data = kit::encodeDocument(hole), .investigationUuid = "log"},
                               std::nullopt, "device");
            Json strata = Json::array();
            double top = 0;
            // Each stratum starts where the last one ended and is 1 m to just under 3 m thick, so
            // ten of them end between 10 m and 30 m, never below the final depth of 30.
            for (int u = 0; u < 10; ++u) {
                const double bottom = top + 1.0 + random.bounded(2.0);
                strata.push_back({{"uuid", text(uuid) + "-" + std::to_string(u)}, {"top_depth", top},
                                  {"bottom_depth", bottom}, {"graphic_pattern", "P" + std::to_string(u)},
                                  {"geology_unit", "U" + std::to_string(u)}});
                top = bottom;
            }
            // The key must be the same text as the hole's uuid. The inner Json braces make the
            // groundwater entry an object; bare braces would turn it into the two-element array
            // "depth", 4.5.
            records[text(uuid)] = {{"strata", strata}, {"groundwater", Json::array({Json{{"depth", 4.5}}})}};
        }
        // Holes 80 to 119 are rows 4 and 5, the two beside the section line. The stratum id
        // repeats the form built above, so "hole-80-3" is the fourth stratum of hole-80. The x of
        // 160 to 238 comes from the index alone and not from where the hole stands.
        for (int i = 80; i < 120; ++i)
            document.addVertex({i * 2.0, 40}, snapTo(QStringLiteral("hole-%1").arg(i), QStringLiteral("hole-%1-3").arg(i), "top"));
    }
};

// The site is built before the loop, so only the chain from rows to targets is timed. All 200
// holes go through placedSticks; the stale vertices and snap points are then worked out from the
// narrowed list that sticksOn returns.
void BM_SticksStaleVerticesAndSnapTargetsOf200Holes(benchmark::State& state)
{
    const Site site;
    size_t targets = 0;
    for (auto _ : state) {
        // Declared inside the loop so that every pass hands over an empty vector and nothing
        // carries over from the pass before.
        std::vector<SectionStick> leftOut;
        const std::vector<SectionStick> all
            = placedSticks(site.document.line(), &*site.project, site.holes, site.records, leftOut);
        const std::vector<SectionStick> on = sticksOn(site.document, all);
        const std::vector<StaleVertex> stale = staleVertices(site.document, on);
        const std::vector<SnapPoint> points = snapPoints(site.document, on);
        // The counter adds both results, so it covers stale vertices as well as snap points.
        targets = points.size() + stale.size();
        benchmark::DoNotOptimize(targets);
    }
    state.counters["targets"] = double(targets);
}
BENCHMARK(BM_SticksStaleVerticesAndSnapTargetsOf200Holes)->Unit(benchmark::kMillisecond);

// 500 quadrilaterals side by side in two rows, sharing their edges: 2,000 snapped vertices.
SectionDocument largeDocument()
{
    // Every ring gets four new vertices of its own, which makes 500 × 4 = 2,000. Ten consecutive
    // vertices snap to one hole, each to another stratum: polygon 3, corner 2 is n = 14, at x = 7
    // and z = 0, snapped to stratum hole-1-4. The last x is 999.5, still within the 1,000 long
    // line.
    SectionDocument document = SectionDocument::create({}, {QPointF(0, 0), QPointF(1000, 0)}, "Large", 25);
    const QString unit = document.addUnit("Clay").id();
    for (int i = 0; i < 500; ++i) {
        QStringList ring;
        for (int k = 0; k < 4; ++k) {
            const int n = i * 4 + k;
            const QString hole = QStringLiteral("hole-%1").arg(n / 10);
            ring << document.addVertex({n * 0.5, double(k % 2)}, snapTo(hole, QStringLiteral("%1-%2").arg(hole).arg(n % 10), "top"));
        }
        document.addPolygon(unit, ring);
    }
    return document;
}

// Turns the event loop until the condition holds, which lets the coroutines below go on. It gives
// up after ten seconds without saying so, so a caller that must know has to test the condition
// again.
template <class Done>
void waitUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void BM_ChangeOnADocumentOf2000VerticesAnd500Polygons(benchmark::State& state)
{
    // Declared before the database so that it is destroyed after it: the folder is removed only
    // once the database object is gone.
    QTemporaryDir folder;
    kit::FakeClock clock;
    AppDatabase database(folder.filePath("bench.sqlite"));
    bool ready = false;
    // The lambda captures nothing and takes references as parameters. The closure is a temporary
    // that ends with this statement, so captures would dangle when the coroutine resumes, while
    // the parameters live in its frame and refer to locals of this function.
    [](AppDatabase& db, bool& done) -> QCoro::Task<> {
        auto opening = db.ready();
        co_await std::move(opening);
        done = true;
    }(database, ready);
    waitUntil([&] { return ready; });
    kit::MutationQueue queue(database, clock);
    Repository repository(database, queue, "device", clock);
    ReferenceStore reference;
    std::optional<QString> section;
    const SectionDocument large = largeDocument();
    // The document comes by value, so the coroutine's frame keeps its own across the suspension;
    // the result goes out through the reference.
    [](Repository& repo, Json document, std::optional<QString>& made) -> QCoro::Task<> {
        auto creating = repo.createSection("project", document, "Large");
        made = co_await std::move(creating);
    }(repository, large.data, section);
    waitUntil([&] { return section.has_value(); });
    SectionEditor editor(repository, reference, clock, {}, "project", *section);
    waitUntil([&] { return editor.document().has_value(); });
    // Catches both a wait that ran out and a section that came back without all its vertices, so
    // that no time is reported for a smaller document.
    if (!editor.document() || editor.document()->vertices().size() != 2000) {
        state.SkipWithError("the section did not open");
        return;
    }
    // The id is taken once, so looking it up is not timed and each pass moves the same vertex.
    const QString moved = editor.document()->vertices()[1000].id;
    double z = 0;
    for (auto _ : state) {
        // A slightly different height each pass, so that no change repeats the position already in
        // the document.
        z += 0.001;
        editor.change([&](SectionDocument& d) { d.moveVertex(moved, {500, z}); });
    }
    state.counters["undo"] = editor.undoSteps();
}
BENCHMARK(BM_ChangeOnADocumentOf2000VerticesAnd500Polygons)->Unit(benchmark::kMillisecond);

// Rows, records and the document are made once; the loop repeats what opening needs from there:
// placing all the holes, narrowing them to the section, listing, fitting the view and painting.
void BM_OpenASectionOf16HolesAmong2000(benchmark::State& state)
{
    const bench::UploadSite upload = bench::uploadSite();
    Investigation investigation{.uuid = "log", .data = kit::encodeDocument(Json::object())};
    const ProjectOnDevice project(Project{.uuid = "project", .data = "{}"}, std::vector<Investigation>{investigation});
    std::vector<LocationOnDevice> holes;
    Json records = Json::object();
    for (const bench::UploadHole& hole : upload.holes) {
        const Json row = {{"identifier", text(hole.identifier)}, {"easting", hole.plan.x()},
                          {"northing", hole.plan.y()}, {"ground_level", hole.ground}};
        holes.emplace_back(Location{.uuid = hole.uuid, .data = kit::encodeDocument(row), .investigationUuid = "log"},
                           std::nullopt, "device");
        records[text(hole.uuid)] = {{"strata", hole.strata}, {"groundwater", Json::array()}};
    }
    const SectionDocument document = SectionDocument::create({}, upload.section, "A-A", 25);
    const Reference reference(Json::object());
    const SectionColours colours{Qt::white, Qt::black, Qt::gray, Qt::lightGray, Qt::blue};
    // One image serves all passes, so its allocation is not part of the time.
    QImage frame(1400, 800, QImage::Format_ARGB32_Premultiplied);
    std::size_t shown = 0;
    for (auto _ : state) {
        std::vector<SectionStick> leftOut;
        const std::vector<SectionStick> all = placedSticks(document.line(), &project, holes, records, leftOut);
        const std::vector<SectionStick> on = sticksOn(document, all);
        // The lists are made from all placed sticks, whereas the view and the painter get only
        // those on the section.
        const ListedHoles listed = listedHoles(document, all, {});
        const SectionView view = SectionView::fit(on, QSizeF(frame.size()), document.exaggeration());
        QPainter painter(&frame);
        SectionPainter(colours, document, reference, on, {}, view).paint(painter, QSizeF(frame.size()));
        // Adds the sticks drawn and the holes listed in the corridor, and the counter halves the
        // sum: 16 and 16 give 16. If the two differed the counter would show their mean, so 16 and
        // 14 would give 15.
        shown = on.size() + listed.corridor.size();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["sticks"] = double(shown / 2);
}
BENCHMARK(BM_OpenASectionOf16HolesAmong2000)->Unit(benchmark::kMillisecond);

} // namespace

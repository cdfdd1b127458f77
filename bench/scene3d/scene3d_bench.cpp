// A frame of 60,000 triangles (half textured) at 1280 × 800, a hover pick on it, a drag
// step on the fence canvas over that scene (the mouse move, the turned camera and the
// repaint; no scene is built), the fence scene of 4 sections of 30 polygons and 100
// holes of 8 strata, and a fence opened on a 96 m section of 16 holes in an upload of
// 2,000 holes and 6,000 strata (the holes' columns, the scene and its first frame).

#include "app/desktop/fence/fence_canvas.h"
#include "app/log/scene3d/fence_painter.h"
#include "app/log/scene3d/fence_scene_builder.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/support/upload_holes.h"

using namespace drelk;

namespace {

// Each of the 30,000 passes adds one panel triangle with texture coordinates and one plain stick
// triangle without them, so textured and plain triangles alternate in the list.
FenceScene bigScene()
{
    // The bounds are written by hand, not gathered from the triangles, so they have to follow the
    // formulas below. The panels' heights, for example, run from -50 to -50 + 99 + 1 = 50.
    FenceScene scene{.triangles = {}, .origin = {}, .min = {-100, -100, -50}, .max = {100, 100, 50}, .labels = {},
                     .units = {}};
    const QString legends[] = {"clay", "sand", "gravel", "silt"};
    // 30,000 textured panel pieces on vertical walls and 30,000 plain ones on a terrain.
    for (int i = 0; i < 30000; ++i) {
        // Integer division splits i into column, row and wall: i = 15151 gives column 1 (x =
        // -98.667), row 101 % 100 = 1 (z = -49) and wall 1 (y = 20). Writing 15000.0 would smear
        // the two walls into a slope.
        const double x = -100 + (i % 150) * 1.333, z = -50 + (i / 150 % 100) * 1.0, y = (i / 15000) * 40 - 20;
        // The legend changes with each row of 150 pieces, so all four patterns come up on both
        // walls.
        scene.triangles.push_back({.a = {x, y, z}, .b = {x + 1.3, y, z}, .c = {x, y, z + 1}, .kind = "panel",
                                   .id = "s", .legend = legends[i / 150 % 4], .colour = {}, .unit = {},
                                   .uv = std::array<QPointF, 3>{QPointF(x, z), QPointF(x + 1.3, z), QPointF(x, z + 1)}});
        // 173 columns a row put the last piece, i = 29999, in row 173, which spreads the terrain
        // over about 200 × 200.
        const double gx = -100 + (i % 173) * 1.156, gy = -100 + (i / 173) * 1.156;
        scene.triangles.push_back({.a = {gx, gy, 40}, .b = {gx + 1.1, gy, 40.3}, .c = {gx, gy + 1.1, 40.1},
                                   .kind = "stick", .id = "h", .legend = {}, .colour = "#8899AA"});
    }
    return scene;
}

// The camera is fitted to the scene given, and a new PatternTextures object is made on each call,
// so two painters from here do not share one.
FencePainter painterOf(const FenceScene& scene)
{
    return {.scene = scene, .camera = fitCamera(scene), .colours = {Qt::white, Qt::black, Qt::gray, Qt::blue},
            .textures = std::make_shared<PatternTextures>(nullptr), .exaggeration = 5};
}

// Scene, painter and image are made before the loop, which leaves only the painting in the
// measured time.
void BM_Frame(benchmark::State& state)
{
    const FencePainter painter = painterOf(bigScene());
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        painter.paint(image, {1280, 800});
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

// The picked point is the middle of the view, and the view size is the one BM_Frame paints at.
void BM_Pick(benchmark::State& state)
{
    const FencePainter painter = painterOf(bigScene());
    for (auto _ : state)
        benchmark::DoNotOptimize(painter.pick({640, 400}, {1280, 800}));
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMillisecond);

// The drag goes through real mouse events: a move makes the canvas emit turned, the handler below
// sets the new camera, and repaint draws it. The scene is handed over once, before the loop.
void BM_DragStep(benchmark::State& state)
{
    FenceCanvas canvas;
    canvas.resize(1280, 800);
    canvas.setPainter(painterOf(bigScene()));
    canvas.show();
    // At most 20 rounds of events are given to the first frame, so a canvas that never paints
    // cannot hang the run; the frame count at the end then reports it.
    for (int i = 0; i < 20 && canvas.frames() == 0; ++i)
        QApplication::processEvents();
    // Yaw and pitch are added to the camera the painter holds now, so the steps accumulate: d =
    // (4, 0) adds 0.032 to the yaw and leaves the pitch. With the canvas as context, the
    // connection ends with it.
    QObject::connect(&canvas, &FenceCanvas::turned, &canvas, [&canvas](QPointF d) {
        const FenceCamera& camera = canvas.painter().camera;
        canvas.setCamera(camera.copyWith({.yaw = camera.yaw + d.x() * 0.008, .pitch = camera.pitch + d.y() * 0.006}));
    });
    QPointF at(400, 400);
    // The press has to come before the moves, because the moves only report the left button as
    // held and do not press it.
    QMouseEvent press(QEvent::MouseButtonPress, at, canvas.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&canvas, &press);
    double step = 4;
    for (auto _ : state) {
        at += QPointF(step, 0);
        // The direction turns after the pointer has passed a limit: it goes 896, 900, 904, then
        // back to 900, which is no longer over the limit, so it does not turn twice. The pointer
        // stays between 296 and 904, inside the canvas.
        if (at.x() > 900 || at.x() < 300)
            step = -step;
        QMouseEvent move(QEvent::MouseMove, at, canvas.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&canvas, &move);
        // repaint draws at once, where update would only queue a paint event that could fall
        // outside this step or be merged with the next.
        canvas.repaint();
    }
    // One frame is expected from opening the canvas and one from each step: 100 steps need at
    // least 101. Fewer means that some step was timed without its painting.
    if (canvas.frames() < static_cast<int>(state.iterations()) + 1)
        state.SkipWithError("the canvas did not repaint at every step");
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

// All holes and section documents are prepared first; the loop times buildFenceScene alone, on the
// same input each time.
void BM_BuildFenceScene(benchmark::State& state)
{
    std::vector<FenceHole> holes;
    for (int h = 0; h < 100; ++h) {
        SectionStick stick;
        stick.uuid = QStringLiteral("h%1").arg(h);
        stick.collarRl = 100 + h % 7 * 0.3;
        // The strata join without gaps, each 2 thick: with a collar at 100, stratum 3 runs from 94
        // to 92 and the eighth ends at 84.
        for (int s = 0; s < 8; ++s)
            stick.strata.push_back({.uuid = {}, .topRl = stick.collarRl - s * 2.0, .baseRl = stick.collarRl - s * 2.0 - 2,
                                    .graphicPattern = QStringLiteral("p%1").arg(s), .geologyUnit = {}});
        stick.waterRls = {97};
        // The holes stand on a 10 × 10 grid 20 apart, so hole 37 is at (140, 60). The hole and its
        // stick carry the same uuid.
        holes.push_back({.identifier = stick.uuid, .position = QPointF(h % 10 * 20.0, h / 10 * 20.0),
                         .stick = stick, .uuid = stick.uuid});
    }
    std::vector<FenceSection> sections;
    for (int k = 0; k < 4; ++k) {
        kit::Json units = kit::Json::array(), polygons = kit::Json::array(), vertices = kit::Json::object();
        for (int p = 0; p < 30; ++p) {
            // Thirty polygons share six units, so a unit is listed only while p is below 6;
            // polygon 13 refers back to u1.
            const std::string id = "u" + std::to_string(p % 6);
            if (p < 6)
                units.push_back({{"id", id}, {"name", id}, {"legend", "clay"}, {"colour", "#AA8866"}});
            kit::Json ring = kit::Json::array();
            // Five columns of six layers cover 0 to 200 along the section: p = 13 gives x0 = 80
            // and top = 98. The division must stay an integer one for the columns to line up.
            const double x0 = p / 6 * 40.0, top = 100 - p % 6 * 2.0;
            const double corners[4][2] = {{x0, top - 2}, {x0 + 40, top - 2}, {x0 + 40, top}, {x0, top}};
            for (int c = 0; c < 4; ++c) {
                // The polygon number is part of the vertex name, so neighbours that touch still
                // have corners of their own and no entry overwrites another.
                const std::string v = "v" + std::to_string(p) + "_" + std::to_string(c);
                vertices[v] = {{"x", corners[c][0]}, {"z", corners[c][1]}};
                ring.push_back(v);
            }
            polygons.push_back({{"id", "p" + std::to_string(p)}, {"unit", id}, {"ring", ring}});
        }
        const kit::Json line = kit::Json::array({{0, k * 50.0}, {100, k * 50.0 + 10}, {200, k * 50.0}});
        std::vector<SectionStick> sticks;
        // Each section takes its own 25 holes, k = 2 those from 50 to 74. Four sections use up
        // exactly the 100 holes, so more sections would index past the end.
        for (int h = k * 25; h < k * 25 + 25; ++h)
            sticks.push_back(holes[h].stick);
        sections.push_back({.document = SectionDocument(kit::Json{{"line", line}, {"units", units},
                                                                  {"polygons", polygons}, {"vertices", vertices}}),
                            .sticks = sticks, .uuid = QStringLiteral("s%1").arg(k)});
    }
    const FenceSettings settings{.water = true};
    for (auto _ : state)
        benchmark::DoNotOptimize(buildFenceScene(holes, sections, settings));
}
BENCHMARK(BM_BuildFenceScene)->Unit(benchmark::kMillisecond);

// Reading the upload and drawing the polygons are done once; every iteration then makes all the
// sticks, the scene and a new painter again, as on a first opening.
void BM_OpenAFenceOf16HolesAmong2000(benchmark::State& state)
{
    const bench::UploadSite upload = bench::uploadSite();
    // Kept in the order of upload.holes, since the loop pairs the two by index.
    std::vector<kit::Json> headers;
    for (const bench::UploadHole& hole : upload.holes)
        headers.push_back({{"identifier", hole.identifier.toStdString()}, {"ground_level", hole.ground}});
    // Polygons between neighbouring holes of the section, one per stratum.
    kit::Json line = kit::Json::array();
    for (const QPointF& p : upload.section)
        line.push_back({p.x(), p.y()});
    SectionDocument document(kit::Json{{"line", line}, {"units", kit::Json::array()}, {"polygons", kit::Json::array()},
                                       {"vertices", kit::Json::object()}});
    // The unit is added before the polygons because each of them needs its id.
    const QString unit = document.addUnit(QStringLiteral("Clay"), {.legend = QStringLiteral("clay")}).id();
    for (int p = 0; p < 45; ++p) {
        // Sixteen holes leave 15 gaps of 6.4, together 96, with three layers of 3 in each: p = 7
        // gives x0 = 12.8 and top = 42.
        const double x0 = p / 3 * 6.4, top = 45 - p % 3 * 3.0;
        document.addPolygon(unit, {document.addVertex({x0, top - 3}), document.addVertex({x0 + 6.4, top - 3}),
                                   document.addVertex({x0 + 6.4, top}), document.addVertex({x0, top})});
    }
    const kit::Json none = kit::Json::array();
    const FenceSettings settings{.water = true};
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    std::size_t triangles = 0;
    for (auto _ : state) {
        std::vector<SectionStick> sticks;
        std::vector<FenceHole> holes;
        for (std::size_t i = 0; i < upload.holes.size(); ++i) {
            const bench::UploadHole& hole = upload.holes[i];
            // Two sticks are made for each hole: this one against the section's line, and the one
            // in FenceHole with an empty line.
            sticks.push_back(stickOf(hole.uuid, headers[i], document.line(), hole.plan, hole.strata, none));
            holes.push_back({.identifier = hole.identifier, .position = hole.plan,
                             .stick = stickOf(hole.uuid, headers[i], {}, hole.plan, hole.strata, none),
                             .uuid = hole.uuid});
        }
        const std::vector<FenceSection> sections{
            {.document = document, .sticks = sticksOn(document, sticks), .uuid = QStringLiteral("s")}};
        const FenceScene scene = buildFenceScene(holes, sections, settings);
        painterOf(scene).paint(image, {1280, 800});
        // The scene ends with its iteration, so the count is carried out for the counter, which
        // shows the value of the last one.
        triangles = scene.triangles.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_OpenAFenceOf16HolesAmong2000)->Unit(benchmark::kMillisecond);

} // namespace

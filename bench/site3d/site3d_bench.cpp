// The 3D site view over the model of 200 holes and 10 units: building its scene (every
// panel slider step builds it again) and painting one 1280 × 800 frame with sticks and
// labels, at the default detail, and the light frame of the fine detail while turning;
// and the view opened on an upload of 2,000 holes and 6,000 strata: the holes, the
// model and the light model, both scenes and the first frame, whole and sliced along a
// 96 m section.

#include "app/log/scene3d/fence_painter.h"
#include "tests/app/log/site3d/site_fixture.h"

#include <benchmark/benchmark.h>

#include "bench/support/upload_holes.h"

namespace {

using namespace drelk;

const FenceColours colours{.surface = Qt::white, .ink = QColor(0x29, 0x25, 0x24), .muted = Qt::gray, .accent = Qt::blue};

void BuildSiteScene(benchmark::State& state)
{
    const test::Site site;
    const Site3dSettings settings;
    const SiteModel model = site.model(settings.budget());
    std::size_t triangles = 0;
    for (auto _ : state) {
        const FenceScene scene = site.scene(model, settings);
        triangles = scene.triangles.size();
        benchmark::DoNotOptimize(triangles);
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BuildSiteScene)->Unit(benchmark::kMillisecond);

// Budget 30000 is the default detail; 6000 is the light model of the fine detail.
void SiteFrame(benchmark::State& state)
{
    const test::Site site;
    const Site3dSettings settings;
    const SiteModel model = site.model(int(state.range(0)));
    FencePainter painter{.scene = site.scene(model, settings), .camera = {}, .colours = colours,
                         .textures = std::make_shared<PatternTextures>(nullptr),
                         .exaggeration = settings.exaggeration};
    painter.camera = fitCamera(painter.scene);
    painter.textured = {QStringLiteral("stick"), QStringLiteral("solid")};
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        painter.paint(image, QSizeF(1280, 800));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["triangles"] = double(painter.scene.triangles.size());
}
BENCHMARK(SiteFrame)->Arg(30000)->Arg(6000)->ArgName("budget")->Unit(benchmark::kMillisecond);

void OpenTheViewOf2000Holes(benchmark::State& state)
{
    const bench::UploadSite upload = bench::uploadSite();
    std::vector<kit::Json> documents;
    std::vector<std::vector<kit::Json>> strata;
    for (const bench::UploadHole& hole : upload.holes) {
        documents.push_back({{"identifier", hole.identifier.toStdString()}, {"ground_level", hole.ground}});
        strata.emplace_back(hole.strata.begin(), hole.strata.end());
    }
    const Site3dSettings settings;
    const std::optional<std::vector<QPointF>> slice
        = state.range(0) ? std::optional(upload.section) : std::nullopt;
    const QHash<StrataKey, SiteStyle> styles;
    const std::vector<SiteSurface> surfaces;
    const std::vector<WaterPoint> water;
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    std::size_t triangles = 0;
    for (auto _ : state) {
        std::vector<ModelHole> holes;
        for (std::size_t i = 0; i < upload.holes.size(); ++i)
            holes.push_back(ModelHole::from(documents[i], upload.holes[i].plan, strata[i], upload.holes[i].uuid));
        const SiteModel model = SiteModel::build(holes, {}, {}, settings.interpolation, settings.budget());
        const SiteModel light = SiteModel::build(holes, {}, {}, settings.interpolation, 6000);
        FencePainter painter{.scene = buildSiteScene({holes, model, settings, slice, styles, surfaces, water}),
                             .camera = {}, .colours = colours, .textures = std::make_shared<PatternTextures>(nullptr),
                             .exaggeration = settings.exaggeration};
        benchmark::DoNotOptimize(buildSiteScene({holes, light, settings, slice, styles, surfaces, water}));
        painter.camera = fitCamera(painter.scene);
        painter.paint(image, QSizeF(1280, 800));
        triangles = painter.scene.triangles.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(OpenTheViewOf2000Holes)->Arg(0)->Arg(1)->ArgName("sliced")->Unit(benchmark::kMillisecond);

} // namespace

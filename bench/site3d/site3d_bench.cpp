// The 3D site view over the model of 200 holes and 10 units: building its scene (every
// panel slider step builds it again) and painting one 1280 × 800 frame with sticks and
// labels, at the default detail, and the light frame of the fine detail while turning.

#include "app/log/scene3d/fence_painter.h"
#include "tests/app/log/site3d/site_fixture.h"

#include <benchmark/benchmark.h>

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

} // namespace

// The sheet template editor: the 30 m borehole from its snapshot to the preview's page
// images (the sheets drawn, the PDF rasterised page by page), and one step of a column
// edge drag in the layout view (the edit of the template and the repaint of the page
// with its marks).
#include "app/desktop/settings/template_layout_view.h"
#include "app/desktop/settings/template_preview.h"
#include "app/log/document/template_layout_edits.h"

#include "tests/app/log/document/sheet/log_fixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

namespace {

const QString fixtures = QStringLiteral(DRELK_SOURCE_DIR "/tests/data/log_sheets");

void BM_TemplatePreviewBorehole(benchmark::State& state)
{
    const drelk::LogSnapshot snapshot = drelk_testing::hatchedBorehole(fixtures);
    for (auto _ : state) {
        drelk::TemplatePreview preview = drelk::drawTemplatePreview(snapshot, std::nullopt);
        benchmark::DoNotOptimize(preview.pages.data());
    }
}

void BM_LayoutEdgeDragStep(benchmark::State& state)
{
    const drelk::LogSnapshot snapshot = drelk_testing::hatchedBorehole(fixtures, drelk::LogTemplate::rms());
    const drelk::TemplatePreview preview = drelk::drawTemplatePreview(snapshot, std::nullopt);
    const kit::Json tmpl = drelk::LogTemplate::rms()->toJson();
    drelk::TemplateLayoutView view(tmpl, preview.pages, preview.geometries, [](const kit::Json&) {}, false);
    view.resize(1100, 860);
    view.show();
    QApplication::processEvents();
    const double edge = drelk::TemplateLayoutEdits::columns(tmpl, "soil")[3]["x"].get<double>();
    const QPointF band(edge, 150);
    view.grab(band);
    QImage frame(view.page()->size(), QImage::Format_ARGB32_Premultiplied);
    double x = edge;
    for (auto _ : state) {
        x = x > edge + 8 ? edge - 8 : x + 0.5;
        view.drag(QPointF(x, band.y()));
        view.page()->render(&frame);
    }
    view.drop();
}

} // namespace

BENCHMARK(BM_TemplatePreviewBorehole)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutEdgeDragStep)->Unit(benchmark::kMillisecond);

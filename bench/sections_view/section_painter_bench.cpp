// One frame of the section canvas: 50 sticks of 15 hatched strata and 300 hatched
// polygons on a 1400 × 800 canvas; the PNG of an A3 quick section sheet of 40 holes.

#include "app/log/reference.h"
#include "app/log/sections/quick/quick_section_export.h"
#include "app/log/sections/quick/quick_section_painter.h"
#include "app/log/sections/view/section_painter.h"
#include "patterns/ground_patterns.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using namespace drelk;
using kit::Json;

// Sticks, document and view are made before the loop; a pass covers making the painter and
// painting one frame.
void SectionFrameOf1400By800(benchmark::State& state)
{
    const QStringList& codes = patterns::GroundPatterns::codes();
    std::vector<SectionStick> sticks;
    for (int i = 0; i < 50; ++i) {
        SectionStick stick{.uuid = QString::number(i), .identifier = QStringLiteral("BH%1").arg(i), .chainage = i * 10.0,
                           .offset = 0, .path = {}, .collarRl = 50, .baseRl = 20, .strata = {}, .waterRls = {44},
                           .hasGroundLevel = true};
        // Fifteen strata of 2 m fill the stick exactly from its collar at 50 to its base at 20.
        // Adding i shifts the patterns by one from stick to stick, and the remainder keeps the
        // index within the list.
        for (int s = 0; s < 15; ++s)
            stick.strata.push_back({.uuid = QString::number(s), .topRl = 50 - 2.0 * s, .baseRl = 48 - 2.0 * s,
                                    .graphicPattern = codes[(i + s) % codes.size()]});
        sticks.push_back(stick);
    }
    Json units = Json::array(), vertices = Json::object(), polygons = Json::array();
    // The index is not wrapped here, so the pattern list must hold at least ten codes.
    for (int u = 0; u < 10; ++u)
        units.push_back({{"id", "u" + std::to_string(u)}, {"name", "Unit"}, {"legend", codes[u].toStdString()}});
    // Six rows of 50 rectangles, each 10 wide and 5 high, cover x from 0 to 500 and z from 50 down
    // to 20, the same extent of levels as the sticks. Polygon 123 is column 23 of row 2: x from
    // 230 to 240, z from 40 to 35.
    for (int p = 0; p < 300; ++p) {
        const double x = (p % 50) * 10.0, z = 50 - (p / 50) * 5.0;
        Json ring = Json::array();
        // The corners go round the rectangle in order, so the ring does not cross itself. The
        // first pair is spelled out because the list's type is deduced from it.
        for (const auto& [dx, dz] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, -5.0}, {0.0, -5.0}}) {
            // The ring's size before the push is the corner's number, 0 to 3, which keeps the ids
            // unique: v7_0 to v7_3 for polygon 7.
            const std::string id = "v" + std::to_string(p) + "_" + std::to_string(ring.size());
            vertices[id] = {{"x", x + dx}, {"z", z + dz}};
            ring.push_back(id);
        }
        polygons.push_back({{"id", "p" + std::to_string(p)}, {"unit", "u" + std::to_string(p % 10)}, {"ring", ring}});
    }
    const SectionDocument document(Json{{"units", units}, {"vertices", vertices}, {"polygons", polygons}});
    const Reference reference(Json::object());
    const std::vector<SurfaceLine> surfaces;
    const QSizeF size(1400, 800);
    const SectionView view = SectionView::fit(sticks, size, 5);
    const SectionColours colours{Qt::white, Qt::black, Qt::gray, Qt::lightGray, Qt::blue};
    QImage image(1400, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const SectionPainter painter(colours, document, reference, sticks, surfaces, view);
        QPainter canvas(&image);
        painter.paint(canvas, size);
        // Ends painting within the timed pass, before the pixels are read.
        canvas.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(SectionFrameOf1400By800)->Unit(benchmark::kMillisecond);

// Times the making of the PNG alone: the sheet and its painter are built once, and the reference
// and the sheet are declared first so that they outlive the painter.
void QuickSectionPngOfA3(benchmark::State& state)
{
    const QStringList& codes = patterns::GroundPatterns::codes();
    QuickSectionSheet sheet{.settings = QuickSectionSettings(Json{{"horizontal_scale", 1000}, {"vertical_scale", 200}}),
                            .title = "A-A", .projectName = "Harbour Road"};
    for (int i = 0; i < 40; ++i) {
        SectionStick stick{.uuid = QString::number(i), .identifier = QStringLiteral("BH%1").arg(i), .chainage = i * 8.0,
                           .offset = 0, .path = {}, .collarRl = 50, .baseRl = 20, .strata = {}, .waterRls = {46},
                           .hasGroundLevel = true};
        // Ten strata of 3 m run from 50 down to 20, the stick's base. The patterns repeat after
        // twelve, so the list must hold at least that many codes.
        for (int s = 0; s < 10; ++s)
            stick.strata.push_back({.uuid = QString::number(s), .topRl = 50 - 3.0 * s, .baseRl = 47 - 3.0 * s,
                                    .graphicPattern = codes[(i + s) % 12]});
        sheet.sticks.push_back(stick);
    }
    const Reference reference(Json::object());
    const QuickSectionPainter painter(reference, sheet);
    // Using the size of the result keeps the call from being dropped as unused.
    for (auto _ : state)
        benchmark::DoNotOptimize(quickSectionPng(painter).size());
}
BENCHMARK(QuickSectionPngOfA3)->Unit(benchmark::kMillisecond);

} // namespace

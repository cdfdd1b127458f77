// Painting a 30 m rock hole of 300 records, and the hit tests a pointer move makes.
#include "app/log/strip/strip_painter.h"
#include "core/src/json_values.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using drelk::StripColours;
using drelk::StripData;
using drelk::StripPainter;
using kit::Json;

// The hit benchmarks below step through 2400 positions, which is depth times scale (30 × 80);
// change them together.
constexpr double depth = 30;
constexpr double scale = 80;
constexpr double width = 700;

// Intervals of `count` equal parts over `from` … `to`, each with `fields` added.
void intervals(Json& list, const char* prefix, int count, double from, double to, const Json& fields)
{
    // For the core runs this is (30 - 6) / 24 = 1 m. A count of zero must not be passed, as it
    // divides here.
    const double step = (to - from) / count;
    for (int i = 0; i < count; ++i) {
        Json r = fields;
        r["uuid"] = prefix + std::to_string(i);
        // Both ends are computed from the index instead of by adding up steps, so rounding errors
        // do not accumulate and the bottom of one record is exactly the top of the next.
        r["top_depth"] = from + i * step;
        r["bottom_depth"] = from + (i + 1) * step;
        list.push_back(r);
    }
}

// 300 records: 10 strata, 20 samples and 20 tests in the soil above 6 m, 4 boring
// methods, 2 water strikes, and below 6 m 24 core runs, 150 defects and 70 bands.
Json rockHole()
{
    Json records = Json::object();
    // Each list exists before it is filled, so `intervals` can take it by reference and append.
    for (const char* key : {"strata", "samples", "tests", "groundwater", "boring_methods", "core_runs",
                            "discontinuities", "strength_bands", "weathering_bands", "defect_spacings"})
        records[key] = Json::array();
    // Strata run the full 30 m at 3 m each, so they continue below the soil into the cored part.
    intervals(records["strata"], "s", 10, 0, depth,
              {{"graphic_pattern", "sandstone"}, {"classification_code", "SS"},
               {"description", "SANDSTONE, fine to medium grained, pale grey, distinctly weathered, thinly bedded"}});
    // Samples and tests repeat every 0.3 m. The last sample, i = 19, spans 5.7 to 5.9 m and the
    // last test 5.8 to 5.95 m, so both lists end above the rock at 6 m.
    for (int i = 0; i < 20; ++i) {
        records["samples"].push_back({{"uuid", "p" + std::to_string(i)}, {"sample_number", "D" + std::to_string(i)},
                                      {"top_depth", 0.3 * i}, {"bottom_depth", 0.3 * i + 0.2}});
        records["tests"].push_back({{"uuid", "t" + std::to_string(i)}, {"test_type", "SPT"}, {"depth", 0.3 * i + 0.1},
                                    {"end_depth", 0.3 * i + 0.25}, {"result_value", 10 + i}});
    }
    intervals(records["boring_methods"], "m", 4, 0, depth, {{"method_code", "NMLC"}});
    records["groundwater"].push_back({{"uuid", "g1"}, {"depth", 2.5}, {"observation_type", "standing"}});
    records["groundwater"].push_back({{"uuid", "g2"}, {"depth", 4.0}});
    intervals(records["core_runs"], "r", 24, 6, depth,
              {{"run_number", 1}, {"tcr_percent", 95.5}, {"rqd_percent", 60}});
    // The last defect lies at 6 + 149 × 0.16 = 29.84 m, still inside the hole. Every third one is
    // bedding, which gives 50 beddings and 100 joints. As 17 and 90 share no factor, the angles
    // run through all of 0 to 89 before one repeats; i = 6 gives 102 % 90 = 12.
    for (int i = 0; i < 150; ++i)
        records["discontinuities"].push_back({{"uuid", "j" + std::to_string(i)},
                                              {"depth", 6 + i * 0.16},
                                              {"defect_type", i % 3 ? "joint" : "bedding"},
                                              {"angle_deg", (i * 17) % 90}});
    intervals(records["strength_bands"], "sb", 25, 6, depth, {{"strength_min", "M"}, {"strength_max", "H"}});
    intervals(records["weathering_bands"], "wb", 20, 6, depth, {{"weathering", "HW/MW"}});
    intervals(records["defect_spacings"], "ds", 25, 6, depth, {{"spacing_min_mm", 60}, {"spacing_max_mm", 600}});
    return records;
}

const Json& records()
{
    // Built on the first call and kept until the program ends, so the benchmarks share one set of
    // records and the returned reference stays valid.
    static const Json hole = rockHole();
    return hole;
}

StripPainter painter()
{
    const StripColours colours{.surface = Qt::white, .ink = Qt::black, .muted = Qt::gray, .line = Qt::lightGray,
                               .accent = Qt::blue};
    // "r5" is the uuid `intervals` gives the sixth core run, 11 to 12 m, so it names a record that
    // exists in this hole.
    return StripPainter(StripData::fromRecords(records(), depth, 12.0, nullptr), colours, scale, QStringLiteral("r5"),
                        12.3);
}

void paintRockHole(benchmark::State& state)
{
    const StripPainter strip = painter();
    // The image is allocated once, outside the timed loop, and sized from the painter's own height
    // for this data and scale.
    QImage image(static_cast<int>(width), static_cast<int>(StripPainter::heightFor(strip.data(), scale)),
                 QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // A new painter begins and ends on the image in each pass, so that cost is part of the
        // time. The image is not cleared between passes.
        QPainter p(&image);
        strip.paint(p, QSizeF(image.width(), image.height()));
        p.end();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(paintRockHole)->Unit(benchmark::kMillisecond);

// Points down the defect column (point records) and the strength column (intervals).
void hitRecord(benchmark::State& state)
{
    const StripPainter strip = painter();
    int i = 0;
    for (auto _ : state) {
        // y moves down by one per call, from 34 to 2433, and then starts again, so the average
        // covers the whole depth and not one favourable spot.
        const double y = 34 + (i++ % 2400);
        benchmark::DoNotOptimize(strip.hitRecord(QPointF(width * 0.7, y), width));
    }
}
BENCHMARK(hitRecord)->Unit(benchmark::kMicrosecond);

void boundaryAt(benchmark::State& state)
{
    const StripPainter strip = painter();
    int i = 0;
    for (auto _ : state) {
        const double y = 34 + (i++ % 2400);
        // The same walk as in `hitRecord`, but at x = 560 instead of 490.
        benchmark::DoNotOptimize(strip.boundaryAt(QPointF(width * 0.8, y), width));
    }
}
BENCHMARK(boundaryAt)->Unit(benchmark::kMicrosecond);

} // namespace

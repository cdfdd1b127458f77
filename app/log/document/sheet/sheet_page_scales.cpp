// The rock mass columns on class scales: strength bands with point-load markers, and
// defect spacing as bars, as a trace from the defects, or as fracture frequency.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Turns logged rock values into x positions on scales of equal cells and draws them in the
// strength and spacing columns. strength() fills class cells for the bands first and then sets the
// point-load markers over them. spacing() chooses between three drawings: bars in class cells, a
// stepped line through spacingTrace(), or fractureFrequency(), which has a linear scale of its
// own. Bands, bars and markers also register hit areas, and band or spacing records that cannot be
// placed are reported in the issues list instead of being drawn.
const QColor barGrey(0x75, 0x75, 0x75);

// The last index whose edge is not above the value, 0 when none, and the last pair's
// first index for the last edge. `edges` holds at least two.
size_t pairBelow(const std::vector<double>& edges, double value)
{
    size_t k = 0;
    for (size_t i = 0; i < edges.size(); ++i)
        if (edges[i] <= value)
            k = i;
    // The edges must ascend. With edges 20, 60 and 200, a value of 500 leaves k at 2, which has no
    // upper neighbour, so it comes back to 1 and callers can read edges[k + 1].
    return std::min(k, edges.size() - 2);
}

// The x of a point-load index on the strength scale: logarithmic between the edges
// around it, the outer pairs extended beyond the first and last edge, never past the
// middle of the first or last cell. A scale of two classes has one edge and no pair:
// a value below it stands in the middle of the first cell, any other in the second.
double strengthX(const QRectF& column, const std::vector<double>& edges, double w, double v)
{
    // Zero and negative values have no logarithm, so they leave here for the left edge and skip
    // the clamp below.
    if (v <= 0)
        return column.left();
    if (edges.size() == 1)
        return column.left() + (v < edges[0] ? 0.5 : 1.5) * w;
    const size_t k = pairBelow(edges, v);
    // Cell k + 1 begins at edges[k], hence the added 1. With edges 0.1 and 1, a value of 0.316
    // lies halfway between them logarithmically and lands 1.5 cells in; 0.01 gives 0 cells and is
    // then clamped to half a cell.
    const double x = column.left() + (double(k) + 1 + std::log(v / edges[k]) / std::log(edges[k + 1] / edges[k])) * w;
    // Half a cell is also half the width of a triangle marker, so a marker at either end of the
    // scale stays within the column.
    return std::clamp(x, column.left() + w / 2, column.right() - w / 2);
}

// The x of a spacing in millimetres on the trace's scale.
double traceX(const QRectF& column, const std::vector<double>& edges, double w, double spacing)
{
    // Spacings under 1 mm count as 1 mm, since the logarithm of zero is minus infinity.
    const double least = std::max(spacing, 1.0);
    const double c = std::log(least);
    // With edges 20, 60, 200 and 600, a spacing of 300 gives k = 2 and a fraction of log(1.5) /
    // log(3) = 0.37, so x is 3.37 cells from the left.
    const size_t k = pairBelow(edges, least);
    const double x = column.left()
                     + (double(k) + 1 + (c - std::log(edges[k])) / (std::log(edges[k + 1]) - std::log(edges[k]))) * w;
    // The margin is just over half the weight of 1.1 that spacingTrace() draws with.
    return std::clamp(x, column.left() + 0.6, column.right() - 0.6);
}

// The shortest text of a real number, with ".0" on a whole one: "3.0", "12.75".
QString realText(double depth) { return kit::formatDouble(depth); }

} // namespace

void SheetPage::strength()
{
    const QString key = QStringLiteral("strength");
    const QRectF r = geometry.column(key);
    const LogScales& scales = geometry.logTemplate().scales;
    const qsizetype n = scales.strength_classes.size();
    const double w = r.width() / double(n);
    const double gridWeight = geometry.logTemplate().page.lines.grid;
    const GridExtent extent = grid(key);
    // Only the inner dividers are drawn. The one at n / 2, the third of seven classes, is kept at
    // 0.45 or heavier so that the scale can be read from its middle.
    for (qsizetype i = 1; i < n; ++i)
        line(r.left() + double(i) * w, extent.top, r.left() + double(i) * w, extent.bottom,
             {.dashed = !extent.solid, .weight = i == n / 2 ? std::max(gridWeight, 0.45) : gridWeight});

    // Gives -1 for a name that is not text or not among the template's classes; the caller must
    // test for it before using the result as a cell number.
    const auto classOf = [&](const Json& name) -> qsizetype {
        return name.is_string() ? scales.strength_classes.indexOf(valueText(name)) : -1;
    };
    for (const Json* band : onSheet(QStringLiteral("strength_bands"), false)) {
        const Json& min = valueAt(*band, "strength_min");
        const Json& max = valueAt(*band, "strength_max");
        const qsizetype from = classOf(min);
        // A band with no maximum covers the single class of its minimum.
        const qsizetype to = classOf(max.is_null() ? min : max);
        // One unknown end is enough to drop the band: it gets neither fill nor hit area, only an
        // issue giving its depth.
        if (from < 0 || to < 0) {
            issues << QStringLiteral("Unmapped strength_bands at ") + realText(top(*band)) + QStringLiteral(" m.");
            continue;
        }
        const QRectF span = interval(key, *band);
        // The classes may be logged in either order. Classes 4 and 2 fill cells 2 to 4, from 2w to
        // 5w, the added 1 taking in the whole of the last cell.
        classFill(QRectF(QPointF(r.left() + double(std::min(from, to)) * w, span.top()),
                         QPointF(r.left() + double(std::max(from, to) + 1) * w, span.bottom())),
                  key);
        hit(span, QStringLiteral("strength_bands"), *band, top(*band));
    }

    const bool circles = valueAt(options(key), "markers") == "circles";
    for (const Json& test : snapshot.rows(QStringLiteral("tests"))) {
        // A test belongs to the sheet by its top depth alone, unlike bands, which are taken when
        // any part of them overlaps it.
        if (valueAt(test, "test_type") != "IS50" || !sheet.holds(top(test)))
            continue;
        const std::optional<double> value = logNumber(valueAt(test, "result_value"));
        if (!value)
            continue;
        // strengthX() takes its cell width from the number of classes but its positions from the
        // edges, so the template needs one edge fewer than classes for the markers to agree with
        // the bands.
        const double x = strengthX(r, scales.strength_edges, w, *value);
        const double y = geometry.y(top(test));
        const bool axial = valueAt(valueAt(test, "result_data"), "is50_type") == "axial";
        QRectF area;
        if (circles) {
            graphics.setLineWidth(0.4);
            // Calls made straight on graphics need py(); the class's own helpers, such as
            // polygon() and hit(), take the page y as it is. The same y must therefore be
            // converted here but not in the hit area below.
            graphics.drawEllipse(x, py(y), 1.7, 1.7);
            if (axial)
                graphics.fillPath();
            else
                graphics.strokePath();
            area = QRectF(QPointF(x - 2, y - 2), QPointF(x + 2, y + 2));
        } else {
            // Pointing down at the depth, one cell wide.
            polygon({{x, y}, {x - w / 2, y - 3.3}, {x + w / 2, y - 3.3}}, !axial, 0.5);
            area = QRectF(QPointF(x - w / 2, y - 4), QPointF(x + w / 2, y + 1));
        }
        hit(area, QStringLiteral("tests"), test, top(test));
    }
}

void SheetPage::spacing()
{
    const QString key = QStringLiteral("spacing");
    const QRectF r = geometry.column(key);
    // This comes before the class grid is drawn, because the frequency drawing puts its own lines
    // and numbers in the column.
    if (snapshot.options().fractureColumn() == QLatin1String("frequency")) {
        fractureFrequency(r);
        return;
    }
    const std::vector<double>& edges = geometry.logTemplate().scales.spacing_edges;
    const size_t m = edges.size();
    // m edges bound m + 1 classes, the first and last being open-ended.
    const double w = r.width() / double(m + 1);
    const GridExtent extent = grid(key);
    for (size_t i = 1; i <= m; ++i)
        line(r.left() + double(i) * w, extent.top, r.left() + double(i) * w, extent.bottom,
             {.dashed = !extent.solid, .weight = geometry.logTemplate().page.lines.grid});
    const Json& own = options(key);
    // The trace shares the class grid drawn above, so it branches off only after the dividers are
    // in place.
    if (valueAt(own, "style") == "trace") {
        spacingTrace(r, edges, w);
        return;
    }

    // Holds a drawn bar for the outline pass: top and bottom are depths, used to find bars that
    // touch, while filled is the rectangle on the page.
    struct Bar {
        double top;
        double bottom;
        QRectF filled;
    };
    std::vector<Bar> bars;
    for (const Json* record : onSheet(QStringLiteral("defect_spacings"), false)) {
        std::optional<double> low = logNumber(valueAt(*record, "spacing_min_mm"));
        if (!low)
            low = logNumber(valueAt(*record, "spacing_avg_mm"));
        // A missing maximum falls back to the low value, which may itself be the average. A record
        // with only a maximum has no low value and is reported as unmapped.
        std::optional<double> high = logNumber(valueAt(*record, "spacing_max_mm"));
        if (!high)
            high = low;
        if (!low || !high) {
            issues << QStringLiteral("Unmapped defect_spacings at ") + realText(top(*record)) + QStringLiteral(" m.");
            continue;
        }
        // The two counts treat an edge differently. With edges 20, 60 and 200, a range of 60 to
        // 200 gives i = 2 and j = 2, one cell, because 60 opens its class and 200 closes it.
        const auto i = std::count_if(edges.begin(), edges.end(), [&](double e) { return e <= *low; });
        const auto j = std::count_if(edges.begin(), edges.end(), [&](double e) { return e < *high; });
        const QRectF span = interval(key, *record);
        // A single value of 60 gives i = 2 but j = 1; taking the larger keeps the bar one cell
        // wide rather than empty.
        const QRectF filled(QPointF(r.left() + double(i) * w, span.top()),
                            QPointF(r.left() + double(std::max(i, j) + 1) * w, span.bottom()));
        classFill(filled, key);
        hit(span, QStringLiteral("defect_spacings"), *record, top(*record));
        bars.push_back({top(*record), bottom(*record), filled});
    }
    if (valueAt(own, "joins") != true)
        return;
    // One stepped outline down the right side of touching bars.
    std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.top < b.top; });
    for (size_t k = 0; k < bars.size(); ++k) {
        const QRectF& f = bars[k].filled;
        line(f.right(), f.top(), f.right(), f.bottom(), {.weight = 0.4});
        // Bars touch when the depths agree within 1e-6. Where there is a gap no step is drawn, and
        // each bar keeps only its own right side.
        if (k == 0 || std::abs(bars[k - 1].bottom - bars[k].top) > 1e-6 || bars[k].top < sheet.start
            || bars[k].top >= sheet.end)
            continue;
        const double before = bars[k - 1].filled.right();
        if (before != f.right())
            line(before, f.top(), f.right(), f.top(), {.weight = 0.4});
    }
}

void SheetPage::spacingTrace(const QRectF& column, const std::vector<double>& edges, double w)
{
    QStringList excluded;
    for (const Json& kind : valueAt(options(QStringLiteral("spacing")), "exclude"))
        excluded << valueText(kind);
    std::vector<double> depths;
    // Every defect of the hole is read, not just those on this sheet, because a stretch crossing
    // the sheet may begin or end on another one. The exclusion list is matched against the
    // defect's kind, not its logged type.
    for (const Json& defect : snapshot.rows(QStringLiteral("discontinuities")))
        if (!excluded.contains(snapshot.defectKind(valueText(valueAt(defect, "defect_type")))))
            depths.push_back(top(defect));
    if (depths.empty())
        return;
    std::sort(depths.begin(), depths.end());
    depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
    // The final depth closes the last stretch, so the trace runs on from the deepest defect to the
    // end of the hole. Nothing is drawn above the first defect.
    depths.push_back(snapshot.finalDepth());

    std::optional<double> before;
    for (size_t k = 1; k < depths.size(); ++k) {
        const double d1 = depths[k - 1];
        const double d2 = depths[k];
        const double from = std::max(d1, sheet.start);
        const double to = std::min(d2, sheet.end);
        // Skips stretches off this sheet, and also an empty one left when the last defect is at or
        // below the final depth.
        if (to <= from)
            continue;
        // The spacing is that of the whole stretch, not of the part on the sheet, so its x is the
        // same on each sheet it crosses. Defects at 2.0 and 2.3 m give 300 mm.
        const double x = traceX(column, edges, w, (d2 - d1) * 1000);
        // `before` is empty until a stretch has been drawn, so a sheet never opens with a cross
        // line.
        if (before && std::abs(d1 - sheet.start) > 1e-9)
            line(*before, geometry.y(from), x, geometry.y(from), {.weight = 1.1});
        line(x, geometry.y(from), x, geometry.y(to), {.weight = 1.1});
        before = x;
    }
}

void SheetPage::fractureFrequency(const QRectF& column)
{
    const double x0 = column.left() + 5;
    const double span = column.width() - 10;
    const double bodyTop = geometry.bodyTop();
    // Five lines at 0, 5, 10, 15 and 20 divide the scale, which is inset by 5 on both sides.
    for (int i = 0; i <= 4; ++i) {
        const double x = x0 + i * span / 4;
        line(x, bodyTop, x, geometry.bodyBottom(), {.dashed = true, .weight = geometry.logTemplate().page.lines.grid});
        // Just above the body, wherever the template puts it.
        rotated(QString::number(i * 5), QRectF(QPointF(x - 3, bodyTop - 21.5), QPointF(x + 3, bodyTop - 4.5)));
    }
    for (const Json* record : onSheet(QStringLiteral("defect_spacings"), false)) {
        std::optional<double> frequency = logNumber(valueAt(*record, "fracture_frequency"));
        // An average spacing in millimetres becomes defects per metre: 250 mm gives 4. An average
        // of zero or less is refused, which also prevents a division by zero.
        if (!frequency)
            if (const std::optional<double> average = logNumber(valueAt(*record, "spacing_avg_mm")); average && *average > 0)
                frequency = 1000 / *average;
        if (!frequency) {
            issues << QStringLiteral("Defect spacing at ") + realText(top(*record))
                          + QStringLiteral(" m has no frequency or average spacing.");
            continue;
        }
        const QRectF band = interval(QStringLiteral("spacing"), *record);
        // A frequency of 4 fills a fifth of the scale, and anything above 20 stops at its end. The
        // bar is at least 1 wide, so a frequency of zero can still be seen.
        const double right = std::max(column.left() + 6, x0 + std::min(*frequency / 20, 1.0) * span);
        rect(QRectF(QPointF(x0, band.top()), QPointF(right, band.bottom())), barGrey, true);
        hit(band, QStringLiteral("defect_spacings"), *record, top(*record));
    }
}

} // namespace drelk

// The parts of a sheet that show no record: the depth ruler, the column and row rules,
// and the extent of a column's background grid.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The ruler's step: the first of 1, 2, 5 and 10 times the power of ten at or below x
// that is at least x.
double nice(double x)
{
    // x must be above zero for the logarithm. For 0.3 the power is 0.1, and 0.1 and 0.2 are too
    // small, so the result is 0.5. For 7 the power is 1 and no factor up to 5 reaches it, so the
    // result is 10.
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    // The tolerance keeps a value that rounding has put a hair above a step from jumping to the
    // next one, such as 0.2 becoming 0.5.
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= x - 1e-9)
            return m * p;
    return 10 * p;
}

} // namespace

// Draws ticks at multiples of the step and labels the major ones. A span of 10 gives nice(0.2) =
// 0.2, hence 50 steps on the sheet.
void SheetPage::ruler()
{
    const QRectF r = geometry.column(QStringLiteral("depth"));
    const Json& own = options(QStringLiteral("depth"));
    const double span = sheet.bottom - sheet.top;
    const double step = nice(span / 50);

    // Counts ticks per label. With a step of 0.2, label_every 1 gives 5, and "nice" over a span of
    // 10 rounds 1.54 up to 2 and gives 10. The lower limit of 1 keeps the remainder below from
    // dividing by zero.
    int every = 5;
    if (const Json& labelEvery = valueAt(own, "label_every"); labelEvery.is_number())
        every = std::max(1, int(std::lround(labelEvery.get<double>() / step)));
    else if (valueAt(own, "labels") == "nice")
        every = std::max(1, int(std::lround(nice(span / 6.5) / step)));
    const Json& decimals = valueAt(own, "decimals");
    const double labelSize = valueAt(own, "size").is_number() ? valueAt(own, "size").get<double>() : size();
    const bool above = valueAt(own, "label_place") == "above";
    const std::optional<double> groundLevel
        = valueAt(own, "rl_under") == true ? logNumber(valueAt(snapshot.hole, "ground_level")) : std::nullopt;
    const double top = geometry.bodyTop();
    const double bottom = geometry.bodyBottom();

    // Ticks are counted from depth zero and not from the sheet's top, so major ticks fall on round
    // depths on later sheets too. A top of 3.5 with step 0.2 starts at index 18, depth 3.6.
    // Multiplying the index avoids the error that adding steps would build up, and the small
    // tolerances keep ticks that fall on the sheet's own top and bottom.
    for (long long i = std::llround(std::ceil(sheet.top / step - 1e-9)); double(i) * step <= sheet.bottom + step / 100;
         ++i) {
        const double depth = double(i) * step;
        const double y = geometry.y(depth);
        const bool major = i % every == 0;
        line(r.right() - (major ? 7 : 3), y, r.right(), y);
        if (!major)
            continue;
        // Above its tick a label needs its full height below the body top. The tick is drawn even
        // when the label is dropped.
        if (above && y - top < labelSize + 0.5)
            continue;
        const QString label = decimals.is_number_integer() ? QString::number(depth, 'f', int(decimals.get<long long>()))
                                                           : depthText(depth);
        // A label too wide for the column shrinks in proportion. In a column 30 wide the room is
        // 20.4, so a label 25.5 wide at size 6 is set at 4.8.
        double h = labelSize;
        if (const double w = width(label, {.fontSize = labelSize}); w > r.width() - 9.6)
            h = labelSize * (r.width() - 9.6) / w;
        // Labels at these depths stand over their tick and not astride it, as coringNote draws a
        // rule through the start depth.
        const bool pinned = (sheet.coringStartsHere && std::abs(depth - sheet.start) < 1e-6)
                            || ((sheet.continuesAsCored || sheet.last) && std::abs(depth - sheet.end) < 1e-6);
        // A label is centred on its tick if at least its own height remains below, otherwise it
        // sits 0.7 above. With size 6 and the body bottom at 700, a tick at 650 puts the label at
        // 647 and a tick at 697 puts it at 690.3.
        const double t = !above && !pinned && bottom - y >= h ? std::clamp(y - h / 2, top + 0.7, bottom - h - 0.7)
                                                              : std::max(y - h - 0.7, top + 0.7);
        text(label, r.right() - 9 - width(label, {.fontSize = h}), t, {.fontSize = h});
        if (groundLevel) {
            const QString level = QString::number(*groundLevel - depth, 'f', 1);
            // The level goes below both the tick and the depth label. The first term matters when
            // the label stands above the tick, the second when it is centred. Without room at the
            // foot, the level moves over the depth label.
            double l = std::max(y + h / 2 + 0.2, t + h + 0.3);
            if (l + 3.7 > bottom - 0.4)
                l = t - 4.1;
            text(level, r.right() - 9 - width(level, {.fontSize = 3.7, .slant = true}), l,
                 {.fontSize = 3.7, .slant = true});
        }
    }
}

// Draws the left edge of each column, then the rules across the page. The "end" key stands for the
// closing edge and has no column behind it, so it has no options or heading.
void SheetPage::ruling()
{
    const LogPage& page = geometry.logTemplate().page;
    const LogLines& lines = page.lines;
    const std::optional<double> depthEdge
        = geometry.has(QStringLiteral("depth")) ? std::optional(geometry.column(QStringLiteral("depth")).right())
                                                : std::nullopt;
    const auto& family = geometry.family().columns;
    for (const auto& [key, x] : geometry.columns()) {
        double from = page.heading_top;
        const Json* own = nullptr;
        if (key != QLatin1String("end")) {
            // The result is used unchecked, so each key other than "end" must name a column of the
            // family.
            auto column = std::find_if(family.begin(), family.end(), [&](const LogColumn& c) { return c.key == key; });
            own = &column->options;
            from = column->heading.style == QLatin1String("none") ? page.body_top
                                                                   : column->heading.top.value_or(page.heading_top);
        }
        // The edge at the right of the depth column is split at the body top, so that the axis
        // weight applies in the body alone. It comes before the column's own "edge" weight, which
        // is then ignored.
        if (lines.axis && depthEdge && std::abs(x - *depthEdge) <= 0.05) {
            line(x, from, x, page.body_top, {.weight = lines.rule});
            line(x, page.body_top, x, page.body_bottom, {.weight = *lines.axis});
            continue;
        }
        double weight = lines.rule;
        if (own && valueAt(*own, "edge").is_number())
            weight = valueAt(*own, "edge").get<double>();
        line(x, from, x, page.body_bottom, {.weight = weight});
    }
    line(page.left, page.group_top, page.right, page.group_top, {.weight = lines.groups});
    line(page.left, page.heading_top, page.right, page.heading_top, {.weight = lines.headings});
    line(page.left, page.body_top, page.right, page.body_top, {.weight = lines.body_top});
    line(page.left, page.body_bottom, page.right, page.body_bottom, {.weight = lines.body_foot});
    if (lines.heading_rule) {
        const double y = page.body_top - lines.heading_rule_gap;
        line(page.left, y, page.right, y, {.weight = *lines.heading_rule});
    }
}

// A solid grid stops at the hole's final depth. On a sheet from 10 to 20 with a final depth of
// 17.5 it ends at 17.5, and the clamp keeps it on the sheet when the hole goes deeper.
SheetPage::GridExtent SheetPage::grid(const QString& column) const
{
    if (valueAt(options(column), "grid") == "solid_to_hole")
        return {.top = geometry.bodyTop(),
                .bottom = geometry.y(std::clamp(snapshot.finalDepth(), sheet.top, sheet.bottom)),
                .solid = true};
    return {.top = geometry.bodyTop(), .bottom = geometry.bodyBottom(), .solid = false};
}

} // namespace drelk

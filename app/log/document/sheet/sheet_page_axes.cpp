// The depth scale of the body: the tick column and the RL labels at a regular step.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

// Draws the marks that tie the body to depth, and the lines that close the sheet. The tick column
// is split evenly by height, while RL labels are placed by turning a level into a depth and that
// depth into a y through geometry. ruleAround reads the rectangles in drawnTexts, so endLine,
// which calls it for the columns it does not skip, has to run after their texts are drawn or its
// line cuts through them. rule only picks a stratum boundary's line style and draws nothing.
void SheetPage::ticks()
{
    const QRectF column = geometry.column(QStringLiteral("ticks"));
    for (int i = 1; i < 50; ++i) {
        const double y = column.top() + column.height() * i / 50;
        line(column.left() + 3, y, column.right() - 1.5, y, {.weight = 0.4});
    }
}

void SheetPage::rlAxis()
{
    // Levels are measured down from the ground level, so without a number for it there is no axis.
    const std::optional<double> ground = logNumber(valueAt(snapshot.hole, "ground_level"));
    if (!ground)
        return;
    const Json& options = this->options(QStringLiteral("rl"));
    const Json& sizeOption = valueAt(options, "size");
    const Json& stepOption = valueAt(options, "step");
    const double s = sizeOption.is_number() ? sizeOption.get<double>() : size();
    // A step that is not positive would never reach the sheet's bottom: use 1 m.
    const double step = stepOption.is_number() && stepOption.get<double>() > 0 ? stepOption.get<double>() : 1;
    const QRectF column = geometry.column(QStringLiteral("rl"));
    std::vector<double> crossings;
    if (sheet.coringStartsHere)
        crossings.push_back(geometry.y(sheet.start));
    if (sheet.continuesAsCored || sheet.last)
        crossings.push_back(geometry.y(sheet.end));
    // Starts at the highest multiple of the step at or below the sheet's top and goes down. With
    // ground 12.3, top 0 and step 1, k starts at 12, giving level 12 at depth 0.3, then 11 at 1.3.
    // The 1e-9 keeps a level lying exactly on the top from being lost to rounding.
    for (double k = std::floor((*ground - sheet.top) / step + 1e-9);; k -= 1) {
        const double level = k * step;
        const double depth = *ground - level;
        if (depth > sheet.bottom + 1e-9)
            break;
        if (depth < sheet.top - 1e-9)
            continue;
        const double y = geometry.y(depth);
        // The label stands above its line, so a level too close to the body's top is left out
        // whole.
        if (y - s - 0.8 < geometry.bodyTop())
            continue;
        // A crossing line anywhere from just above the label to just below its underline drops
        // both.
        bool touches = false;
        for (double z : crossings)
            touches = touches || (y - s - 1 < z && z < y + 0.3);
        if (touches)
            continue;
        // Whole levels print without decimals: a step of 0.5 gives 12, 11.5, 11.
        const double rounded = std::round(level);
        const QString label = std::abs(level - rounded) < 1e-9 ? QString::number(rounded, 'f', 0)
                                                              : QString::number(level, 'f', 1);
        text(label, column.left() + 3, y - s - 0.7, {.fontSize = s});
        line(column.left() + 2.5, y, column.left() + 3.5 + width(label, {.fontSize = s}), y, {.weight = 0.4});
    }
}

void SheetPage::ruleAround(const QRectF& column, double y, LogLineStyle style)
{
    const double l = column.left();
    const double r = column.right();
    double c = y;
    double b = 1.2;
    // Moving below one text can run into another that was checked earlier, so the scan repeats
    // until nothing moves. It ends because c only grows. With y 100 and a size 7 text from 95 to
    // 103, c becomes 103 + 1.2 + 1.47 = 105.67.
    for (bool changed = true; changed;) {
        changed = false;
        for (const LogDrawnText& drawn : drawnTexts) {
            const QRectF& t = drawn.rect;
            if (drawn.rotated || t.right() <= l + 0.2 || t.left() >= r - 0.2)
                continue;
            if (c > t.top() + 0.3 && c < t.bottom() + 1.2) {
                c = t.bottom() + 1.2 + 0.21 * drawn.size;
                b = std::min(b, std::min(t.left() - l, r - t.right()));
                changed = true;
            }
        }
    }
    // The detour still meets both column edges at y, so it joins the neighbouring columns' lines;
    // b, the narrowest side gap, limits how far the slanted ends reach in.
    if (c > y + 0.3) {
        const double e = std::clamp(b - 0.3, 0.2, 1.2);
        line(l, y, l + e, c, {.weight = style.weight});
        line(l + e, c, r - e, c, style);
        line(r - e, c, r, y, {.weight = style.weight});
    } else {
        line(l, y, r, y, style);
    }
}

std::optional<QString> SheetPage::rule(const Json& stratum) const
{
    const Json& type = valueAt(stratum, "boundary_type");
    // A stratum's "none" wins over the template's choice, and that choice wins over the stratum's
    // own dashed or solid.
    if (type == "none")
        return std::nullopt;
    const Json& chosen = valueAt(options(QStringLiteral("description")), "boundaries");
    if (chosen == "dashed" || chosen == "solid")
        return QString::fromStdString(chosen.get<std::string>());
    const bool dashed = type == "dashed";
    // On core sheets a dashed boundary gets no line, unless the option above forces one.
    if (sheet.family == LogSheetFamily::core)
        return dashed ? std::nullopt : std::optional<QString>(QStringLiteral("solid"));
    return dashed ? QStringLiteral("dashed") : QStringLiteral("solid");
}

void SheetPage::endLine()
{
    const bool soil = sheet.family != LogSheetFamily::core;
    // Only one annotation column is skipped: where both exist, observations still gets the end
    // line.
    const QString annotations = geometry.has(QStringLiteral("defects")) ? QStringLiteral("defects")
                                : geometry.has(QStringLiteral("observations")) ? QStringLiteral("observations")
                                                                                 : QString();
    QStringList skipped{QStringLiteral("end"), QStringLiteral("ticks"), QStringLiteral("description")};
    if (!annotations.isEmpty())
        skipped << annotations;
    if (soil)
        skipped << QStringLiteral("moisture") << QStringLiteral("consistency") << QStringLiteral("resistance");
    const double y = geometry.y(sheet.end);
    const double weight = geometry.logTemplate().page.lines.end;
    for (const auto& [key, x] : geometry.columns())
        if (!skipped.contains(key))
            ruleAround(geometry.column(key), y, {.weight = weight});
}

} // namespace drelk

// The core run columns of core sheets (recovery and RQD values, core loss, the visual
// defect column) and the weathering column of any sheet.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

// Shows one value per core run, either turned on its side and painted directly, or upright as
// entries handed to stack.
void SheetPage::runs(const QString& column, const char* field)
{
    const std::vector<const Json*> found = onSheet(QStringLiteral("core_runs"), true);
    const Json& own = options(column);
    const LogPage& page = geometry.logTemplate().page;
    if (valueAt(own, "rotate") == true) {
        for (const Json* run : found) {
            const QRectF r = interval(column, *run);
            // A run that goes on past this sheet gets no closing rule here.
            if (bottom(*run) <= sheet.end)
                line(r.left(), r.bottom(), r.right(), r.bottom());
            centredRotated(formatNumber(valueAt(*run, field)), r, page.band_text_size);
            hit(r, QStringLiteral("core_runs"), *run, top(*run));
        }
        return;
    }
    std::vector<LogStackEntry> entries;
    for (const Json* run : found) {
        QString value = formatNumber(valueAt(*run, field));
        // On the rqd column a run that also has an SCR value shows both, so 85 and 70 read "85
        // (70)".
        if (column == QLatin1String("rqd") && logNumber(valueAt(*run, "scr_percent")))
            value += QStringLiteral(" (") + formatNumber(valueAt(*run, "scr_percent")) + QLatin1Char(')');
        // The entry carries the run's full depths, not cut to the sheet, and points at the record
        // in the snapshot instead of copying it.
        entries.push_back({.bottom = bottom(*run),
                           .centreH = true,
                           .centreV = valueAt(own, "align") != "top",
                           .fontSize = page.text_size,
                           .lines = {value},
                           .row = run,
                           .rule = QStringLiteral("solid"),
                           .top = top(*run),
                           .type = QStringLiteral("core_runs")});
    }
    if (!entries.empty())
        stack(column, entries);
}

// Stacks the loss text for the runs first and then adds their bottom depths where there is space.
// The order matters, because the check for free space has to see the stacked text.
void SheetPage::coreLoss()
{
    const QString key = QStringLiteral("core_loss");
    const std::vector<const Json*> found = onSheet(QStringLiteral("core_runs"), true);
    const double s = geometry.logTemplate().page.band_text_size;
    std::vector<LogStackEntry> entries;
    for (const Json* run : found) {
        QStringList lines;
        // The loss is what recovery leaves of 100, so 92 gives "8%". A recovery above 100 gives 0
        // and not a negative loss, and a run without a recovery value shows the word alone.
        if (const std::optional<double> recovery = logNumber(valueAt(*run, "tcr_percent")))
            lines << formatNumber(Json(std::max(0.0, 100 - *recovery))) + QLatin1Char('%');
        lines << QStringLiteral("LOSS");
        entries.push_back({.bottom = bottom(*run),
                           .centreH = true,
                           .fontSize = s,
                           .lines = lines,
                           .row = run,
                           .rule = QStringLiteral("solid"),
                           .top = top(*run),
                           .type = QStringLiteral("core_runs")});
    }
    if (entries.empty())
        return;
    stack(key, entries, 0, bandGap());
    // Each run's bottom depth just above its rule, where no text stands yet.
    const double left = geometry.column(key).left() + 1.5;
    for (const Json* run : found) {
        if (bottom(*run) > sheet.end)
            continue;
        const QString depth = QString::number(bottom(*run), 'f', 2);
        // The box tested for free space starts 0.28 of the text size below the text's top. With
        // size 5 and the rule at 300, the text starts at 294.2 and the tested box runs from 295.6
        // to 299.2. A depth that would touch other text is left out.
        const double t = geometry.y(bottom(*run)) - s - 0.8;
        if (clearOfText(QRectF(QPointF(left, t + 0.28 * s), QPointF(left + width(depth, {.fontSize = s}), t + s))))
            text(depth, left, t, {.fontSize = s});
    }
}

// Marks each discontinuity with a line at its top, cut to the sheet's range.
void SheetPage::visual()
{
    const QRectF r = geometry.column(QStringLiteral("visual"));
    for (const Json& record : snapshot.rows(QStringLiteral("discontinuities"))) {
        // Either test is enough, so a record whose top the sheet holds is drawn even if its
        // interval does not count as intersecting.
        if (!sheet.intersects(top(record), bottom(record)) && !sheet.holds(top(record)))
            continue;
        const double y1 = geometry.y(std::max(top(record), sheet.start));
        const double y2 = geometry.y(std::min(bottom(record), sheet.end));
        line(r.left() + 1, y1, r.right() - 1, y1, {.weight = 0.4});
        // A zone shows as a bracket open to the left.
        if (y2 > y1 + 0.5) {
            // Both this line and the upright use the cut depths, so a zone that runs on to the
            // next sheet closes at this sheet's end.
            line(r.left() + 1, y2, r.right() - 1, y2, {.weight = 0.4});
            line(r.right() - 1, y1, r.right() - 1, y2, {.weight = 0.4});
        }
    }
}

// Merges the weathering bands with uncovered core loss into one list in depth order, turns the
// values into codes and stacks them.
void SheetPage::weathering()
{
    struct Band {
        double top;
        double bottom;
        QString weathering;
        // Null for a core loss band, which has no weathering record behind it. The null goes on
        // into the stack entry's row.
        const Json* row;
    };
    std::vector<Band> bands;
    for (const Json* band : onSheet(QStringLiteral("weathering_bands"), false))
        bands.push_back({top(*band), bottom(*band), valueText(valueAt(*band, "weathering")), band});
    // Core loss that no weathering band covers shows as "-".
    const size_t logged = bands.size();
    for (const Json* stratum : onSheet(QStringLiteral("strata"), false)) {
        const Json& pattern = valueAt(*stratum, "graphic_pattern");
        if (pattern != "core_loss" && pattern != "coreloss")
            continue;
        const double t = top(*stratum);
        const double b = bottom(*stratum);
        // Touching ends are no overlap. Loss from 4 to 5 between bands 3 to 4 and 5 to 6 gets its
        // "-", while a band from 3 to 4.2 suppresses it for the whole stratum.
        if (std::none_of(bands.begin(), bands.begin() + std::ptrdiff_t(logged),
                         [&](const Band& band) { return band.top < b && band.bottom > t; }))
            bands.push_back({t, b, QStringLiteral("-"), nullptr});
    }
    // Being stable, the sort leaves a weathering band ahead of a core loss band with the same top.
    std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.top < b.top; });

    const LogCodeTable* codes = snapshot.codeTable(QStringLiteral("weathering"));
    const bool inlined = valueAt(options(QStringLiteral("weathering")), "range") == "inline";
    const double s = geometry.logTemplate().page.band_text_size;
    std::vector<LogStackEntry> entries;
    for (const Band& band : bands) {
        // Each part of a range is looked up by itself, and a part without a code, or any part when
        // there is no table, stays as written.
        QStringList parts = band.weathering.split(QLatin1Char('/'));
        for (QString& part : parts)
            if (codes)
                part = codes->code(part).value_or(part);
        QStringList lines;
        if (inlined)
            lines << parts.join(QLatin1Char('/'));
        else
            for (qsizetype i = 0; i < parts.size(); ++i)
                lines << (i == 0 ? QStringList{parts[i]} : QStringList{QStringLiteral("-"), parts[i]});
        entries.push_back({.bottom = band.bottom,
                           .centreH = true,
                           .fontSize = s,
                           .lines = lines,
                           .row = band.row,
                           .rule = QStringLiteral("solid"),
                           .top = band.top,
                           .type = QStringLiteral("weathering_bands")});
    }
    if (!entries.empty())
        stack(QStringLiteral("weathering"), entries, 0, bandGap());
}

} // namespace drelk

// The laboratory column (each sample's values on one label) and the penetration
// resistance column (resistance bands and DCP soundings as bars).
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/dcp_on_hole.h"
#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/lab_results.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

// Prints measured results beside the depths they belong to. lab merges the values of a row's tests
// into one line of text and hands the labels to place, which sets them in the column. resistance
// stacks the bands first and then draws the DCP readings as bars in the same column, so the bars
// come on top. Rows and readings outside the sheet are left out in both.
void SheetPage::lab()
{
    const QRectF r = geometry.column(QStringLiteral("lab"));
    const Json& rows = snapshot.rows(QStringLiteral("lab_results"));
    // Below this width no label is attempted; the issue is raised only if there are results to
    // lose.
    if (r.width() < 12) {
        if (!rows.empty())
            issues << QStringLiteral("The lab column is too narrow to print the laboratory's values.");
        return;
    }
    // The rows as the labels tell of them: each sample's row under the sample's uuid, so
    // that a click opens the sample.
    std::vector<Json> copies;
    copies.reserve(rows.size());
    std::vector<QStringList> lines;
    for (const Json& row : rows) {
        // The first test covers a row by its top alone, the second one that reaches into the sheet
        // from above.
        if (!sheet.holds(top(row)) && !sheet.intersects(top(row), bottom(row)))
            continue;
        std::vector<std::pair<QString, double>> values;
        for (const Json& test : valueAt(row, "tests")) {
            const Json& given = valueAt(test, "values");
            if (!given.is_object())
                continue;
            for (auto entry = given.begin(); entry != given.end(); ++entry) {
                const std::optional<double> number = logNumber(entry.value());
                if (!number)
                    continue;
                const QString key = QString::fromStdString(entry.key());
                // A key keeps the place where it first appeared but takes the latest number: 40 in
                // one test and 42 under the same key in a later one print once, as 42.
                const auto same = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == key; });
                if (same == values.end())
                    values.emplace_back(key, *number);
                else
                    same->second = *number;
            }
        }
        const QString text = labSheetLine(values);
        // Rows without text are dropped before either list grows, so copies[i] and lines[i] stay a
        // pair.
        if (text.isEmpty())
            continue;
        Json copy = row;
        copy["uuid"] = valueAt(row, "sample_uuid");
        copies.push_back(std::move(copy));
        lines.push_back(wrap(text, r.width() - 6));
    }
    std::vector<Annotation> labels;
    // The labels point into copies, so they are built only once it is full; growing it later would
    // leave the pointers dangling. A sample begun on an earlier sheet is labelled at this sheet's
    // start.
    for (size_t i = 0; i < copies.size(); ++i)
        labels.push_back({.table = QStringLiteral("samples"),
                          .record = &copies[i],
                          .depth = std::max(top(copies[i]), sheet.start),
                          .lines = lines[i]});
    const Json& leaders = valueAt(options(QStringLiteral("lab")), "leaders");
    // A template that says nothing about leaders gets "far".
    place(labels, r, {.leaders = leaders.is_null() ? QStringLiteral("far") : valueText(leaders)});
}

void SheetPage::resistance()
{
    const LogPage& page = geometry.logTemplate().page;
    const std::vector<const Json*> bands = onSheet(QStringLiteral("resistance_bands"), true);
    if (!bands.empty()) {
        std::vector<LogStackEntry> entries;
        for (const Json* band : bands)
            entries.push_back({.bottom = bottom(*band),
                               .centreH = true,
                               .centreV = true,
                               .fontSize = page.band_text_size,
                               .lines = {valueText(valueAt(*band, "resistance"))},
                               .row = band,
                               .rule = QStringLiteral("solid"),
                               .top = top(*band),
                               .type = QStringLiteral("resistance_bands")});
        stack(QStringLiteral("resistance"), entries, 0, page.band_line_gap);
    }
    const Json& tests = snapshot.rows(QStringLiteral("dcp_tests"));
    if (tests.empty())
        return;
    const QRectF column = geometry.column(QStringLiteral("resistance"));
    const QRectF inner = column.adjusted(1, 1, -1, -1);
    bool drawn = false;
    for (const Json& test : tests) {
        for (const DcpReading& reading : DcpOnHole(test).readings()) {
            // A reading that crosses the sheet's edge is cut to the part on the sheet, and one
            // wholly outside leaves to <= from.
            const double from = std::max(reading.top, sheet.top);
            const double to = std::min(reading.bottom, sheet.bottom);
            if (to <= from)
                continue;
            // Blows are brought to a rate per 100 mm so that readings of different lengths
            // compare: 6 blows over 150 mm give 4. No penetration counts as 0 instead of dividing
            // by zero.
            const double blows = reading.penetrationMm > 0 ? reading.blows * 100.0 / reading.penetrationMm : 0;
            const double y0 = geometry.y(from);
            const double y1 = geometry.y(to);
            // The full width stands for 20 blows, so 4 fill a fifth of it. Higher rates stop at
            // the edge and get a ">" to show it.
            rect(QRectF(inner.left(), y0, std::min(blows / 20, 1.0) * inner.width(), y1 - y0),
                 QColor(0x75, 0x75, 0x75), true);
            if (blows > 20)
                text(QStringLiteral(">"), inner.right() - 2.5, (y0 + y1) / 2 - 2, {.fontSize = 4.0});
            drawn = true;
        }
    }
    // The caption explains the bars' scale, so it is left out when no reading falls on this sheet.
    if (drawn) {
        const QString caption = QStringLiteral("DCP 0–20");
        text(caption, column.left() + 0.5, page.body_top + 1,
             {.fontSize = fitted(caption, column.width() - 1, 3.2)});
    }
}

} // namespace drelk

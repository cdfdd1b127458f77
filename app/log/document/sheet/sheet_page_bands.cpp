// Moisture and consistency bands, boring methods as boxes or arrows, the origins of
// the ground in the observations column, and the labelled arrow of interval columns.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <nlohmann/json.hpp>

namespace drelk {

// Fills the body columns that show intervals of the hole. conditionBands and origins turn rows
// into LogStackEntry lists and leave the layout to stack, while methods draws straight into the
// rectangle that interval gives it, as a box or through arrow. In both styles methods also records
// a hit over the full interval, so the clickable area does not depend on where the code is
// printed.
void SheetPage::conditionBands()
{
    const LogPage& page = geometry.logTemplate().page;
    for (const char* table : {"moisture_bands", "consistency_bands"}) {
        const bool moisture = table == std::string_view("moisture_bands");
        const QString key = moisture ? QStringLiteral("moisture") : QStringLiteral("consistency");
        if (!geometry.has(key))
            continue;
        const std::vector<const Json*> bands = onSheet(QString::fromLatin1(table), true);
        // The text is wrapped 1 narrower than the column.
        const double wide = geometry.column(key).width() - 1;
        std::vector<LogStackEntry> entries;
        for (const Json* band : bands) {
            QString text = valueText(valueAt(*band, moisture ? "moisture" : "consistency"));
            // A consistency may span two classes: "F" with "St" as consistency_to prints "F – St".
            // A blank upper value leaves the single class.
            if (!moisture) {
                const Json& to = valueAt(*band, "consistency_to");
                if (!valueText(to).trimmed().isEmpty())
                    text += QStringLiteral(" – ") + valueText(to);
            }
            entries.push_back({.bottom = bottom(*band),
                               .centreH = true,
                               .centreV = true,
                               .fontSize = page.band_text_size,
                               .lines = words(text, wide, page.band_text_size),
                               .row = band,
                               .rule = QStringLiteral("solid"),
                               .top = top(*band),
                               .type = QString::fromLatin1(table)});
        }
        if (!entries.empty())
            stack(key, entries, 0, page.band_line_gap);
    }
}

void SheetPage::methods()
{
    const QString key = QStringLiteral("method");
    const Json& own = options(key);
    const bool arrows = valueAt(own, "style") == "arrow";
    const bool alignTop = valueAt(own, "align") == "top";
    const double s = size();
    for (const Json* method : onSheet(QStringLiteral("boring_methods"), false)) {
        const QRectF r = interval(key, *method);
        const QString code = valueText(valueAt(*method, "method_code"));
        if (arrows) {
            // A head is drawn only at an end that lies on this sheet, so a method running on to
            // the next sheet has no lower head.
            arrow(r, code, bottom(*method) <= sheet.end, top(*method) >= sheet.start);
        } else {
            line(r.left(), r.top(), r.right(), r.top());
            line(r.left(), r.bottom(), r.right(), r.bottom());
            // A method carried over from the sheet before repeats its code only where
            // half the code's length fits.
            if (top(*method) >= sheet.start - 1e-9 || 0.5 * s * width(code, {.fontSize = 1}) <= r.height()) {
                QRectF box = r;
                // Shortening the box to the code's length plus 4 makes the centred text sit near
                // the top: a code 20 long gets a box 24 high, with 2 free at either end. The
                // interval's own bottom is the limit.
                if (alignTop)
                    box.setBottom(std::min(r.bottom(), r.top() + width(code, {.fontSize = s}) + 4));
                centredRotated(code, box, s, 0.8);
            }
        }
        hit(r, QStringLiteral("boring_methods"), *method, top(*method));
    }
}

void SheetPage::origins()
{
    // Strata with an origin are gathered first because an entry's bottom is the top of the next
    // one kept. With FILL at 0, no origin at 1.5 and ALLUVIUM at 3, FILL runs from 0 to 3.
    std::vector<std::pair<const Json*, QString>> kept;
    for (const Json* stratum : onSheet(QStringLiteral("strata"), true)) {
        const Json& parts = valueAt(*stratum, "description_parts");
        if (!parts.is_object())
            continue;
        const QString origin = valueText(valueAt(parts, "origin")).trimmed();
        if (!origin.isEmpty())
            kept.emplace_back(stratum, origin);
    }
    std::vector<LogStackEntry> entries;
    for (size_t k = 0; k < kept.size(); ++k) {
        const bool last = k + 1 == kept.size();
        // The last origin runs to the sheet's end and gets no rule of its own.
        entries.push_back({.bottom = last ? sheet.end : top(*kept[k + 1].first),
                           .fontSize = size(),
                           .lines = {kept[k].second.toUpper()},
                           .row = kept[k].first,
                           .rule = last ? std::nullopt : std::optional<QString>(QStringLiteral("solid")),
                           .top = top(*kept[k].first),
                           .type = QStringLiteral("strata")});
    }
    if (!entries.empty())
        stack(QStringLiteral("observations"), entries);
}

// Draws a vertical shaft with the label set into a gap at its middle, and heads at the ends asked
// for.
void SheetPage::arrow(const QRectF& r, const QString& label, bool ends, bool starts)
{
    const double x = r.center().x();
    const double s = geometry.logTemplate().page.band_text_size;
    const double w = label.isEmpty() ? 0 : width(label, {.fontSize = s});
    const double cy = r.center().y();
    // The label needs 1.5 clear at both ends. If it does not fit, the shaft is drawn unbroken and
    // the label goes to issues instead; an empty label is no issue.
    if (label.isEmpty() || w + 3 >= r.height()) {
        line(x, r.top() + 0.5, x, r.bottom() - 0.5, {.weight = 0.35});
        if (!label.isEmpty())
            issues << QStringLiteral("Rotated text does not fit: ") + label;
    } else {
        centredRotated(label, r, s);
        line(x, r.top() + 0.5, x, cy - w / 2 - 1.5, {.weight = 0.35});
        line(x, cy + w / 2 + 1.5, x, r.bottom() - 0.5, {.weight = 0.35});
    }
    // y grows downwards, so direction 1 puts the head's base below its tip and it points up, while
    // -1 makes it point down.
    auto head = [this, x](double tip, double direction) {
        polygon({{x, tip}, {x - 1.6, tip + 3.2 * direction}, {x + 1.6, tip + 3.2 * direction}}, true);
    };
    if (starts)
        head(r.top() + 0.5, 1);
    if (ends)
        head(r.bottom() - 0.5, -1);
}

} // namespace drelk

// The water columns: water depths of the drilling progress, groundwater observations
// with their dates, casing arrows, drilling fluid returns with the dry marks of auger
// methods, and return bands merged into the water column of core sheets.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/iso_time.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// A percentage of return: whole numbers without decimals.
QString percentText(double percent) { return SheetPage::formatNumber(Json(percent)) + QStringLiteral("% RETURN"); }

// A run of touching bands with the same label, drawn as one. `row` points at the run's first band
// in the snapshot, which must outlive the group.
struct ReturnGroup {
    double bottom = 0;
    QString label;
    const Json* row = nullptr;
    double top = 0;
};

} // namespace

// Draws the progress water levels, then the groundwater observations, and on core sheets without a
// returns column the return bands as well. The observations come before the bands because they
// fill `marks`, the vertical ranges their symbols and dates take up, which returnBands needs to
// place its labels around them.
void SheetPage::water()
{
    const QRectF r = geometry.column(QStringLiteral("water"));
    const double cx = r.center().x();
    const double hw = r.width() / 2;
    // A level exactly at a sheet's end belongs to the next sheet, but the final depth
    // to the last one (`holds`).
    for (const Json& progress : snapshot.rows(QStringLiteral("progress"))) {
        const std::optional<double> d = logNumber(valueAt(progress, "water_depth"));
        if (!d || !sheet.holds(*d))
            continue;
        const double y = geometry.y(*d);
        line(cx - 3, y, cx + 3, y);
        line(cx, y, cx, y - 3);
        // Without a readable moment the level is still drawn, only without its day/month text; 5
        // March gives "5/3".
        if (const std::optional<QDateTime> moment = parseIsoMoment(valueText(valueAt(progress, "observed_at")).trimmed()))
            text(QStringLiteral("%1/%2").arg(moment->date().day()).arg(moment->date().month()), r.left() + 0.5, y + 1,
                 {.fontSize = 3.5});
        hit(QRectF(QPointF(cx - hw, y - 5), QPointF(cx + hw, y + 5)), QStringLiteral("progress"), progress, *d);
    }

    static const QRegularExpression yearLast(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
    const QString& notEncountered = geometry.logTemplate().wording.not_encountered;
    // The part of a sheet above depth zero is left out of the "not encountered" box.
    const double m = std::max(sheet.start, 0.0);
    std::vector<LogWaterMark> marks;
    for (const Json& observation : snapshot.rows(QStringLiteral("groundwater"))) {
        const double o = top(observation);
        const Json& type = valueAt(observation, "observation_type");
        // This observation covers a length from the sheet's start down to its depth instead of
        // marking one level, so it is handled before the `holds` test and can appear on several
        // sheets.
        if (type == "not_encountered") {
            const double p = std::min(sheet.end, o);
            if (p <= m)
                continue;
            const QRectF box(QPointF(r.left(), geometry.y(m)), QPointF(r.right(), geometry.y(p)));
            // On a sheet that starts below depth zero the note is left out when even at half size
            // it is longer than its box. The first sheet, where m is 0, keeps it however short the
            // box is. The width at size 1 is multiplied by the size to get the length.
            if (m > 0 && 0.5 * size() * width(notEncountered, {.fontSize = 1}) > box.height())
                continue;
            centredRotated(notEncountered, box, size(), 0.8);
            hit(box, QStringLiteral("groundwater"), observation, o);
            continue;
        }
        if (!sheet.holds(o))
            continue;
        const double y = geometry.y(o);
        if (type == "standing") {
            polygon({{cx - 3.5, y - 4.5}, {cx + 3.5, y - 4.5}, {cx, y}}, true);
            line(cx - 4.5, y + 1.2, cx + 4.5, y + 1.2);
            line(cx - 3, y + 2.6, cx + 3, y + 2.6);
        } else {
            polygon({{cx - 3, y - 3}, {cx + 3, y}, {cx - 3, y + 3}}, false, 0.5);
        }
        QString when = date(valueAt(observation, "observed_at"));
        // The range recorded for returnBands is longer when there is a date, since the date stands
        // above the symbol.
        if (when.isEmpty()) {
            marks.push_back({y - 5, y + 3});
        } else {
            // Takes the century out so the rotated date is shorter: "05/03/2024" becomes
            // "05/03/24". Dates in another format are left alone.
            if (yearLast.match(when).hasMatch())
                when.remove(6, 2);
            const double w = width(when, {.fontSize = 1});
            // The text is rotated, so its width becomes the height of the box: at size 5 it takes
            // 5 * w upwards and ends 6 above the level, clear of the symbol.
            centredRotated(when, QRectF(QPointF(r.left(), y - 6 - 5 * w), QPointF(r.right(), y - 6)), 5);
            marks.push_back({y - 6 - 5 * w, y + 3});
        }
        hit(QRectF(QPointF(cx - hw, y - 6), QPointF(cx + hw, y + 6)), QStringLiteral("groundwater"), observation, o);
    }
    if (sheet.family == LogSheetFamily::core && !geometry.has(QStringLiteral("returns")))
        returnBands(r, marks);
}

void SheetPage::casing()
{
    const QString key = QStringLiteral("casing");
    QString label;
    // A text in the column options is used as it stands, even an empty one. Only when there is
    // none does the casing setting serve as label, in capitals, if it has 1 to 8 characters;
    // longer or blank settings give "CASING".
    if (const Json& own = valueAt(options(key), "label"); own.is_string()) {
        label = valueText(own);
    } else {
        const QString setting = valueText(valueAt(snapshot.settings(), "casing")).trimmed();
        label = setting.size() >= 1 && setting.size() <= 8 ? setting.toUpper() : QStringLiteral("CASING");
    }
    for (const Json& method : snapshot.rows(QStringLiteral("boring_methods"))) {
        const double t = logNumber(valueAt(method, "top_depth")).value_or(0);
        const std::optional<double> c = logNumber(valueAt(method, "casing_depth"));
        // Skips a method without casing, one whose casing ends at or above its own top, and casing
        // that only touches the sheet's start or end.
        if (!c || *c <= t || *c <= sheet.start || t >= sheet.end)
            continue;
        const QRectF r = geometry.column(key, geometry.y(std::max(t, sheet.start)), geometry.y(std::min(*c, sheet.end)));
        // The arrow's range is cut to the sheet, so the two flags tell whether the real bottom and
        // the real top of the casing lie on this sheet.
        arrow(r, label, *c <= sheet.end, t >= sheet.start);
        hit(r, QStringLiteral("boring_methods"), method, t);
    }
}

void SheetPage::returns()
{
    const QString key = QStringLiteral("returns");
    const QRectF column = geometry.column(key);
    const std::vector<const Json*> bands = onSheet(QStringLiteral("return_bands"), false);
    const QString dry = valueText(valueAt(options(key), "dry"));
    // The dry mark is drawn only when the column's options give a text for it.
    if (!dry.isEmpty()) {
        // Matches the start of the code in either case, so "hfa" or "ADV" counts as an auger
        // method.
        static const QRegularExpression auger(QStringLiteral("^(AD|AS|SFA|HFA|CFA|HA)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const double s = geometry.logTemplate().page.band_text_size;
        for (const Json* method : onSheet(QStringLiteral("boring_methods"), false)) {
            if (!auger.match(valueText(valueAt(*method, "method_code")).trimmed()).hasMatch())
                continue;
            // A method counts as wet when a return band overlaps it. The comparisons are strict,
            // so a band that only touches does not count: a method from 0 to 3 stays dry beside a
            // band from 3 to 6.
            const bool wet = std::any_of(bands.begin(), bands.end(), [&](const Json* band) {
                return top(*band) < bottom(*method) && bottom(*band) > top(*method);
            });
            if (wet)
                continue;
            // A method begun on an earlier sheet gets its mark at the top of this one.
            const double u = geometry.y(std::max(top(*method), sheet.start));
            centred(dry, column.center().x(), u + 1.5, {.fontSize = s});
            hit(QRectF(QPointF(column.left(), u), QPointF(column.right(), u + s + 3)), QStringLiteral("boring_methods"),
                *method, top(*method));
        }
    }
    for (const Json* band : bands) {
        const QRectF r = interval(key, *band);
        QString label = valueText(valueAt(*band, "note")).trimmed().toUpper();
        // The note replaces the percentage here, while returnBands shows both.
        if (label.isEmpty())
            if (const std::optional<double> percent = logNumber(valueAt(*band, "return_percent")))
                label = percentText(*percent);
        arrow(r, label, bottom(*band) <= sheet.end, top(*band) >= sheet.start);
        hit(r, QStringLiteral("return_bands"), *band, top(*band));
    }
}

// Draws the bands inside the water column in three steps: it merges touching bands with the same
// label, draws a line between the groups, and places each rotated label as near to the middle of
// its group as the water marks allow.
void SheetPage::returnBands(const QRectF& r, const std::vector<LogWaterMark>& marks)
{
    auto label = [](const Json& band) {
        QStringList parts;
        if (const std::optional<double> percent = logNumber(valueAt(band, "return_percent")))
            parts << percentText(*percent);
        if (const QString note = valueText(valueAt(band, "note")).trimmed(); !note.isEmpty())
            parts << note.toUpper();
        return parts.join(QLatin1Char(' '));
    };
    std::vector<const Json*> bands;
    for (const Json& band : snapshot.rows(QStringLiteral("return_bands")))
        if (sheet.intersects(top(band), bottom(band)))
            bands.push_back(&band);
    // Merging looks only at the last group, so the bands must be in depth order.
    std::stable_sort(bands.begin(), bands.end(), [](const Json* a, const Json* b) { return top(*a) < top(*b); });
    std::vector<ReturnGroup> groups;
    for (const Json* band : bands) {
        const QString text = label(*band);
        // Bands from 0 to 3 and from 3 to 6 with the same label become one group from 0 to 6. The
        // tolerance absorbs rounding in the depths; a real gap or an overlap starts a new group.
        if (!groups.empty() && groups.back().label == text && std::abs(groups.back().bottom - top(*band)) < 1e-6)
            groups.back().bottom = bottom(*band);
        else
            groups.push_back({.bottom = bottom(*band), .label = text, .row = band, .top = top(*band)});
    }

    const double s = geometry.logTemplate().page.band_text_size;
    for (size_t k = 0; k < groups.size(); ++k) {
        const ReturnGroup& group = groups[k];
        const double lt = geometry.y(std::max(group.top, sheet.start));
        const double lb = geometry.y(std::min(group.bottom, sheet.end));
        if (k > 0)
            line(r.left(), lt, r.right(), lt);
        const double length = width(group.label, {.fontSize = s}) + 2;
        const double u = (lt + lb) / 2;
        // The label is tried at the middle first; the marks need cutting out only when one of them
        // overlaps it there.
        const bool clear = std::none_of(marks.begin(), marks.end(), [&](const LogWaterMark& mark) {
            return mark.top < u + length / 2 && mark.bottom > u - length / 2;
        });
        QRectF box(QPointF(r.left(), lt), QPointF(r.right(), lb));
        if (!clear) {
            std::vector<std::pair<double, double>> spans{{lt, lb}};
            // Cuts each mark out of the spans left so far: a span of 100 to 200 with a mark of 140
            // to 150 leaves 100 to 140 and 150 to 200. A mark outside a span leaves it whole.
            for (const LogWaterMark& mark : marks) {
                std::vector<std::pair<double, double>> cut;
                for (const auto& [e, f] : spans) {
                    if (mark.top > e)
                        cut.emplace_back(e, std::min(mark.top, f));
                    if (mark.bottom < f)
                        cut.emplace_back(std::max(mark.bottom, e), f);
                }
                spans.clear();
                for (const auto& span : cut)
                    if (span.second > span.first)
                        spans.push_back(span);
            }
            // The marks cover the whole group, so it gets neither a label nor a hit area.
            if (spans.empty())
                continue;
            // Labels keep 12 pt from a water symbol above or below them.
            std::optional<double> best;
            for (const auto& [e, f] : spans) {
                // The distance is kept only at an edge made by a mark, not at the group's own
                // ends. For a group of 100 to 200, a mark of 140 to 158 and a label of 30, the
                // upper span offers 100 to 128, which is too short, and the lower one 170 to 200,
                // so the label is centred at 185.
                const double from = e > lt + 1e-6 ? e + 12 : e;
                const double to = f < lb - 1e-6 ? f - 12 : f;
                // Also keeps the bounds of the clamp below in order, which std::clamp requires.
                if (to - from < length)
                    continue;
                const double centre = std::clamp(u, from + length / 2, to - length / 2);
                if (!best || std::abs(centre - u) < std::abs(*best - u))
                    best = centre;
            }
            if (best) {
                box = QRectF(QPointF(r.left(), *best - length / 2), QPointF(r.right(), *best + length / 2));
            } else {
                // No span holds the label with its distance, so the box is the whole longest span.
                // The strict comparison keeps the upper one of two equal spans.
                auto longest = spans.begin();
                for (auto it = spans.begin(); it != spans.end(); ++it)
                    if (it->second - it->first > longest->second - longest->first)
                        longest = it;
                box = QRectF(QPointF(r.left(), longest->first), QPointF(r.right(), longest->second));
            }
        }
        centredRotated(group.label, box, s);
        // The hit area is the group's full visible range, not the label's box, and it leads to the
        // first band of a merged group.
        hit(QRectF(QPointF(r.left(), lt), QPointF(r.right(), lb)), QStringLiteral("return_bands"), *group.row,
            group.top);
    }
}

} // namespace drelk

// Labels beside their depths: the comments and defects column, and the placing and
// drawing of any column's labels (also the samples and laboratory columns) without
// overlap, with leaders where a label had to move and depth lines for depth marks.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/annotation_layout.h"
#include "app/log/document/sheet/labels/log_defect_label.h"
#include "app/log/log_json.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/value_text.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

// Builds one label for each record that touches the sheet, then hands them all to `place`, which
// sorts, lays out and draws them. Labels point at their records, so the snapshot's rows must stay
// in place until `place` returns.
void SheetPage::annotations(const QString& column)
{
    const LogPage& page = geometry.logTemplate().page;
    const QRectF r = geometry.column(column);
    const Json& columnOptions = options(column);
    const Json& sizeOption = valueAt(columnOptions, "size");
    const Json& gapOption = valueAt(columnOptions, "gap");
    // Only a JSON number overrides the page's value; a missing option or a number written as text
    // falls back to it.
    const double s = sizeOption.is_number() ? sizeOption.get<double>() : page.text_size;
    const double gap = gapOption.is_number() ? gapOption.get<double>() : page.line_gap;
    const DefectLabelStyle style = DefectLabelStyle::of(columnOptions);
    std::vector<Annotation> labels;
    const std::vector<const char*> tables = sheet.family == LogSheetFamily::core
                                                ? std::vector<const char*>{"discontinuities", "comments"}
                                                : std::vector<const char*>{"comments"};
    for (const char* table : tables) {
        const bool comments = QLatin1String(table) == QLatin1String("comments");
        for (const Json& record : snapshot.rows(QString::fromLatin1(table))) {
            const double t = top(record);
            const double b = bottom(record);
            if (!sheet.holds(t) && !sheet.intersects(t, b))
                continue;
            QString label;
            if (comments) {
                QString depths = QString::number(t, 'f', 2);
                // A record with extent reads "2.50-3.10: ..." and one without reads "2.50: ...".
                // These are the record's own depths, not cut to the sheet.
                if (b > t)
                    depths += QLatin1Char('-') + QString::number(b, 'f', 2);
                label = depths + QStringLiteral(": ") + valueText(valueAt(record, "comment"));
            } else {
                label = logDefectLabel(record, snapshot.codes(), style);
            }
            // A record that began on an earlier sheet is anchored at this sheet's start. The 12
            // taken off the width is the leader's 10 on the left plus a margin of 2 on the right,
            // so these labels still fit if `place` indents them.
            labels.push_back({.table = QString::fromLatin1(table),
                              .record = &record,
                              .depth = std::max(t, sheet.start),
                              .lines = wrap(label, r.width() - 12, s)});
            // Core loss is also hatched in the graphic column, over the part of its interval on
            // this sheet.
            if (!comments && b > t && geometry.has(QStringLiteral("graphic"))
                && snapshot.defectKind(valueText(valueAt(record, "defect_type"))) == QLatin1String("core_loss"))
                pattern(interval(QStringLiteral("graphic"), record), QStringLiteral("core_loss"));
        }
    }
    const Json& leaders = valueAt(columnOptions, "leaders");
    place(labels, r,
          {.size = s,
           .gap = gap,
           .leaders = leaders.is_null() ? QStringLiteral("far") : valueText(leaders),
           .aboveEnd = false});
}

// Lays the labels out first and draws only once the layout is accepted. A crowded or too wide set
// is wrapped again in a copy and passed to a new call, and the outer call returns without drawing,
// so no label is painted twice.
void SheetPage::place(std::vector<Annotation>& labels, const QRectF& column, LogPlacing placing)
{
    const LogPage& page = geometry.logTemplate().page;
    const double s = placing.size.value_or(page.text_size);
    const double gap = placing.gap.value_or(page.line_gap);
    const auto anchor = [&](const Annotation& a) {
        // With a gap of 7 and the depth at y 300, a depth mark of two lines starts at 285.6,
        // ending 0.4 above its depth; any other label starts at 300.6.
        return a.depthMark ? geometry.y(a.depth) - double(a.lines.size()) * gap - 0.4 : geometry.y(a.depth) + 0.6;
    };
    // Stable, so labels with equal anchors keep the order they were added in. This reorders the
    // caller's vector.
    std::stable_sort(labels.begin(), labels.end(),
                     [&](const Annotation& a, const Annotation& b) { return anchor(a) < anchor(b); });
    std::vector<DepthLabel> wanted;
    wanted.reserve(labels.size());
    // The id is the label's index after sorting and is used below to find it again, so `labels`
    // must not be reordered from here on.
    for (size_t i = 0; i < labels.size(); ++i)
        wanted.push_back({.id = QString::number(i), .y = anchor(labels[i]), .height = double(labels[i].lines.size()) * gap});
    const double highest = geometry.y(sheet.start) + 0.6;
    double lowest = page.body_bottom - 2;
    if (placing.aboveEnd && (sheet.last || sheet.continuesAsCored))
        lowest = std::min(lowest, geometry.y(sheet.end) - 0.3);
    const AnnotationLayout layout = AnnotationLayout::place(wanted, lowest, highest);

    const double room = column.width() - 12;
    const bool allFit = std::all_of(labels.begin(), labels.end(), [&](const Annotation& a) {
        // Depth marks are exempt because they are never indented for a leader. The 0.05 absorbs
        // rounding in the measured widths.
        return a.depthMark || std::all_of(a.lines.begin(), a.lines.end(), [&](const QString& line) {
                   return width(line, {.fontSize = s, .strong = a.strong}) <= room + 0.05;
               });
    });
    // The labels wrapped anew at the size, depth marks too when asked.
    const auto rewrap = [&](double fontSize, bool marks) {
        std::vector<Annotation> next = labels;
        for (Annotation& a : next)
            if (marks || !a.depthMark)
                a.lines = wrap(a.lines.join(QLatin1Char(' ')), room, fontSize, a.strong);
        return next;
    };

    // Each step takes size and gap to 0.88 of the last: 6 pt becomes 5.28, 4.65 and at the least
    // 4.09. If labels still overflow after that, they are drawn anyway and an issue is noted.
    if (layout.overflow && placing.smaller < 3 && allFit) {
        std::vector<Annotation> next = rewrap(s * 0.88, true);
        place(next, column,
              {.size = s * 0.88,
               .gap = gap * 0.88,
               .leaders = placing.leaders,
               .aboveEnd = placing.aboveEnd,
               .rewrapped = true,
               .smaller = placing.smaller + 1});
        return;
    }
    if (layout.overflow)
        issues << QStringLiteral("Crowded labels exceed the page. Reduce metres per sheet.");

    const auto needsLeader = [&](const PlacedDepthLabel& placed) {
        const Annotation& a = labels[size_t(placed.label.id.toULongLong())];
        if (a.depthMark)
            return false;
        if (placing.leaders == QLatin1String("always"))
            return true;
        // Measured from the depth itself, not from the anchor 0.6 below it: a label at 306.6 for a
        // depth at 300 gets a leader, one at 305 does not. The tiny addition keeps rounding from
        // tipping a distance of exactly 6.
        return placing.leaders == QLatin1String("far") && std::abs(placed.y - geometry.y(a.depth)) > 6 + 1e-9;
    };
    const bool anyLeader = std::any_of(layout.labels.begin(), layout.labels.end(), needsLeader);
    // A leader moves text from 3 to 10 right of the column edge, so lines wrapped for the full
    // width would be cut off. `rewrapped` limits this to one extra pass, and the new call repeats
    // the layout because label heights may have changed.
    if (anyLeader && !allFit && !placing.rewrapped) {
        std::vector<Annotation> next = rewrap(s, false);
        place(next, column,
              {.size = s, .gap = gap, .leaders = placing.leaders, .aboveEnd = placing.aboveEnd, .rewrapped = true});
        return;
    }

    const double left = column.left();
    const double right = column.right();
    for (const PlacedDepthLabel& placed : layout.labels) {
        const Annotation& a = labels[size_t(placed.label.id.toULongLong())];
        const double v = placed.y;
        const double h = placed.label.height;
        const double depthY = geometry.y(a.depth);
        const bool leader = needsLeader(placed);
        // One leader indents every label except depth marks, so the text shares a left edge.
        const bool indented = leader || (anyLeader && !a.depthMark);
        const QRectF textBox(QPointF(left + (indented ? 10 : 3), v), QPointF(right - 2, v + h));
        if (leader) {
            // The leader runs level at the depth, slants across, then meets the middle of the
            // first line just short of the text.
            const double mid = v + s / 2;
            line(left, depthY, left + 2, depthY, {.weight = 0.3});
            line(left + 2, depthY, left + 8, mid, {.weight = 0.3});
            line(left + 8, mid, left + 9, mid, {.weight = 0.3});
        }
        if (a.depthMark) {
            // Undoes the anchor's offset, so an unmoved mark gives the depth itself and one
            // straight line. If the label was pushed up and w is 294.4 for a depth at 300, the
            // line runs under the label and slopes to 300 over the last 4 pt.
            const double w = v + h + 0.4;
            if (std::abs(w - depthY) >= 0.5) {
                line(left, w, right - 4, w, {.weight = 0.3});
                line(right - 4, w, right, depthY, {.weight = 0.3});
            } else {
                line(left, depthY, right, depthY, {.weight = 0.3});
            }
        }
        graphics.saveContext();
        // This rectangle is only the clip path and is not painted. Restoring the context after the
        // text lifts the clip, which would otherwise cut off later drawing outside the column.
        graphics.drawRect(column.left(), py(column.bottom()), column.width(), column.height());
        graphics.clipPath();
        for (qsizetype j = 0; j < a.lines.size(); ++j) {
            const LogTextStyle style{.fontSize = s, .strong = a.strong};
            double x = textBox.left();
            if (a.centred && j > 0)
                x += (textBox.width() - width(a.lines[j], style)) / 2;
            text(a.lines[j], x, v + double(j) * gap - 0.4, style);
        }
        graphics.restoreContext();
        hit(textBox, a.table, *a.record, a.depth);
    }
}

} // namespace drelk

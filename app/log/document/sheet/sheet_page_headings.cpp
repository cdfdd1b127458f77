// The column headings over the body: flat, rotated and depth/RL headings, and the
// strength and spacing scales with their class names and edge values.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/pdf/pdf_graphics.h"

#include <QTransform>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The size at which the line fits the width, never larger than `fontSize`.
double fitting(const SheetPage& page, const QString& line, double wide, double fontSize, LogTextStyle style = {})
{
    // Text width grows in proportion to its size, so one measurement is enough: 40 wide at 6.5
    // with 30 to fill gives 4.875.
    style.fontSize = fontSize;
    const double w = page.width(line, style);
    return w > wide && w > 0 ? fontSize * wide / w : fontSize;
}

QStringList edgeLabels(const std::vector<double>& edges)
{
    QStringList labels;
    for (double edge : edges)
        labels << SheetPage::formatNumber(Json(edge));
    return labels;
}

} // namespace

// Draws each column's heading by its style; a style not named here draws nothing. Headings sit
// between their top and 4 above the body.
void SheetPage::columnLabels()
{
    const LogPage& page = geometry.logTemplate().page;
    for (const LogColumn& column : geometry.family().columns) {
        const LogHeading& heading = column.heading;
        const QRectF full = geometry.column(column.key);
        const QRectF box(QPointF(full.left(), heading.top.value_or(page.heading_top) + 1),
                         QPointF(full.right(), page.body_top - 4));
        if (heading.style == QLatin1String("rotated")) {
            footRotated(heading.lines.join(QLatin1Char('\n')), box, heading.size.value_or(6));
        } else if (heading.style == QLatin1String("flat")) {
            const double s = heading.size.value_or(6.5);
            // Line spacing follows the heading's size, 6.9 at size 6.5. Two such lines take 13.8,
            // so the first starts 6.9 above the middle. Lines are fitted to the width one by one,
            // but the spacing stays.
            const double step = s * 6.9 / 6.5;
            const double first = box.top() + box.height() / 2 - double(heading.lines.size()) * step / 2;
            for (qsizetype i = 0; i < heading.lines.size(); ++i)
                centred(heading.lines[i], box.center().x(), first + double(i) * step,
                        {.fontSize = fitting(*this, heading.lines[i], box.width() - 2, s)});
        } else if (heading.style == QLatin1String("depth_rl")) {
            const double s = heading.size.value_or(6.5);
            // Raises both lines when the heading rule would come within 1.1 of their foot. With a
            // gap of 4 and a rule 0.8 thick, the lift is 4 + 0.4 - 3.9 = 0.5.
            double lift = 0;
            if (const std::optional<double> rule = page.lines.heading_rule)
                lift = std::max(0.0, box.bottom() - 1 - (page.body_top - page.lines.heading_rule_gap - *rule / 2 - 1.1));
            // value gives an empty string for a missing line, so a heading with one line or none
            // is fine.
            const QString first = heading.lines.value(0);
            const LogTextStyle slanted{.fontSize = fitting(*this, first, box.width() - 3, s, {.slant = true}),
                                       .slant = true};
            text(first, box.right() - 1.5 - width(first, slanted), box.bottom() - 14.5 - lift, slanted);
            const QString second = heading.lines.value(1);
            centred(second, box.center().x(), box.bottom() - 7.5 - lift,
                    {.fontSize = fitting(*this, second, box.width() - 2, s)});
        } else if (heading.style == QLatin1String("scale")) {
            scaleHeading(column.key, heading, box);
        }
    }
}

// Writes the heading's lines across the top, then splits the column into equal strips and sets
// class names or edge values upright at its foot.
void SheetPage::scaleHeading(const QString& key, const LogHeading& heading, const QRectF& box)
{
    const LogScales& scales = geometry.logTemplate().scales;
    const double a = heading.size.value_or(5.5);
    const double c = 6.3 * a / 5.5;
    auto lines = [&](const QStringList& list) {
        for (qsizetype i = 0; i < list.size(); ++i)
            centred(list[i], box.center().x(), box.top() + 1 + double(i) * c,
                    {.fontSize = fitting(*this, list[i], box.width() - 2, a)});
    };
    if (key == QLatin1String("strength")) {
        lines(heading.lines);
        const double n = double(scales.strength_classes.size());
        // Without classes there are no strips, and the division below would be by zero.
        if (n == 0)
            return;
        const double e = box.width() / n;
        for (qsizetype j = 0; j < scales.strength_classes.size(); ++j) {
            footRotated(scales.strength_classes[j],
                        QRectF(box.left() + double(j) * e, box.top(), e, box.height()), 4);
            // Edge j - 1 belongs to the boundary between classes j - 1 and j, so the first class
            // has none before it. Surplus classes without an edge get only their name.
            if (j == 0 || size_t(j - 1) >= scales.strength_edges.size())
                continue;
            // The box straddles the boundary: with 5 classes in a width of 50, the first edge is
            // centred 10 from the left.
            footRotated(formatNumber(Json(scales.strength_edges[size_t(j - 1)])),
                        QRectF(QPointF(box.left() + double(j) * e - e / 2, box.top() + 2),
                               QPointF(box.left() + double(j) * e + e / 2, box.bottom() - 3)),
                        3.6);
        }
    } else if (key == QLatin1String("spacing")) {
        const bool frequency = snapshot.options().fractureColumn() == QLatin1String("frequency");
        lines(frequency && !heading.alternate.isEmpty() ? heading.alternate : heading.lines);
        const QStringList labels = frequency ? QStringList{"0", "5", "10", "15", "20"} : edgeLabels(scales.spacing_edges);
        // The strip width comes from the spacing edges for both kinds of label. Five edges in a
        // width of 60 make strips of 10, with labels at 10 to 50.
        const double e = box.width() / double(scales.spacing_edges.size() + 1);
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const double centre = box.left() + double(i + 1) * e;
            footRotated(labels[i], QRectF(centre - e / 2, box.top(), e, box.height()), 3.6);
        }
    }
}

// Writes lines that read upwards from the foot of the box, side by side around its middle.
void SheetPage::footRotated(const QString& textLines, const QRectF& box, double fontSize)
{
    const QStringList lines = textLines.split(QLatin1Char('\n'));
    const double n = double(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // An empty line is not drawn but still takes its place in the spacing.
        if (lines[i].isEmpty())
            continue;
        // The text runs upwards, so it is the box's height that limits its length.
        const double s = fitting(*this, lines[i], box.height() - 2, fontSize);
        // The 0.35 shifts the baseline right, as the letters rise to its left. Two lines at size 6
        // get x offsets of -1.05 and 5.25 from the middle. The spacing uses the size asked for, so
        // lines that were shrunk stay evenly spaced.
        const double x = box.center().x() + 1.05 * fontSize * (double(i) - (n - 1) / 2) + 0.35 * fontSize;
        const double y = box.bottom() - 2;
        const double length = width(lines[i], {.fontSize = s});
        upward(lines[i], x, y, s);
        // The text starts at y and runs up, so its upper end is y - length, measured at the fitted
        // size.
        noteText(x, y - length, length, s, true);
    }
}

} // namespace drelk

/*
 * Draws the whole sheet in page points, scaled to the size the caller gives. paint builds the
 * layout from the sheet's settings and sticks and works from back to front: border and headings,
 * ticks, then the surface lines and hole columns inside a clip, and last the legend, notes, title
 * block and footer. Positions in the section go through the layout's point, which keeps grid,
 * surfaces and columns on one scale. The line and dashed helpers leave their pen set, so paint
 * sets its own again before it draws a shape.
 */
#include "app/log/sections/quick/quick_section_painter.h"

#include "app/log/reference.h"
#include "app/log/sections/dashed_line.h"
#include "app/log/sections/quick/quick_section_label.h"
#include "app/log/sections/quick/quick_section_layout.h"
#include "patterns/ground_patterns.h"
#include "patterns/painter_canvas.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <set>

namespace drelk {

namespace {

const QColor ink(0x29, 0x25, 0x24);
const QColor gridColour(0xA8, 0xA2, 0x9E);
const QColor columnBackground(0xF5, 0xF5, 0xF4);
const QColor waterBlue(0x03, 0x69, 0xA1);

constexpr double margin = 28.34645669291339;     // border inset, 10 mm
// Fixed on paper whatever the horizontal scale, so a column's width says nothing about the hole's.
constexpr double halfColumn = 5.669291338582678; // 2 mm
constexpr double titleBlockHeight = 104;
constexpr double legendPitch = 21;

// Texts are laid out this many times larger and drawn scaled down, so that fractional
// point sizes keep their size on every device.
constexpr double textScale = 16;

QPolygonF polygonOf(const std::vector<QPointF>& points) { return QPolygonF(QList<QPointF>(points.begin(), points.end())); }

} // namespace

QuickSectionPainter::QuickSectionPainter(const Reference& reference, QuickSectionSheet sheet)
    : reference_(reference)
    , sheet_(std::move(sheet))
{
}

// The set drops duplicates and sorts by code, so the legend's order does not depend on the order
// of the holes.
QStringList QuickSectionPainter::legends() const
{
    std::set<QString> codes;
    for (const SectionStick& stick : sheet_.sticks)
        for (const SectionStratum& stratum : stick.strata)
            codes.insert(stratum.graphicPattern.value_or(QStringLiteral("unknown")));
    return QStringList(codes.begin(), codes.end());
}

// The reference's name comes first. A code it does not know is shown with its underscores as
// spaces, so "silty_sand" reads "silty sand".
QString QuickSectionPainter::legendName(const QString& code) const
{
    if (const GroundPattern* known = reference_.pattern(code))
        return known->name;
    if (code == QLatin1String("unknown"))
        return QStringLiteral("Unclassified");
    return QString(code).replace(u'_', u' ');
}

// A code missing from the reference is still passed on under its own name, without colour or
// recipe. The recipe pointer looks into the reference's own entry and is used only during this
// call.
void QuickSectionPainter::pattern(QPainter& canvas, const QRectF& rect, const std::optional<QString>& code) const
{
    const GroundPattern* known = reference_.pattern(code);
    patterns::PainterCanvas target(canvas);
    const kit::Json* recipe = known && known->recipe ? &*known->recipe : nullptr;
    patterns::GroundPatterns::draw(target, rect, code.value_or(QStringLiteral("unknown")),
                                   known ? known->defaultColour : std::nullopt, recipe, true);
}

// The pen is solid because strokeDashed does the cutting, and its flat caps keep the dashes from
// growing into the gaps. The gap is half the dash: a dash of 3 leaves 1.5.
void QuickSectionPainter::dashed(QPainter& canvas, const std::vector<QPointF>& points, const QColor& colour, double dash)
{
    canvas.setPen(QPen(colour, 0.9, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    canvas.setBrush(Qt::NoBrush);
    strokeDashed(canvas, points, false, dash, dash / 2);
}

// Flat caps end the stroke exactly at its end points, so grid lines do not stick out of the plot.
void QuickSectionPainter::line(QPainter& canvas, QPointF from, QPointF to, const QColor& colour, double width)
{
    canvas.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
    canvas.drawLine(from, to);
}

// `at` is the top left corner of the text, or the middle of its top edge when centred. Text is
// wrapped to the given width and to at most `lines` lines.
void QuickSectionPainter::text(QPainter& canvas, const QString& words, QPointF at, const SheetText& options)
{
    if (words.isEmpty() || options.lines < 1)
        return;
    QFont font(QStringLiteral("Funnel Sans"));
    font.setFamilies({QStringLiteral("Funnel Sans"), QStringLiteral("Noto Sans")});
    // Pixel sizes are whole numbers, which the enlargement makes fine enough: 6.3 becomes 101,
    // drawn as 6.31, where without it the text would shrink to 6.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(options.size * textScale))));
    font.setWeight(options.bold ? QFont::DemiBold : QFont::Normal);
    const double width = std::max(0.0, options.width) * textScale;

    // Where the lines break, then the last allowed line cut with an ellipsis when text
    // is left over.
    QTextLayout layout(words, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Line breaks are measured with the font's design metrics rather than those hinted for a
    // device.
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    std::vector<QString> shown;
    layout.beginLayout();
    for (;;) {
        QTextLine next = layout.createLine();
        if (!next.isValid())
            break;
        next.setLineWidth(width);
        if (static_cast<int>(shown.size()) + 1 == options.lines) {
            // The last line starts from all the text that is left, not just what fits, so that
            // eliding can fill the width before the ellipsis. Line breaks become spaces because
            // the result is a single line.
            const QString rest = words.mid(next.textStart());
            const bool more = next.textStart() + next.textLength() < words.size();
            shown.push_back(more ? QFontMetricsF(font).elidedText(QString(rest).replace(u'\n', u' '), Qt::ElideRight, width)
                                 : rest.trimmed());
            break;
        }
        // Trimming drops the blank at which a line broke; it would otherwise count towards the
        // measured width and pull centred text aside.
        shown.push_back(words.mid(next.textStart(), next.textLength()).trimmed());
    }
    layout.endLayout();

    const QFontMetricsF metrics(font);
    double laidOut = 0;
    for (const QString& piece : shown)
        laidOut = std::max(laidOut, metrics.horizontalAdvance(piece));
    laidOut = std::min(laidOut, width);
    canvas.save();
    // Moving comes before scaling, so `at` is read in the caller's units and only the text itself
    // is reduced.
    canvas.translate(at);
    canvas.scale(1 / textScale, 1 / textScale);
    canvas.setFont(font);
    canvas.setPen(ink);
    // Centring moves the block as a whole by half its widest line; shorter lines keep the common
    // left edge.
    const double left = options.centre ? -laidOut / 2 : 0;
    // drawText takes the baseline, so the ascent is added to put the top of the first line at
    // `at`.
    double baseline = metrics.ascent();
    for (const QString& piece : shown) {
        canvas.drawText(QPointF(left, baseline), piece);
        baseline += metrics.lineSpacing();
    }
    canvas.restore();
}

// The label has one line and the value up to two below it, both kept 3 pt away from the sides of
// the cell.
void QuickSectionPainter::cell(QPainter& canvas, const QString& label, const QString& value, double x, double y,
                               double width) const
{
    text(canvas, label, {x + 3, y + 2}, {.bold = true, .size = 6.3, .width = width - 6});
    text(canvas, value, {x + 3, y + 11}, {.lines = 2, .size = 7, .width = width - 6});
}

void QuickSectionPainter::paint(QPainter& canvas, QSizeF size) const
{
    const QuickSectionSettings& settings = sheet_.settings;
    const QSizeF page = settings.page();
    const double W = page.width(), H = page.height(), bw = W - 2 * margin;
    // Surface lines count as legend entries, so that the band below the plot has room for them.
    const QuickSectionLayout layout(settings, sheet_.sticks, static_cast<int>(sheet_.surfaceLines.size()));
    const QRectF plot = layout.plot();

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::TextAntialiasing);
    // From here on one unit is a point of the page. The two factors differ if `size` has other
    // proportions than the page, and the sheet is then stretched.
    canvas.scale(size.width() / W, size.height() / H);
    canvas.fillRect(QRectF(0, 0, W, H), Qt::white);
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(ink, 0.7));
    canvas.drawRect(QRectF(QPointF(margin, margin), QPointF(W - margin, H - margin)));

    text(canvas, QStringLiteral("QUICK SECTION  ·  ") + sheet_.title, {margin + 10, margin + 8},
         {.bold = true, .size = 12, .width = bw - 20});
    text(canvas, QStringLiteral("Chainage (m)"), {plot.center().x(), plot.top() - 14}, {.centre = true});
    canvas.save();
    // With the origin moved to the middle of the axis, the quarter turn leaves the centred text
    // reading upwards along it.
    canvas.translate(plot.left() - 36, plot.center().y());
    canvas.rotate(-90);
    text(canvas, QStringLiteral("Elevation / RL (m)"), {0, 0}, {.centre = true});
    canvas.restore();

    // Ticks: the smallest nice steps of at least 18 mm across and 10 mm down on paper.
    const double chainageStep = QuickSectionLayout::nice(settings.horizontal() * 18 / 1000);
    // At a vertical scale of 1:250, 10 mm are 2.5 m, which is already a nice step.
    const double rlStep = QuickSectionLayout::nice(settings.vertical() * 10 / 1000);
    // The first tick is the first multiple of the step at or after the left edge: with a start of
    // 13 and a step of 10 it is 20.
    for (double c = std::ceil(layout.start() / chainageStep) * chainageStep; c <= layout.end(); c += chainageStep) {
        const double x = layout.point(c, 0).x();
        if (settings.grid())
            line(canvas, {x, plot.top()}, {x, plot.bottom()}, gridColour);
        text(canvas, quickSectionLabel(c), {x, plot.bottom() + 4}, {.centre = true, .size = 7});
    }
    // RL ticks climb from the bottom edge in the same way and are labelled on both sides of the
    // plot.
    for (double r = std::ceil(layout.bottom() / rlStep) * rlStep; r <= layout.top(); r += rlStep) {
        const double y = layout.point(0, r).y();
        if (settings.grid())
            line(canvas, {plot.left(), y}, {plot.right(), y}, gridColour);
        text(canvas, quickSectionLabel(r), {plot.left() - 18, y - 4}, {.centre = true, .size = 7});
        text(canvas, quickSectionLabel(r), {plot.right() + 15, y - 4}, {.centre = true, .size = 7});
    }
    canvas.setPen(QPen(ink, 0.6));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(plot);

    canvas.save();
    // Holes and surfaces may reach beyond the plot; the clip holds them inside until the matching
    // restore after the last hole.
    canvas.setClipRect(plot, Qt::IntersectClip);
    // Runs are stroked one by one, so the space between two runs of a surface stays open.
    for (const SurfaceLine& surface : sheet_.surfaceLines)
        for (const auto& run : surface.runs) {
            std::vector<QPointF> points;
            for (const QPointF& p : run)
                points.push_back(layout.point(p.x(), p.y()));
            dashed(canvas, points, surface.colour);
        }
    for (const SectionStick& stick : sheet_.sticks) {
        const QPointF collar = layout.point(stick.chainage, stick.collarRl);
        std::vector<QPointF> samples;
        for (const PathSample& sample : stick.path)
            samples.push_back(layout.point(sample.chainage, sample.rl));
        // A hole without path samples is drawn as a vertical column from collar to base.
        if (samples.empty())
            samples = {layout.point(stick.chainage, stick.collarRl), layout.point(stick.chainage, stick.baseRl)};
        std::vector<QPointF> outline;
        for (const QPointF& p : samples)
            outline.push_back(p - QPointF(halfColumn, 0));
        // The left side was added from first sample to last; the right side goes back from last to
        // first, so the points form one ring that does not cross itself at the ends.
        for (auto p = samples.rbegin(); p != samples.rend(); ++p)
            outline.push_back(*p + QPointF(halfColumn, 0));
        const QPolygonF column = polygonOf(outline);
        canvas.setPen(Qt::NoPen);
        canvas.setBrush(columnBackground);
        canvas.drawPolygon(column);
        for (const SectionStratum& stratum : stick.strata) {
            const QPointF top = layout.point(stick.xAt(stratum.topRl), stratum.topRl);
            const QPointF base = layout.point(stick.xAt(stratum.baseRl), stratum.baseRl);
            const double height = base.y() - top.y();
            // Strata without thickness, or with the base above the top, are skipped; the shear
            // below divides by this height.
            if (height <= 0)
                continue;
            canvas.save();
            canvas.translate(top);
            // A shear slides the pattern sideways in proportion to depth, so it meets the hole's
            // axis at both top and base while its layers stay level. With the base 6 pt to the
            // right over 30 pt of height the factor is 0.2, and a point 15 pt down moves 3 pt.
            canvas.setTransform(QTransform(1, 0, (base.x() - top.x()) / height, 1, 0, 0), true);
            pattern(canvas, QRectF(QPointF(-halfColumn, 0), QPointF(halfColumn, height)), stratum.graphicPattern);
            canvas.restore();
        }
        // The outline comes after the strata, whose fills would otherwise cover its inner half.
        canvas.setPen(QPen(ink, 0.6));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPolygon(column);
        text(canvas, stick.identifier, {collar.x(), collar.y() - 13}, {.bold = true, .centre = true, .size = 7, .width = 65});
        if (settings.water())
            for (double w : stick.waterRls) {
                // The mark stands 11 pt left of the axis, clear of the column's half width of 5.67
                // pt. Its tip points down at the water level, with a short bar 2 pt beneath.
                const QPointF p = layout.point(stick.xAt(w), w);
                const QPointF apex(p.x() - 11, p.y());
                canvas.setPen(Qt::NoPen);
                canvas.setBrush(waterBlue);
                canvas.drawPolygon(QPolygonF({apex, apex + QPointF(-3, -4), apex + QPointF(3, -4)}));
                line(canvas, apex + QPointF(-4, 2), apex + QPointF(4, 2), waterBlue);
            }
    }
    canvas.restore();

    // The title block fills the lower right corner of the border with 34 % of the inner width; L
    // and T are its left and top edges.
    const double tw = 0.34 * bw, L = W - margin - tw, T = H - margin - titleBlockHeight;

    text(canvas, QStringLiteral("Legend"), {margin + 5, plot.bottom() + 24}, {.bold = true});
    // The legend's three columns share 49 % of the inner width. The notes start after them and run
    // up to the title block.
    const double cw = 0.49 * bw / 3;
    // The index runs on through both loops, so surfaces follow the patterns without a gap.
    int k = 0;
    const auto entryAt = [&](int index) {
        // Whole-number division picks the row: entry 4 lands in the second column of the second
        // row.
        return QPointF(margin + 5 + (index % 3) * cw, plot.bottom() + 38 + (index / 3) * legendPitch);
    };
    for (const QString& code : legends()) {
        const QPointF at = entryAt(k++);
        pattern(canvas, QRectF(at, QSizeF(10, 10)), code == QLatin1String("unknown") ? std::nullopt : std::optional(code));
        text(canvas, legendName(code), at + QPointF(14, 0), {.lines = 2, .size = 7, .width = cw - 20});
    }
    for (const SurfaceLine& surface : sheet_.surfaceLines) {
        const QPointF at = entryAt(k++);
        // A dash of 3 suits the swatch of 10 pt: it shows 0 to 3, 4.5 to 7.5 and a cut one from 9
        // to 10.
        dashed(canvas, {at + QPointF(0, 5), at + QPointF(10, 5)}, surface.colour, 3);
        text(canvas, surface.name, at + QPointF(14, 0), {.lines = 2, .size = 7, .width = cw - 20});
    }

    const double nx = margin + 0.49 * bw + 7;
    text(canvas, QStringLiteral("Notes"), {nx, plot.bottom() + 24}, {.bold = true});
    QStringList notes;
    // Empty notes are left out, as joining them would leave doubled spaces.
    for (const QString& note : QStringList{settings.notes()} + sheet_.extraNotes)
        if (!note.isEmpty())
            notes << note;
    // Notes beyond ten lines end in an ellipsis, and the width stops 9 pt short of the title
    // block.
    text(canvas, notes.join(u' '), {nx, plot.bottom() + 38}, {.lines = 10, .size = 7, .width = L - nx - 9});

    canvas.setPen(QPen(ink, 0.7));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRectF(L, T, tw, titleBlockHeight));
    // The heading row is 17 pt high and the three rows below it 29 pt each, 104 in all. The cells
    // further down use the same offsets and must move with them.
    for (double y : {T + 17, T + 46, T + 75})
        line(canvas, {L, y}, {L + tw, y}, ink, 0.5);
    line(canvas, {L + tw / 2, T + 17}, {L + tw / 2, T + titleBlockHeight}, ink, 0.5);
    // This divider ends after the first of the three rows, where the right half holds the two
    // scales.
    line(canvas, {L + 0.75 * tw, T + 17}, {L + 0.75 * tw, T + 46}, ink, 0.5);
    text(canvas, QStringLiteral("SECTION"), {L + 4, T + 4}, {.bold = true, .size = 7, .width = 44});
    text(canvas, sheet_.title, {L + 49, T + 3}, {.bold = true, .width = tw - 53});

    const QRectF logoBox(QPointF(L + 7, T + 20), QPointF(L + tw / 2 - 7, T + 43));
    if (sheet_.logo && !sheet_.logo->isNull()) {
        // The logo is scaled up or down to the largest size that fits the box without distortion,
        // then centred in it.
        const QSizeF fitted = QSizeF(sheet_.logo->size()).scaled(logoBox.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(logoBox.center());
        canvas.save();
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(target, *sheet_.logo);
        canvas.restore();
    } else {
        // A missing or null logo is replaced by a fixed word in the same box.
        text(canvas, QStringLiteral("Kelvorand"), {logoBox.center().x(), T + 25},
             {.bold = true, .centre = true, .size = 12, .width = logoBox.width()});
    }
    cell(canvas, QStringLiteral("VERTICAL SCALE"), QStringLiteral("1:") + quickSectionLabel(settings.vertical()),
         L + tw / 2, T + 17, tw / 4);
    cell(canvas, QStringLiteral("HORIZONTAL SCALE"), QStringLiteral("1:") + quickSectionLabel(settings.horizontal()),
         L + 0.75 * tw, T + 17, tw / 4);
    cell(canvas, QStringLiteral("PROJECT"), sheet_.projectName, L, T + 46, tw / 2);
    cell(canvas, QStringLiteral("PROJECT NUMBER"), sheet_.projectNumber, L + tw / 2, T + 46, tw / 2);
    cell(canvas, QStringLiteral("LOCATION"), sheet_.location, L, T + 75, tw / 2);
    cell(canvas, QStringLiteral("CLIENT"), sheet_.client, L + tw / 2, T + 75, tw / 2);

    QString footer = QStringLiteral("Print at 100% / actual size. Columns are symbolic width. Logged observations only; "
                                    "no correlation inferred.");
    // The triangles are explained only when the settings have them drawn.
    if (settings.water())
        footer += QStringLiteral(" Blue triangles: groundwater.");
    // The footer sits just inside the lower border and ends before the title block, on up to two
    // lines.
    text(canvas, footer, {margin + 5, H - margin - 13}, {.lines = 2, .size = 5.5, .width = L - margin - 10});
    canvas.restore();
}

} // namespace drelk

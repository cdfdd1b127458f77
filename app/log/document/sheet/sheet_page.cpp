/*
 * Gives the painters of one log sheet their shared tools: reading depths from records, drawing and
 * measuring text, and noting what was drawn. Drawing calls take sheet positions and pass y through
 * `py` on the way to the PDF. Upright and turned text alike leave a box in `drawnTexts` through
 * `noteText`, and `clearOfText` tests against those boxes, so a mark that must avoid text has to
 * be tested after that text is drawn. Turned text that does not fit is still drawn, with an entry
 * added to `issues`.
 */
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/document/sheet/wrap_log_text.h"
#include "app/log/log_json.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

PdfFace faceOf(const LogTextStyle& style)
{
    return style.strong ? PdfFace::bold : style.slant ? PdfFace::italic : PdfFace::regular;
}

} // namespace

// The page keeps references to the PDF and the snapshot, so both must outlive it.
SheetPage::SheetPage(PdfGraphics& pdf, const LogSnapshot& frozen, LogSheet planned, const PdfImage* image)
    : graphics(pdf),
      snapshot(frozen),
      sheet(planned),
      geometry(planned, frozen.logTemplate, frozen.testPit()),
      logo(image)
{
}

// --- record readers ---

double SheetPage::n(const Json& value) { return logNumber(value).value_or(0); }

double SheetPage::top(const Json& record)
{
    return n(record.is_object() && record.contains("top_depth") ? record["top_depth"] : valueAt(record, "depth"));
}

double SheetPage::bottom(const Json& record)
{
    // The first key present decides, even when its value does not read: an unreadable
    // "bottom_depth" gives 0 and "end_depth" is not tried.
    for (const char* key : {"bottom_depth", "end_depth", "depth", "top_depth"})
        if (record.is_object() && record.contains(key))
            return n(record[key]);
    return 0;
}

QRectF SheetPage::interval(const QString& column, const Json& record) const
{
    // On a sheet from 10 to 20, a record from 8.5 to 12 gives the rectangle from 10 to 12. A
    // record wholly off the sheet would give a top below its bottom, so select records before
    // calling.
    return geometry.column(column, geometry.y(std::max(top(record), sheet.start)),
                           geometry.y(std::min(bottom(record), sheet.end)));
}

const Json& SheetPage::options(const QString& column) const
{
    // Static, because the function returns a reference that must stay valid after the call.
    static const Json empty = Json::object();
    for (const LogColumn& each : geometry.family().columns)
        if (each.key == column)
            return each.options.is_object() ? each.options : empty;
    return empty;
}

double SheetPage::size() const { return geometry.logTemplate().page.text_size; }

QString SheetPage::formatNumber(const Json& value) { return logNumberText(value); }

// --- drawing primitives ---

void SheetPage::text(const QString& line, double x, double y, LogTextStyle style)
{
    const double fontSize = style.fontSize.value_or(size());
    const PdfFace face = faceOf(style);
    // The PDF call wants the baseline, one font size below y: 6 pt text at y 100 stands on sheet y
    // 106.
    graphics.drawString(face, fontSize, line, x, py(y + fontSize));
    noteText(x, y, pdfTextWidth(face, line, fontSize), fontSize);
}

double SheetPage::width(const QString& line, LogTextStyle style) const
{
    return pdfTextWidth(faceOf(style), line, style.fontSize.value_or(size()));
}

void SheetPage::centred(const QString& line, double x, double y, LogTextStyle style)
{
    text(line, x - width(line, style) / 2, y, style);
}

void SheetPage::line(double x1, double y1, double x2, double y2, LogLineStyle style)
{
    graphics.setLineWidth(style.weight);
    if (style.dashed)
        graphics.setLineDash({3, 2});
    graphics.moveTo(x1, py(y1));
    graphics.lineTo(x2, py(y2));
    graphics.strokePath();
    // The dash pattern would otherwise stay set for whatever is stroked next.
    if (style.dashed)
        graphics.setLineDash({});
}

void SheetPage::rect(const QRectF& r, const QColor& colour, bool fill, double weight)
{
    graphics.setColor(colour);
    graphics.setLineWidth(weight);
    // The PDF rectangle grows upward from its lower left corner, so the bottom edge is the one
    // converted. On a page 800 high, a rectangle from 100 to 130 starts at 670 and rises 30.
    graphics.drawRect(r.left(), py(r.bottom()), r.width(), r.height());
    if (fill)
        graphics.fillPath();
    else
        graphics.strokePath();
    graphics.setColor(Qt::black);
}

void SheetPage::polygon(const std::vector<QPointF>& corners, bool fill, double weight)
{
    graphics.setLineWidth(weight);
    for (size_t i = 0; i < corners.size(); ++i) {
        if (i == 0)
            graphics.moveTo(corners[i].x(), py(corners[i].y()));
        else
            graphics.lineTo(corners[i].x(), py(corners[i].y()));
    }
    graphics.closePath();
    if (fill)
        graphics.fillPath();
    else
        graphics.strokePath();
}

QStringList SheetPage::wrap(const QString& text, double wide, std::optional<double> fontSize, bool strong) const
{
    const double s = fontSize.value_or(size());
    const PdfFace face = strong ? PdfFace::bold : PdfFace::regular;
    return wrapLogText(text, [face, s](const QString& part) { return pdfTextWidth(face, part, s); }, wide);
}

QStringList SheetPage::words(const QString& text, double wide, std::optional<double> fontSize) const
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const double s = fontSize.value_or(size());
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(blanks, Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // The test for an empty line lets a word wider than the column stand alone on its line
            // and run over, instead of leaving an empty line before it.
            if (!line.isEmpty() && pdfTextWidth(PdfFace::regular, candidate, s) > wide) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        // Added even when empty, so a blank paragraph keeps its line and the result has at least
        // one entry.
        lines << line;
    }
    return lines;
}

double SheetPage::fitted(const QString& text, double wide, double fontSize, bool slant) const
{
    const double w = pdfTextWidth(slant ? PdfFace::italic : PdfFace::regular, text, fontSize);
    // Zero width must leave here, before the division below. Otherwise the size scales in
    // proportion: text 120 wide at 6 pt needs 4 pt to fit 80.
    if (w <= wide || w == 0)
        return fontSize;
    return fontSize * wide / w;
}

void SheetPage::rotated(const QString& text, const QRectF& r)
{
    const QStringList lines = wrap(text, r.height() - 4, 4);
    if (lines.size() * 4.2 > r.width())
        issues << QStringLiteral("Rotated text does not fit: ") + text;
    const double centre = r.top() + r.height() / 2;
    const double n = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double c = pdfTextWidth(PdfFace::regular, lines[i], 4);
        // Lines stand side by side at a pitch of 4.2 about the middle of the rectangle: two lines
        // are offset by -2.1 and +2.1. x is the baseline of turned text, so a third of the size is
        // added to bring the letters, which lie to its left, near the centre.
        const double x = r.left() + r.width() / 2 + (double(i) - (n - 1) / 2) * 4.2 + 4.0 / 3;
        // Text reading upward starts at its lower end, while the noted box is measured from its
        // upper end, hence the opposite signs of c / 2.
        upward(lines[i], x, centre + c / 2, 4);
        noteText(x, centre - c / 2, c, 4, true);
    }
}

void SheetPage::centredRotated(const QString& text, const QRectF& r, std::optional<double> fontSize, double inset)
{
    if (text.isEmpty())
        return;
    double s = fontSize.value_or(size());
    const double room = r.height() - 2 * inset;
    const double full = pdfTextWidth(PdfFace::regular, text, s);
    // With 6 pt text and room for 40, a length of 50 gives 4.8 pt; a length of 100 would need 2.4
    // pt and stops at 3 pt.
    if (full > room + 0.1)
        s = std::max(s / 2, s * room / full);
    const double w = pdfTextWidth(PdfFace::regular, text, s);
    if (w > r.height())
        issues << QStringLiteral("Rotated text does not fit: ") + text;
    const double low = std::max(geometry.bodyTop() + 0.8, r.top() + inset);
    // `std::clamp` requires low <= high, which text longer than the page body would break. In that
    // case the upper end stays at low and the text runs over downward.
    const double high = std::max(low, geometry.bodyBottom() - 0.8 - w);
    const double y0 = std::clamp(r.center().y() - w / 2, low, high);
    const double x = r.center().x() + s / 3;
    upward(text, x, y0 + w, s);
    noteText(x, y0, w, s, true);
}

QString SheetPage::say(const QString& wording, double depth, const QString& reason) const
{
    const LogWording& words = geometry.logTemplate().wording;
    // "{reason|stop}" ends its reason with exactly one added full stop when it lacks one; an empty
    // reason stays empty, so no stray stop is printed.
    const bool stop = !reason.isEmpty() && !reason.endsWith(QLatin1Char('.'));
    return QString(wording)
        .replace(QStringLiteral("{kind}"), snapshot.testPit() ? words.pit_kind : words.borehole_kind)
        .replace(QStringLiteral("{hole}"), snapshot.identifier())
        .replace(QStringLiteral("{depth}"), QString::number(depth, 'f', 2))
        .replace(QStringLiteral("{reason|stop}"), stop ? reason + QLatin1Char('.') : reason)
        .replace(QStringLiteral("{reason}"), reason);
}

void SheetPage::hit(const QRectF& r, const QString& table, const Json& record, std::optional<double> depth)
{
    if (!hasValue(record, "uuid"))
        return;
    hits.push_back({.rect = r, .table = table, .id = valueText(valueAt(record, "uuid")), .depth = depth});
}

bool SheetPage::clearOfText(const QRectF& q) const
{
    for (const LogDrawnText& drawn : drawnTexts) {
        // Each box is shrunk by 0.25 on every side, so marks that merely touch a text or graze its
        // edge still count as clear.
        const QRectF t = drawn.rect.adjusted(0.25, 0.25, -0.25, -0.25);
        if (t.right() > q.left() && q.right() > t.left() && t.bottom() > q.top() && q.bottom() > t.top())
            return false;
    }
    return true;
}

double SheetPage::py(double y) const { return geometry.height() - y; }

void SheetPage::noteText(double x, double y, double wide, double fontSize, bool turned)
{
    // For 10 pt upright text at y 100 the box runs from 102.8 to 110. For turned text x is the
    // baseline, so the box lies to its left and extends down from y. `box` then maps it out of the
    // header's scaled space, making it comparable with boxes from the rest of the sheet.
    const QRectF r = turned ? QRectF(QPointF(x - 0.72 * fontSize, y), QPointF(x, y + wide))
                            : QRectF(QPointF(x, y + 0.28 * fontSize), QPointF(x + wide, y + fontSize));
    drawnTexts.push_back({.rect = box(r), .rotated = turned, .size = fontSize});
}

QPointF SheetPage::at(QPointF point) const
{
    if (!headerTransform)
        return point;
    // Scale first, then shift: with dx 10, dy 20 and scale 0.5, the point (100, 40) lands on (60,
    // 40).
    return {headerTransform->dx + point.x() * headerTransform->scale,
            headerTransform->dy + point.y() * headerTransform->scale};
}

QRectF SheetPage::box(const QRectF& r) const { return QRectF(at(r.topLeft()), at(r.bottomRight())); }

void SheetPage::upward(const QString& line, double x, double y, double fontSize)
{
    graphics.saveContext();
    QTransform turn;
    // The origin moves to the start of the text before the turn, so the line pivots about that
    // point and is drawn at (0, 0). The saved context keeps the turn from affecting later drawing.
    turn.translate(x, py(y));
    turn.rotate(90);
    graphics.transform(turn);
    graphics.drawString(PdfFace::regular, fontSize, line, 0, 0);
    graphics.restoreContext();
}

} // namespace drelk

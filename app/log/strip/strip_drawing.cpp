/*
 * Measures and paints the strip's texts and boundary lines through one borrowed QPainter. The text
 * methods get a font with its metrics from face(), which keeps those already made. text() has
 * lines() wrap and cut its rows, while upward() shortens its string and leaves the painting to
 * rotated(). The painter's state is saved and restored around texts, but boundary() leaves its pen
 * set.
 */
#include "app/log/strip/strip_drawing.h"

#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace drelk {

namespace {

constexpr double lineHeight = 1.2;
const QString ellipsis = QStringLiteral("\u2026");

} // namespace

// A point is 1/72 inch, so at 96 dots per inch a pixel is 0.75 points and size 12 becomes a
// 9-point font. The font is copied here, so later font changes on the painter do not affect the
// faces.
StripDrawing::StripDrawing(QPainter& painter)
    : painter_(painter),
      base_(painter.font()),
      pointsPerPixel_(72.0 / (painter.device() ? painter.device()->logicalDpiY() : 96))
{
}

const StripDrawing::Face& StripDrawing::face(double size, bool bold)
{
    for (const Face& f : faces_)
        if (f.size == size && f.bold == bold)
            return f;
    QFont font = base_;
    font.setPointSizeF(size * pointsPerPixel_);
    font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    // Adding a face can move the others in memory, so a reference from an earlier call must not be
    // used after a call that may add one.
    faces_.push_back({size, bold, font, QFontMetricsF(font, painter_.device())});
    return faces_.back();
}

QStringList StripDrawing::lines(const QString& text, const Face& face, double width, int maxLines) const
{
    // Each kept line with the rest of its paragraph from where it starts, so that the
    // last one can be cut with the ellipsis when text is left over.
    QStringList out;
    QStringList tails;
    bool more = false;
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (const QString& para : paragraphs) {
        // The rows are full but another paragraph follows, so the last row needs the ellipsis.
        if (out.size() == maxLines) {
            more = true;
            break;
        }
        // The short way for a paragraph that fits, which also keeps an empty paragraph as an empty
        // row.
        if (face.metrics.horizontalAdvance(para) <= width) {
            out << para;
            tails << para;
            continue;
        }
        QTextLayout layout(para, face.font, painter_.device());
        QTextOption option;
        // Words are never broken: one too long for the line is cut with the ellipsis.
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // A valid line beyond the limit means that text is left over. It is tested before the
            // line is stored, so the result never exceeds the limit.
            if (out.size() == maxLines) {
                more = true;
                break;
            }
            QString piece = para.mid(line.textStart(), line.textLength());
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            if (line.naturalTextWidth() > width)
                piece = face.metrics.elidedText(piece, Qt::ElideRight, width);
            out << piece;
            tails << para.mid(line.textStart());
        }
        layout.endLayout();
        if (more)
            break;
    }
    // Cutting starts from the whole rest of the paragraph, so the row is filled up to the
    // ellipsis. The ellipsis is appended because that rest may fit by itself when only a later
    // paragraph is left over: "Clay\nSand" in one row becomes "Clay…".
    if (more && !out.isEmpty())
        out.back() = face.metrics.elidedText(tails.back().trimmed() + ellipsis, Qt::ElideRight, width);
    return out;
}

void StripDrawing::text(const QString& text, const QRectF& box, const QColor& colour, double size, TextStyle style)
{
    if (text.isEmpty() || box.width() < 4 || box.height() < 4)
        return;
    const Face& f = face(size, style.bold);
    const QStringList rows = lines(text, f, box.width(), std::max(1, style.maxLines));
    const double lh = size * lineHeight;
    // Centres ascent plus descent in the row: size 10 gives a row of 12, and with ascent 8 and
    // descent 2 the baseline lies 9 below the top.
    const double baseline = (lh - f.metrics.ascent() - f.metrics.descent()) / 2 + f.metrics.ascent();
    // Clipping is set only when the rows are taller than the box, and it narrows a clip the
    // painter already has instead of replacing it.
    const bool clip = rows.size() * lh > box.height();
    painter_.save();
    if (clip)
        painter_.setClipRect(box, Qt::IntersectClip);
    painter_.setFont(f.font);
    painter_.setPen(colour);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const double top = box.top() + i * lh;
        if (top >= box.bottom())
            break;
        const double advance = f.metrics.horizontalAdvance(rows[i]);
        double x = box.left();
        if (style.align & Qt::AlignHCenter)
            x += (box.width() - advance) / 2;
        else if (style.align & Qt::AlignRight)
            x = box.right() - advance;
        painter_.drawText(QPointF(x, top + baseline), rows[i]);
    }
    painter_.restore();
}

std::optional<double> StripDrawing::fittingSize(const QString& text, double width, double size, double smallest, bool bold)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Wrapping never breaks a word, so the widest word decides, not the whole text. From 10 down
    // to 8 the sizes tried are 10, 9.5, 9, 8.5 and 8. A text without words fits at the first size
    // tried.
    for (; size >= smallest; size -= 0.5) {
        const Face& f = face(size, bold);
        if (std::all_of(words.begin(), words.end(), [&](const QString& word) { return f.metrics.horizontalAdvance(word) <= width; }))
            return size;
    }
    return std::nullopt;
}

bool StripDrawing::fitsUpright(const QString& text, double across, double length, double size)
{
    const Face& f = face(size, false);
    return f.metrics.capHeight() <= across && f.metrics.horizontalAdvance(text) <= length;
}

void StripDrawing::rotated(const QString& text, QPointF centre, const QColor& colour, double size)
{
    if (text.isEmpty())
        return;
    const Face& f = face(size, false);
    painter_.save();
    // Moving the origin must come before turning, or the centre itself would be turned. Afterwards
    // x runs up the page and y to the right, so half the advance centres the text along its length
    // and the ascent and descent centre it across.
    painter_.translate(centre);
    painter_.rotate(-90);
    painter_.setFont(f.font);
    painter_.setPen(colour);
    painter_.drawText(QPointF(-f.metrics.horizontalAdvance(text) / 2, (f.metrics.ascent() - f.metrics.descent()) / 2),
                      text);
    painter_.restore();
}

void StripDrawing::upward(const QString& text, QPointF top, double length, const QColor& colour, double size)
{
    const Face& f = face(size, false);
    const QString shown = f.metrics.horizontalAdvance(text) <= length ? text : f.metrics.elidedText(text, Qt::ElideRight, length);
    if (shown.isEmpty() || shown == ellipsis)
        return;
    const double advance = f.metrics.horizontalAdvance(shown);
    // rotated() wants the middle, so the point moves down by half the advance: a top at 100 and an
    // advance of 40 give a centre at 120 and a text from 140 up to 100.
    rotated(shown, QPointF(top.x(), top.y() + advance / 2), colour, size);
}

void StripDrawing::boundary(const QString& type, QPointF start, QPointF end, const QPen& pen)
{
    const double y = start.y();
    // Dashes and gaps have equal length, and the last dash is cut at the end: from 0 to 16 with
    // length 6 the dashes are 0 to 6 and 12 to 16.
    const auto dashes = [&](double length) {
        painter_.setPen(pen);
        for (double x = start.x(); x < end.x(); x += 2 * length)
            painter_.drawLine(QPointF(x, y), QPointF(std::min(x + length, end.x()), y));
    };
    if (type == QStringLiteral("none"))
        return;
    if (type == QStringLiteral("dashed")) {
        dashes(6);
    } else if (type == QStringLiteral("gradational")) {
        dashes(2);
    } else if (type == QStringLiteral("termination")) {
        QPen thick = pen;
        thick.setWidthF(2);
        painter_.setPen(thick);
        painter_.drawLine(QPointF(start.x(), y), QPointF(end.x(), y));
        // Puts the given pen back, so that the painter is left with the same pen as after the
        // other line types.
        painter_.setPen(pen);
    } else {
        painter_.setPen(pen);
        painter_.drawLine(QPointF(start.x(), y), QPointF(end.x(), y));
    }
}

} // namespace drelk

/*
 * Breaks a text into lines for a given width, cuts the last one with an ellipsis, and paints them.
 * linesFor does all the breaking, and heightForWidth, shownLines and paintEvent all ask it, so the
 * height requested for a width matches the lines drawn at it. The setters store their value and
 * then ask for a new layout, a repaint or both.
 */
#include "app/desktop/grid/elided_label.h"

#include "core/src/ui/design_colours.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace drelk {

ElidedLabel::ElidedLabel(QString text, int maxLines, QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , maxLines_(std::max(1, maxLines))
{
    // The ignored width lets a layout squeeze the label below its text, which is when the ellipsis
    // appears. Height follows width only when the text may wrap.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    policy.setHeightForWidth(maxLines_ > 1);
    setSizePolicy(policy);
    setAccessibleName(text_);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void ElidedLabel::setColour(std::optional<QColor> colour)
{
    // A colour does not alter the size, so a repaint is enough.
    colour_ = colour;
    update();
}

QStringList ElidedLabel::linesFor(int width) const
{
    QStringList lines;
    const QFontMetrics metrics(font());
    // A single line needs no wrapping, and without a width there is nothing to wrap to.
    if (maxLines_ == 1 || width <= 0) {
        lines.push_back(metrics.elidedText(text_, Qt::ElideRight, std::max(width, 0)));
        return lines;
    }
    QTextLayout layout(text_, font());
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just its wrapped part, so that
        // elidedText sees the overflow. With two lines allowed, the second holds everything after
        // the first break.
        if (lines.size() == maxLines_ - 1) {
            lines.push_back(metrics.elidedText(text_.mid(line.textStart()).simplified(), Qt::ElideRight, width));
            break;
        }
        lines.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.push_back(QString());
    return lines;
}

QStringList ElidedLabel::shownLines() const
{
    return linesFor(width());
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int lines = maxLines_ == 1 || width() <= 0 ? 1 : int(linesFor(width()).size());
    // The text's fractional advance rounded up: the rounded whole-pixel advance can be a
    // fraction short, and eliding then cuts the last letters at the asked width.
    const int wide = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text_)));
    return QSize(wide, metrics.height() * lines);
}

int ElidedLabel::heightForWidth(int width) const
{
    return QFontMetrics(font()).height() * int(linesFor(width).size());
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).height());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour_.value_or(kit::themeInk(this)));
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString& line : linesFor(width())) {
        painter.drawText(QRect(0, y, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += metrics.height();
    }
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace drelk

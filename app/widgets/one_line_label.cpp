/*
 * Paints the label's text itself, elided to the current width, in place of QLabel's own drawing.
 */
#include "app/widgets/one_line_label.h"

#include <QPainter>

namespace drelk {

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    // Ignoring the width hint lets a layout make the label narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void OneLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
        fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
}

} // namespace drelk

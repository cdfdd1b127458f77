/*
 * Paints one message in the muted theme colour, centred and word-wrapped within the margins given
 * at construction.
 */
#include "app/desktop/bottom_panel/centred_message.h"

#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QPainter>

namespace drelk {

CentredMessage::CentredMessage(QString message, int margin, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), margin_(margin)
{
    // Both margins and 20 for a line of text: 52 with the default margin of 16.
    setMinimumHeight(2 * margin_ + 20);
}

void CentredMessage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(kit::themeFont(this, 13));
    painter.setPen(kit::themeMuted(this));
    painter.drawText(rect().adjusted(margin_, margin_, -margin_, -margin_), Qt::AlignCenter | Qt::TextWordWrap,
                     message_);
}

} // namespace drelk

/*
 * Lets QComboBox draw itself with a borderless drop-down area, then paints a muted chevron over
 * its right end.
 */
#include "app/desktop/preview/choice_box.h"

#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"

#include <QPainter>

namespace drelk {

ChoiceBox::ChoiceBox(QWidget* parent)
    : QComboBox(parent)
{
    setStyleSheet(QStringLiteral("QComboBox::drop-down { subcontrol-origin: padding; "
                                 "subcontrol-position: center right; width: 20px; border: none; }"));
}

void ChoiceBox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    // In a box of 200 by 32 the chevron starts at x 174 and y 8, which leaves 10 pixels to its
    // right.
    const QRect arrow(width() - 26, (height() - 16) / 2, 16, 16);
    painter.drawPixmap(arrow, kit::oneToneIcon(kit::icons::chevronDown(), 16, kit::themeMuted(this), devicePixelRatioF()));
}

} // namespace drelk

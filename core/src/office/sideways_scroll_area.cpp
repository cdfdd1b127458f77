/*
 * Turns wheel movement into horizontal movement of a scroll area whose bars are hidden.
 */
#include "core/src/office/sideways_scroll_area.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace kit {

SidewaysScrollArea::SidewaysScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void SidewaysScrollArea::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->angleDelta();
    // A sideways delta wins over a vertical one. A y of -120 adds 60 to the value, which the bar
    // keeps in range.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (delta.x() ? delta.x() : delta.y()) / 2);
    event->accept();
}

} // namespace kit

/*
 * Scrolls up to a row's top, then down to its bottom where needed, so a row taller than the view
 * shows its end.
 */
#include "app/desktop/grid/reveal_row.h"

#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

namespace drelk {

void revealRow(QScrollArea& area, int top, int height)
{
    QScrollBar* bar = area.verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    const int visible = area.viewport()->height();
    if (top + height > bar->value() + visible)
        bar->setValue(std::min(bar->maximum(), top + height - visible));
}

} // namespace drelk

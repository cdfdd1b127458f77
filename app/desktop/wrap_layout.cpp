/*
 * Lays items out in rows with a single routine, arrange, that heightForWidth runs without placing
 * to get the height and setGeometry runs with placing, so the measured height and the placed rows
 * follow the same rules.
 */
#include "app/desktop/wrap_layout.h"

#include <QWidget>
#include <algorithm>

namespace drelk {

WrapLayout::WrapLayout(QWidget* parent, int gap) : QLayout(parent), gap_(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout()
{
    for (QLayoutItem* item : items_)
        delete item;
}

void WrapLayout::addItem(QLayoutItem* item)
{
    items_.push_back(item);
}

QLayoutItem* WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? items_[size_t(index)] : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    // The item leaves the list undeleted and from here on belongs to the caller; the destructor
    // deletes only what is still listed.
    QLayoutItem* item = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

QSize WrapLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrapLayout::arrange(const QRect& rect, bool place) const
{
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) // a hidden widget takes no place and no gap
            continue;
        QSize hint = item->sizeHint();
        if (item->hasHeightForWidth())
            hint.setHeight(std::max(hint.height(), item->heightForWidth(hint.width())));
        // QRect::right() is x + width - 1, hence the + 1: in a width of 100, items of 45 with a
        // gap of 10 end at exactly 100 and share a row. The first test keeps an item wider than
        // the whole row from wrapping when it is already at the row's start.
        if (x > rect.x() && x + hint.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + gap_;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight - rect.y();
}

} // namespace drelk

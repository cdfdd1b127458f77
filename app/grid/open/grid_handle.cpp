/*
 * Tracks the first values of one grid's main feeds and tears the grid down once: `arrived` strikes
 * feed numbers off a waiting list, and striking the last emits the signal `ready` awaits.
 */
#include "app/grid/open/grid_handle.h"

#include <QCoroSignal>
#include <algorithm>
#include <numeric>

namespace drelk {

GridHandle::GridHandle(std::unique_ptr<GridController> controller, std::unique_ptr<ColumnPrefs> prefs, int feeds)
    : controller_(std::move(controller)), prefs_(std::move(prefs)), waiting_(size_t(feeds))
{
    std::iota(waiting_.begin(), waiting_.end(), 0);
}

GridHandle::~GridHandle() { dispose(); }

QCoro::Task<> GridHandle::ready()
{
    if (isReady())
        co_return;
    auto signal = qCoro(this, &GridHandle::readied);
    co_await signal;
}

void GridHandle::arrived(int feed)
{
    const auto found = std::find(waiting_.begin(), waiting_.end(), feed);
    if (found == waiting_.end())
        return;
    waiting_.erase(found);
    if (waiting_.empty())
        emit readied();
}

void GridHandle::dispose()
{
    if (disposed_)
        return;
    // Set before the cancellers run, so a nested call returns at once.
    disposed_ = true;
    for (const auto& cancel : cancellers)
        cancel();
    cancellers.clear();
    controller_->onHeld = {};
    prefs_->dispose();
}

} // namespace drelk

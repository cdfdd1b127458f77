#pragma once
// Pull to refresh for a scrolling list of the hole editor: the list's pull gesture, with a
// spinner at the top while the refresh runs.

#include "core/src/ui/pull_gesture.h"

class QAbstractScrollArea;
class QWidget;

namespace drelk {

class PullToRefresh : public QObject {
public:
    using Refresh = kit::PullGesture::Refresh;
    static constexpr int distance = kit::PullGesture::distance;

    // Lives as long as the area.
    PullToRefresh(QAbstractScrollArea& area, Refresh refresh);

    bool refreshing() const { return gesture_->refreshing(); }
    QWidget* spinner() const { return spinner_; }

private:
    QWidget* spinner_;
    kit::PullGesture* gesture_;
};

} // namespace drelk

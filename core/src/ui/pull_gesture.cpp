#include "core/src/ui/pull_gesture.h"

#include "core/src/ui/detached_task.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QScrollEvent>
#include <QScroller>

namespace kit {

void PullGesture::bounce(QAbstractScrollArea& area)
{
    QWidget* viewport = area.viewport();
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    // Presses reach the rows and buttons at once; a drag still scrolls.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    scroller->setScrollerProperties(properties);
}

PullGesture::PullGesture(QAbstractScrollArea& area, Refresh refresh, std::function<void(bool)> onRunning)
    : QObject(&area), area_(area), viewport_(area.viewport()), refresh_(std::move(refresh)),
      onRunning_(std::move(onRunning))
{
    bounce(area);
    viewport_->installEventFilter(this);
}

bool PullGesture::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport_ && event->type() == QEvent::Scroll) {
        const auto* scroll = static_cast<QScrollEvent*>(event);
        if (scroll->scrollState() != QScrollEvent::ScrollUpdated)
            armed_ = true; // a gesture starts or ends
        // Pulled down past the top: the overshoot above the content is negative.
        else if (armed_ && !refreshing_ && -scroll->overshootDistance().y() >= distance) {
            armed_ = false;
            runDetached(run(), "Refreshing a list");
        }
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> PullGesture::run()
{
    QPointer<PullGesture> self(this);
    refreshing_ = true;
    onRunning_(true);
    std::exception_ptr failure;
    try {
        auto step = refresh_();
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        refreshing_ = false;
        onRunning_(false);
        // Content that changed under the pull may leave it pulled: it goes back within its
        // ends, unless the finger still holds it.
        QScroller* scroller = QScroller::scroller(viewport_);
        if (scroller->state() != QScroller::Pressed && scroller->state() != QScroller::Dragging)
            scroller->scrollTo(QPointF(area_.horizontalScrollBar()->value(), area_.verticalScrollBar()->value()));
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace kit

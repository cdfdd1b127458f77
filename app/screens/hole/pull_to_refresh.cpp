#include "app/screens/hole/pull_to_refresh.h"

#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/detached_task.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollEvent>
#include <QScroller>

namespace drelk {

PullToRefresh::PullToRefresh(QAbstractScrollArea& area, Refresh refresh)
    : QObject(&area), area_(area), viewport_(area.viewport()), refresh_(std::move(refresh)),
      spinner_(new kit::ActivitySpinner(22, &area))
{
    spinner_->hide();
    QWidget* viewport = viewport_;
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScroller* scroller = QScroller::scroller(viewport);
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOn));
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    // Presses reach the rows at once; a drag still scrolls.
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    scroller->setScrollerProperties(properties);
    viewport->installEventFilter(this);
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event)
{
    // Pulled down past the top: the overshoot above the content is negative.
    if (watched == viewport_ && event->type() == QEvent::Scroll && !refreshing_ &&
        -static_cast<QScrollEvent*>(event)->overshootDistance().y() >= distance)
        kit::runDetached(run(), "Refreshing a hole");
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> PullToRefresh::run()
{
    QPointer<PullToRefresh> self(this);
    refreshing_ = true;
    spinner_->setGeometry((area_.width() - spinner_->width()) / 2, 12, spinner_->width(), spinner_->height());
    spinner_->show();
    spinner_->raise();
    std::exception_ptr failure;
    try {
        auto step = refresh_();
        co_await std::move(step);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        refreshing_ = false;
        spinner_->hide();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace drelk

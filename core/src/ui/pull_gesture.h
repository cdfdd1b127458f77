#pragma once
// Pull to refresh on a scroll area. The area bounces at both ends whatever the height of
// its content, so a short list is pulled as a long one. Dragging the content down past its
// top by `distance` runs the refresh once a gesture: holding the pull, or the sync that
// follows it ending quickly, runs nothing more until the next drag, and nothing runs while
// a refresh does. When the refresh ends the content springs back within its ends.

#include <QCoroTask>
#include <QObject>
#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace kit {

class PullGesture : public QObject {
public:
    using Refresh = std::function<QCoro::Task<>()>;
    static constexpr int distance = 72;

    // Makes the area bounce at both ends and scroll whatever its content's height.
    static void bounce(QAbstractScrollArea& area);

    // Lives as long as the area; `onRunning` hears a refresh start (true) and end (false).
    PullGesture(QAbstractScrollArea& area, Refresh refresh, std::function<void(bool)> onRunning);

    bool refreshing() const { return refreshing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> run();

    QAbstractScrollArea& area_;
    // Compared by address: the filter also sees the viewport's events while the area goes.
    QWidget* viewport_;
    Refresh refresh_;
    std::function<void(bool)> onRunning_;
    bool refreshing_ = false;
    // Whether the gesture under way may still run the refresh.
    bool armed_ = true;
};

} // namespace kit

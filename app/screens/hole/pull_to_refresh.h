#pragma once
// Pull to refresh for a scrolling list of the hole editor: dragging the list down past
// its top by `distance` runs the refresh once, with a spinner at the top until it ends.

#include <QCoroTask>
#include <QObject>
#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace drelk {

class PullToRefresh : public QObject {
public:
    using Refresh = std::function<QCoro::Task<>()>;
    static constexpr int distance = 72;

    // Lives as long as the area; the area then bounces at both ends, whatever its height.
    PullToRefresh(QAbstractScrollArea& area, Refresh refresh);

    bool refreshing() const { return refreshing_; }
    QWidget* spinner() const { return spinner_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> run();

    QAbstractScrollArea& area_;
    // Compared by address: the filter also sees the viewport's events while the area goes.
    QWidget* viewport_;
    Refresh refresh_;
    QWidget* spinner_;
    bool refreshing_ = false;
};

} // namespace drelk

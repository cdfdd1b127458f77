#pragma once
// An iOS-style page: a navigation bar with the title small in its middle, the title large
// under it scrolling away with the content, optional pull-to-refresh, the sync status
// pill, the page's sections and an empty band at the bottom. The content bounces at its
// ends and can always be scrolled.

#include "core/src/ui/pull_gesture.h"
#include "core/src/ui/shared_views.h"

#include <QCoroTask>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;

namespace kit {

class FrostedBar;

class LargeTitlePage : public ThemedView {
public:
    using Refresh = std::function<QCoro::Task<>()>;

    // The page takes the sections and the pill as its children.
    LargeTitlePage(const QString& title, std::vector<QWidget*> slivers, Refresh onRefresh, QWidget* pill,
        QWidget* parent = nullptr);

    // Shows the back button, which calls `onBack`; none hides it.
    void setOnBack(std::function<void()> onBack);

    bool canRefresh() const { return bool(onRefresh_); }
    bool refreshing() const;
    // The distance the content must be pulled down past its top to refresh.
    static constexpr int pullDistance = PullGesture::distance;

    QScrollArea* scrollArea() const { return scroll_; }
    FrostedBar* bar() const { return bar_; }
    QLabel* barTitle() const { return barTitle_; }
    QLabel* largeTitle() const { return largeTitle_; }
    // The spinner shown while a refresh runs.
    QWidget* refreshIndicator() const { return indicator_; }
    QToolButton* backButton() const { return back_; }
    // Whether the bar shows its background (content has scrolled under it).
    bool barFilled() const { return barFilled_; }

protected:
    void restyle() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrolled();

    Refresh onRefresh_;
    std::function<void()> onBack_;
    QScrollArea* scroll_;
    FrostedBar* bar_;
    QToolButton* back_;
    QLabel* barTitle_;
    QLabel* largeTitle_;
    QWidget* indicator_;
    PullGesture* pull_ = nullptr;
    bool barFilled_ = false;
};

} // namespace kit

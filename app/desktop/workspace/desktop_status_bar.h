#pragma once
// The foot of the desktop window: where synchronisation stands (a click starts a run or
// opens the review of refused changes), what the Hole, Project and Output commands act
// on, the updater's indicator when one runs, and the claim state of the hole in focus.

#include "app/data/rows_on_device.h"
#include "app/desktop/workspace/sync_status.h"
#include "core/src/clock.h"
#include "core/src/db/subscription.h"
#include "core/src/ui/shared_views.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace drelk {

class AppServices;
class DocumentsController;
class ElidedLabel;

struct DesktopStatusBarFields {
    AppServices& services;
    DocumentsController& documents;
    std::function<void()> onReview;
    // The updater's indicator, which the bar takes; null without an updater.
    QWidget* updateIndicator = nullptr;
    // The label of the output scope; empty when nothing is in scope.
    std::function<QString()> scopeLabel;
    kit::Clock& clock = kit::Clock::system();
};

class DesktopStatusBar : public kit::ThemedView {
    Q_OBJECT
public:
    static inline const QString scopeTooltip = QStringLiteral(
        "What the Hole, Project and Output commands act on. Pick a project, investigation or hole in the tree to change "
        "it.");

    explicit DesktopStatusBar(DesktopStatusBarFields fields, QWidget* parent = nullptr);
    ~DesktopStatusBar() override;

    QString syncText() const;
    // The dot's colour; none while the spinner shows.
    std::optional<SyncDot> dot() const { return dot_; }
    QWidget* syncState() const { return syncState_; }
    // "Working on: " + the scope label; empty when nothing is in scope.
    QString scopeText() const;
    QString claimText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void restyle() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateSync();
    void updateScope();
    void followHole();
    void updateClaim();
    void clicked();

    DesktopStatusBarFields fields_;
    long long pending_ = 0;
    long long unresolved_ = 0;
    std::optional<SyncDot> dot_;
    QWidget* syncState_;
    QWidget* dotView_;
    QWidget* ring_;
    QLabel* syncLabel_;
    ElidedLabel* scope_;
    QLabel* claim_;
    // Shows the sync text again when its age of the last run reads differently.
    std::unique_ptr<kit::TimerHandle> ageTimer_;
    kit::Subscription pendingStream_;
    kit::Subscription unresolvedStream_;
    // The hole in focus and, once its watch answered, its row.
    std::optional<QString> holeUuid_;
    kit::Subscription holeStream_;
    std::optional<LocationOnDevice> hole_;
};

} // namespace drelk

#pragma once
// The sync status pill: a small one-line button telling where the local changes stand.
// It is shown from a `SyncPillState` (the engine's state and the queue's two counts);
// a tap asks for a sync or, with refused changes, for the review.

#include "core/src/db/subscription.h"

#include <QDateTime>
#include <QPushButton>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kit {

class Clock;
class SyncEngine;
class TimerHandle;

struct SyncPillState {
    bool syncing = false;
    bool offline = false;
    bool untrusted = false; // the server's certificate is not trusted here; lastError says why
    std::optional<QString> lastError = std::nullopt;
    std::optional<QDateTime> lastSyncedAt = std::nullopt;
    long long pending = 0;
    long long unresolved = 0;
};

enum class PillMark { activity, warning, wifiOff, check, cloudUp };
enum class PillTap { none, review, sync };

struct PillStatus {
    QString text;
    PillMark mark;
    bool warning;
    PillTap tap;
};

// "just now", "N min ago", "N h ago" or "N d ago".
QString syncAge(const QDateTime& then, const QDateTime& now);
// How long until the age of `then` reads differently: the next whole minute within the
// first hour, the next whole hour within the first day, then the next whole day.
std::chrono::milliseconds untilSyncAgeChanges(const QDateTime& then, const QDateTime& now);
PillStatus pillStatus(const SyncPillState& state, const QDateTime& now);
// The platform's system orange of the warning emphasis, in its high-contrast variant when
// the platform asks for one.
QColor systemOrange(bool dark, bool highContrast);

class SyncStatusPill : public QPushButton {
    Q_OBJECT
public:
    explicit SyncStatusPill(QWidget* parent = nullptr);
    ~SyncStatusPill() override;
    void display(const SyncPillState& state, const QDateTime& now = QDateTime::currentDateTimeUtc());
    const PillStatus& status() const { return status_; }
    // Shows the state and keeps its age of the last run current as `clock` moves on.
    void display(const SyncPillState& state, Clock& clock);
    // Shows the engine's state and its queue's counts from now on; a tap without refused
    // changes starts the engine's sync.
    void follow(SyncEngine& engine);

signals:
    void syncRequested();
    void reviewRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    void refresh();

    PillStatus status_;
    int spin_ = 0;
    SyncEngine* engine_ = nullptr;
    Clock* clock_ = nullptr;
    // Shows the age again when its text changes ("just now" becomes "1 min ago").
    std::unique_ptr<TimerHandle> ageTimer_;
    SyncPillState state_;
    std::vector<Subscription> subscriptions_;
};

} // namespace kit

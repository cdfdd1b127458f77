#pragma once
// Claims on holes: while this device edits a hole that the server knows, it holds the
// hole's claim on the server so that other devices see it being edited.
//
// The first edit of a hole (while `idleRelease` is set) takes the claim, unless another
// device's live hold is known here (the server would refuse it; a pull that shows the
// hold ended removes what is known, and the next edit asks); each edit
// restarts the hole's idle timer; the timer running out, `release` or
// `releaseAllEditing` ends the editing and marks the hole for release, with a sync run
// asked for 500 ms later. The claim goes back to the server (DELETE on the hole's claim)
// after the first engine notification, outside a sync run and online, that finds none of
// the hole's changes or its records' changes pending. A 409 refusal of the claim stores
// a placeholder claim of "another-device" under the holder's name, so the hole shows as
// held elsewhere at once (`LocationOnDevice::heldElsewhere` of the hole's watches), and
// ends this device's editing of the hole (`editing` false, `changed` told).
//
// While another device holds a hole (a live claim of another device, the placeholder
// included), this device's pending changes of the hole and its records are held back:
// the refusal marks those saved before it, and every edit of the hole (`edited`, whether
// or not `idleRelease` is set) marks its own. They get the status "rejected_locked" with
// a verdict naming the holder ("reason" "held_elsewhere", "held_by_device"), so they are
// not sent and wait in the review, to be tried again once the hold ends, or discarded.
// A claim that this device then takes sends them: they go back to "pending".
//
// The keeper does not know the sync engine: it sees it through `ClaimSyncEngine`, which
// the services object implements over the engine.

#include "app/data/server_request.h"
#include "app/db/app_tables.h"
#include "core/src/db/subscription.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Clock;
class TimerHandle;
}

namespace drelk {

class AppDatabase;

// What the keeper needs of the sync engine.
class ClaimSyncEngine {
public:
    virtual ~ClaimSyncEngine() = default;
    virtual bool syncing() const = 0;
    virtual bool offline() const = 0;
    // Starts (or restarts) the engine's single sync timer.
    virtual void scheduleSync(std::chrono::milliseconds delay) = 0;
    // Calls `listener` at every change notification of the engine (a run starting or
    // ending among them) until the subscription is destroyed.
    virtual kit::Subscription onChanged(std::function<void()> listener) = 0;
};

class ClaimKeeper : public QObject {
    Q_OBJECT
public:
    ClaimKeeper(AppDatabase& database, ServerRequest request, ClaimSyncEngine& engine, QString deviceName,
                QString deviceUuid, kit::Clock& clock);
    ~ClaimKeeper() override;

    QString deviceUuid;
    QString deviceName;
    // How long a hole may go without an edit before it is released; none: edits take no
    // claims. Set by the desktop window while it is open.
    std::optional<std::chrono::milliseconds> idleRelease;

    QCoro::Task<void> take(Location hole);
    QCoro::Task<void> edited(QString holeUuid);
    QCoro::Task<void> release(QString holeUuid);
    void releaseWhenSynced(const Location& hole);
    void releaseAllEditing();
    // Gives back, now, every claim this device holds or is about to give back, whatever is
    // still unsent (a sign-out ends them); refusals and an unreachable server are ignored.
    QCoro::Task<void> releaseEverything();
    bool editing(const QString& holeUuid) const;
    // Holes waiting for their claim to go back, in the order they were released.
    const QStringList& releaseAfterSync() const { return releaseAfterSync_; }
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<void> afterSync();
    // Holds back the hole's pending changes while another device's live hold is known
    // here. Gives the hole's row when this device may ask for its claim: none while held
    // elsewhere, or when the hole is not on the device.
    QCoro::Task<std::optional<Location>> holdBackIfHeld(QString holeUuid);
    QCoro::Task<std::optional<Location>> hole(QString uuid);

    AppDatabase& database_;
    ServerRequest request_;
    ClaimSyncEngine& engine_;
    kit::Clock& clock_;
    kit::Subscription engineSubscription_;
    std::vector<std::pair<QString, std::unique_ptr<kit::TimerHandle>>> editing_;
    QStringList releaseAfterSync_;
};

} // namespace drelk

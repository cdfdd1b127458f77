#pragma once
// Exchanges the local database's changes with the server. One run pushes the queued
// mutations in batches of 500 and records each verdict, pulls what changed since the
// stored cursor and lets the adapter apply it, refreshes the reference data when the
// server has a newer copy, and lets the adapter upload its pending files. Observers hear
// `changed()` when a run starts and ends, and on `restore`, `clearPulledData` and
// `forgetEverything`.

#include "core/src/json_fwd.h"
#include "core/src/sync/mutation_queue.h"
#include "core/src/sync/sync_adapter.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kit {

class Api;
class Clock;
class SyncDatabase;
class TimerHandle;

class SyncEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int batchSize = 500;

    // `clock` measures staleness, stamps the last run and drives the sync timer; it and
    // the other references must outlive the engine.
    SyncEngine(SyncDatabase& database, Api& api, SyncAdapter& adapter, Clock& clock, QObject* parent = nullptr);
    ~SyncEngine() override;

    MutationQueue& queue() { return queue_; }
    bool syncing() const { return syncing_; }
    bool offline() const { return offline_; }
    // The last run met a server whose certificate this device cannot trust: not offline,
    // and `lastError` says what is wrong and what to do. Cleared by a run that completes.
    bool untrusted() const { return untrusted_; }
    // A run asked for by `scheduleSync` that has not started yet.
    bool scheduled() const { return scheduled_; }
    const std::optional<QDateTime>& lastSyncedAt() const { return lastSyncedAt_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const std::optional<SyncOutcome>& lastOutcome() const { return lastOutcome_; }

    // Reads "sync.last_synced_at"; tells the observers.
    QCoro::Task<> restore();
    // Follows the platform's connectivity (where it can be watched); see `connectivityChanged`.
    void watchConnectivity();
    // A change of the current connection kinds ("none", "wifi", ...): when any kind is not
    // "none" and the engine is offline or has never synced, a run follows in 1 s.
    void connectivityChanged(const QStringList& kinds);
    // Restarts the one sync timer; when it fires, a run starts that nobody waits for.
    void scheduleSync(std::chrono::milliseconds delay = std::chrono::milliseconds(2000));
    // Runs the loop: a call during a run asks for exactly one further run and waits for
    // the whole loop. A refused or unreachable server completes normally (see
    // `lastError`, `offline`); any other failure reaches the caller.
    QCoro::Task<> sync();
    // Starts a run unless one is under way or the last one completed at most 120 s ago.
    QCoro::Task<> syncIfStale();
    // Forgets the cursor, so that the next run pulls everything.
    QCoro::Task<> resync();
    // The stored reference data ("sync.bootstrap"), or nothing.
    QCoro::Task<std::optional<Json>> reference();
    // Every pending mutation of the row becomes "orphaned".
    QCoro::Task<> orphan(QString uuid);
    // Sign-out: clears the pulled data but keeps queued changes, the rows they belong to
    // and the stored images.
    QCoro::Task<> clearPulledData();
    // Empties every table, the queue and the images included.
    QCoro::Task<> forgetEverything();
    void dispose();

    // An ISO 8601 text as a moment in UTC; anything else gives nothing.
    static std::optional<QDateTime> instant(const Json& value);
    // The value when it is a JSON array, else an empty array.
    static const Json& list(const Json& value);

signals:
    void changed();

private:
    struct Loop;
    QCoro::Task<> runLoop(std::shared_ptr<Loop> loop);
    QCoro::Task<> run();
    QCoro::Task<> push(SyncOutcome& outcome);
    QCoro::Task<> pull(SyncOutcome& outcome);
    QCoro::Task<> refreshReference(SyncOutcome& outcome);
    void startScheduled();

    SyncDatabase& database_;
    Api& api_;
    SyncAdapter& adapter_;
    Clock& clock_;
    MutationQueue queue_;
    bool syncing_ = false;
    bool offline_ = false;
    bool untrusted_ = false;
    std::optional<QDateTime> lastSyncedAt_;
    std::optional<QString> lastError_;
    std::optional<SyncOutcome> lastOutcome_;
    std::shared_ptr<Loop> loop_;
    bool again_ = false;
    bool scheduled_ = false;
    std::unique_ptr<TimerHandle> timer_;
    QMetaObject::Connection connectivity_;
};

} // namespace kit

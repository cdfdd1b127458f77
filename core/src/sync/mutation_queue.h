#pragma once
// The queue of local changes waiting for the server, kept in "mutations". It is the one
// writer of new mutations and keeps at most one pending mutation per row that is not
// being sent: a further change of the row merges into it, so the server receives the net
// change. Refused changes ("settled": any status but "pending") fold into the next change
// of their row.
//
// Mutations being sent. The sync engine takes its batch with `takeForPush`, which marks
// the batch in flight in the same worker call that reads it, and ends the mark with
// `finishPush` once it has recorded the verdicts. A change of a row whose pending
// mutation is in flight, or was sent without an answer coming back, is never merged into
// it (the server would not see it, and the verdict might delete it): it becomes a pending
// mutation of its own, queued behind.
//
// Statuses: "pending" waits to be sent; every other status (the server's verdicts
// "conflict", "rejected_validation", "rejected_locked", "quarantined", the engine's
// "orphaned" and "waiting" (a change under a row the server has not taken yet, sent again
// once it has), and any status the server sends that the program does not know) is
// unresolved: it is not sent, it is listed for review, and it waits to be folded into the
// row's next change or discarded.

#include "core/src/db/subscription.h"
#include "core/src/json_fwd.h"
#include "core/src/sync/mutation.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace kit {

class Clock;
class Connection;
class SyncDatabase;

// The optional parts of a change: the row it belongs to and the server version the
// change was made against.
struct MutationContext {
    std::optional<QString> parentUuid = std::nullopt;
    std::optional<long long> baseVersion = std::nullopt;
};

class MutationQueue {
public:
    // `clock` stamps "created_at"; it must outlive the queue.
    explicit MutationQueue(SyncDatabase& database, Clock& clock);
    ~MutationQueue();

    // Queues or merges a change of one row in a transaction of its own. `operation` is
    // "create", "update" or "delete" (any other text counts as an update); `attributes` is
    // the JSON object of changed attributes (ignored for a delete).
    QCoro::Task<void> enqueue(QString operation, QString subjectType, QString uuid, Json attributes,
                              MutationContext context = {});
    // The same inside the caller's transaction (on the worker), so that the row write and
    // its mutation commit or roll back together.
    void enqueue(Connection& connection, const QString& operation, const QString& subjectType, const QString& uuid,
                 const Json& attributes, const MutationContext& context = {}) const;

    // Pending mutations, oldest first (same second: insertion order), at most `limit`.
    QCoro::Task<std::vector<Mutation>> pending(int limit);
    // Like `pending`, but only the oldest pending mutation of each row, and marks them in
    // flight in the same call.
    QCoro::Task<std::vector<Mutation>> takeForPush(int limit);
    // Ends the in-flight mark of mutations whose verdicts have been recorded.
    void finishPush(const QStringList& clientOperationIds);
    // Mutations of a push whose answer never came: the server may have applied them, and a
    // resent mutation only gets its first verdict back, so later changes of their rows
    // queue behind them as if they were still in flight. The mark is stored with the
    // mutation ("unanswered"), so it outlives a restart of the program.
    QCoro::Task<void> keepUnanswered(QStringList clientOperationIds);

    QCoro::Task<bool> hasPending(QString uuid);
    // Unresolved mutations (any status but "pending"), oldest first.
    QCoro::Task<std::vector<Mutation>> unresolved();
    // Deletes the mutation whatever its status; an unknown id does nothing.
    QCoro::Task<void> discard(QString clientOperationId);

    // The number of pending (or unresolved) mutations, at once and after every change.
    Subscription watchPendingCount(std::function<void(long long)> onCount);
    Subscription watchUnresolvedCount(std::function<void(long long)> onCount);

private:
    struct InFlight;
    SyncDatabase& database_;
    Clock& clock_;
    std::shared_ptr<InFlight> inFlight_;
};

} // namespace kit

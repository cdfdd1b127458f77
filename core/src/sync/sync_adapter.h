#pragma once
// What the sync engine needs of the program's own tables. The engine knows nothing of
// them: one run pushes the queue, hands the verdicts to the adapter, pulls and lets the
// adapter apply the answer, and lets it upload its pending files.
//
// The operations that run inside one of the engine's transactions (`applyPull`,
// `applied`, `resolveConflict`, `clearPulledData`) are called on the database worker with
// that transaction's connection: everything they write commits or rolls back with the
// transaction, and they must touch nothing but the connection (no UI-thread state, no
// network). A throw rolls the whole transaction back. `uploadPending` runs on the UI
// thread, outside any transaction, and completes later.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace kit {

class Connection;
struct Mutation;

// The counts of one sync run.
struct SyncOutcome {
    int applied = 0;        // verdicts "applied", deletes included
    int conflicts = 0;      // verdicts "conflict", settled by the adapter or not
    int rejected = 0;       // every other verdict recorded on a mutation
    int pulled = 0;         // rows applied from the pull; the adapter counts them
    int photosUploaded = 0; // what `uploadPending` returned
    bool referenceRefreshed = false;

    // "applied 3, conflicts 0, rejected 1, pulled 12, 2 photos uploaded, reference refreshed"
    QString toString() const;
    bool operator==(const SyncOutcome&) const = default;
};

class SyncAdapter {
public:
    virtual ~SyncAdapter() = default;

    // Writes one pull answer (the object from "/sync/pull") into the program's tables and
    // raises `outcome.pulled`. `incremental` is true when the pull was asked with a
    // cursor. The engine stores the new cursor in the same transaction afterwards.
    virtual void applyPull(Connection& connection, const Json& data, bool incremental, SyncOutcome& outcome) = 0;

    // A verdict "applied" of an operation other than "delete", after the mutation has been
    // deleted: the row takes the server's id and version (each when not null) and stays
    // dirty only when `stillPending` (another pending change of the same row is queued).
    virtual void applied(Connection& connection, const Mutation& mutation, std::optional<long long> serverId,
                         bool stillPending, std::optional<long long> version) = 0;

    // A verdict "conflict" (the whole verdict object). True: the adapter settled it and
    // the engine deletes the mutation; false: it stays for the user's review.
    virtual bool resolveConflict(Connection& connection, const Mutation& mutation, const Json& verdict) = 0;

    // Uploads pending photos and field-sheet pages; gives the number uploaded. A server
    // exception it lets through ends the run like a failure of any other step.
    virtual QCoro::Task<int> uploadPending() = 0;

    // Clears the program's own pulled state at sign-out, before the engine empties the
    // other tables (keeping rows whose changes are still queued).
    virtual void clearPulledData(Connection& connection) = 0;

    // The server lacks changes this device sent or pulled (it was put back from a backup):
    // `data` is its whole pull answer. Every row the server lacks, or holds at an older
    // version, is queued again and marked changed, so that the pull applied next keeps it
    // and the next push sends it. Inside the pull's transaction, before `applyPull`.
    virtual void resendLost(Connection& connection, const Json& data)
    {
        (void)connection;
        (void)data;
    }

    // Whether the program can read a reference document the server sent, asked before
    // the engine stores it: `document` is the answer's body parsed as a JSON object, or
    // null when the body is not one. A refused document is never stored; the stored copy
    // and its entity tag stay. Runs on the UI thread, outside any transaction.
    virtual bool acceptReference(const Json* document) { return document != nullptr; }
};

// Helpers for adapters, on the worker inside the engine's transaction.
// Every mutation of the row `uuid` whose status is "pending" becomes "orphaned" (the row
// was deleted on the server).
void orphanMutations(Connection& connection, const QString& uuid);
// Whether a pending mutation of the row `uuid` is queued.
bool hasPendingMutation(Connection& connection, const QString& uuid);

} // namespace kit

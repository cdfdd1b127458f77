#pragma once
// Writing the server's rows into the program's tables: one pull answer applied inside the
// caller's transaction, the verdicts of pushed changes brought home to their rows, and
// the clearing of pulled data at sign-out. Everything here runs on the database worker
// with the connection of a transaction the sync engine holds open.
//
// The rule of a pull: a row without local changes takes the server's copy; a row with
// local changes keeps its content and only learns its server id. Deletions cascade from
// the children up (records, photos and field sheets of a hole, holes of an
// investigation, investigations of a job); a full pull also drops rows the server no
// longer sends, except rows with local changes, photos and field sheets whose image has
// not reached the server yet, and sections the server never had.

#include "core/src/json_fwd.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kit {
class Connection;
class MutationQueue;
struct Mutation;
}

namespace drelk {

class AppDatabase;

class SyncTables {
public:
    explicit SyncTables(AppDatabase& database);

    // Applies one pull answer; gives the number of rows counted as pulled. A required key
    // that is missing or of the wrong type throws, and the caller's transaction rolls
    // everything back.
    int applyPull(kit::Connection& c, const kit::Json& data, bool incremental, const QDateTime& now) const;
    // Forgets jobs closed and job-less investigations final for more than 30 days,
    // keeping holes with local changes (and what lies above them).
    void pruneClosedJobs(kit::Connection& c, const QDateTime& now) const;

    // An applied change: the row takes its server id and version (where its table keeps
    // them) and stays dirty only while another change of it is pending.
    void applied(kit::Connection& c, const kit::Mutation& mutation, std::optional<long long> serverId,
                 bool stillPending, std::optional<long long> version) const;
    // Settles a conflict on a site document: the server's copy wins under the row's uuid
    // and the local work becomes a new section, queued for creation. Every other conflict
    // is left for review (false).
    bool resolveConflict(kit::Connection& c, const kit::Mutation& mutation, const kit::Json& verdict,
                         const kit::MutationQueue& queue, const QDateTime& now) const;

    // Sign-out: the jobs and the claims go.
    void clearPulledData(kit::Connection& c) const;

    bool dirty(kit::Connection& c, const char* table, const QString& uuid) const;
    void forgetJob(kit::Connection& c, long long serverId, bool keepDirty) const;
    void forgetInvestigation(kit::Connection& c, const QString& uuid, bool keepDirty) const;
    void forgetLocation(kit::Connection& c, const QString& uuid) const;
    void forgetRecord(kit::Connection& c, const QString& uuid) const;
    void forgetSheet(kit::Connection& c, const QString& uuid) const;
    // Deletes a photo row and its image bytes once no photo or field sheet refers to them.
    void forgetPhoto(kit::Connection& c, const QString& uuid) const;

private:
    struct Seen;
    int applyLocation(kit::Connection& c, const kit::Json& hole, const QString& investigationUuid, Seen& seen) const;
    void dropUnseen(kit::Connection& c, const Seen& seen) const;

    AppDatabase& database_;
};

} // namespace drelk

#pragma once
// The program's side of sync: the one place where the engine's push/pull cycle touches
// the program's tables. Pulls, verdicts and conflicts are written by `SyncTables` inside
// the engine's transactions; pending photos and field sheets go through the
// `PhotoUploader` after each run.

#include "app/sync/sync_tables.h"
#include "core/src/sync/sync_adapter.h"

namespace kit {
class Clock;
class SyncEngine;
}

namespace drelk {

class AppDatabase;
class PhotoUploader;

class LogSyncAdapter : public kit::SyncAdapter {
public:
    // `clock` gives the current time of pruning, claims and conflict copies; the
    // references must outlive the adapter.
    LogSyncAdapter(AppDatabase& database, PhotoUploader& photos, kit::Clock& clock);

    // The engine this adapter serves; set once, right after the engine is made.
    void setEngine(kit::SyncEngine& engine) { engine_ = &engine; }

    void applyPull(kit::Connection& connection, const kit::Json& data, bool incremental,
                   kit::SyncOutcome& outcome) override;
    void applied(kit::Connection& connection, const kit::Mutation& mutation, std::optional<long long> serverId,
                 bool stillPending, std::optional<long long> version) override;
    bool resolveConflict(kit::Connection& connection, const kit::Mutation& mutation, const kit::Json& verdict) override;
    QCoro::Task<int> uploadPending() override;
    void clearPulledData(kit::Connection& connection) override;
    void resendLost(kit::Connection& connection, const kit::Json& data) override;
    // Accepts a reference document that the reference data can be built from.
    bool acceptReference(const kit::Json* document) override;

    // Whether the last reference document the server sent was refused; cleared when one
    // is accepted.
    bool referenceRefused() const { return referenceRefused_; }

    const SyncTables& tables() const { return tables_; }

private:
    SyncTables tables_;
    PhotoUploader& photos_;
    kit::Clock& clock_;
    kit::SyncEngine* engine_ = nullptr;
    bool referenceRefused_ = false;
};

} // namespace drelk

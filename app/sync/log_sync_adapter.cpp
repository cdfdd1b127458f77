/*
 * Hands the engine's sync callbacks on to the table code, the photo uploader and the reference
 * check, adding the clock's time or the engine's queue where the callee needs them. Callbacks that
 * get a connection work on that same connection. Conflicts and resends need the engine, so
 * `setEngine` has to come before the first of them.
 */
#include "app/sync/log_sync_adapter.h"

#include "app/log/reference_store.h"
#include "app/sync/photo_uploader.h"
#include "app/sync/server_lacks.h"
#include "core/src/clock.h"
#include "core/src/db/database.h"
#include "core/src/sync/sync_engine.h"

namespace drelk {

LogSyncAdapter::LogSyncAdapter(AppDatabase& database, PhotoUploader& photos, kit::Clock& clock)
    : tables_(database), photos_(photos), clock_(clock)
{
}

void LogSyncAdapter::applyPull(kit::Connection& connection, const kit::Json& data, bool incremental,
                               kit::SyncOutcome& outcome)
{
    // Adds to the outcome's count, so several pulls counted into one outcome sum up.
    outcome.pulled += tables_.applyPull(connection, data, incremental, clock_.now());
}

void LogSyncAdapter::applied(kit::Connection& connection, const kit::Mutation& mutation,
                             std::optional<long long> serverId, bool stillPending, std::optional<long long> version)
{
    tables_.applied(connection, mutation, serverId, stillPending, version);
}

bool LogSyncAdapter::resolveConflict(kit::Connection& connection, const kit::Mutation& mutation, const kit::Json& verdict)
{
    // The adapter is built without an engine; a call before `setEngine` throws instead of
    // following a null pointer.
    if (!engine_)
        throw kit::DatabaseError("The sync adapter has no engine");
    return tables_.resolveConflict(connection, mutation, verdict, engine_->queue(), clock_.now());
}

QCoro::Task<int> LogSyncAdapter::uploadPending()
{
    auto uploading = photos_.uploadPending();
    co_return co_await std::move(uploading);
}

void LogSyncAdapter::clearPulledData(kit::Connection& connection)
{
    tables_.clearPulledData(connection);
}

void LogSyncAdapter::resendLost(kit::Connection& connection, const kit::Json& data)
{
    if (!engine_)
        throw kit::DatabaseError("The sync adapter has no engine");
    resendWhatServerLacks(connection, data, engine_->queue());
}

bool LogSyncAdapter::acceptReference(const kit::Json* document)
{
    // Refused until proven otherwise: both early returns below leave the flag set, and only a
    // document that passes the check clears it.
    referenceRefused_ = true;
    if (!document) {
        qWarning("Reference data from the server: not a JSON object");
        return false;
    }
    try {
        // The check reports a bad document by throwing; the exception ends here as a refusal and
        // does not reach the engine.
        ReferenceStore::check(*document);
    } catch (const std::exception& failure) {
        qWarning("Reference data from the server: %s", failure.what());
        return false;
    }
    referenceRefused_ = false;
    return true;
}

} // namespace drelk

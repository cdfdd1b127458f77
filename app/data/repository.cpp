#include "app/data/repository.h"

#include "app/data/repository_internal.h"
#include "app/log/log_json.h"
#include "core/src/clock.h"

#include <stdexcept>

namespace drelk {

using namespace repository_internal;

QString Subjects::record(const QString& recordType) { return QString::fromUtf8("geo_subsurface_") + recordType; }

const QStringList& recordKindOrder()
{
    static const QStringList kinds{"strata",          "moisture_bands",  "consistency_bands", "samples",
                                   "tests",           "groundwater",     "core_runs",         "installations",
                                   "boring_methods",  "discontinuities", "strength_bands",    "weathering_bands",
                                   "defect_spacings", "comments",        "progress",          "resistance_bands",
                                   "return_bands"};
    return kinds;
}

Repository::Repository(AppDatabase& database_, kit::MutationQueue& queue_, QString deviceUuid_, kit::Clock& clock)
    : database(database_), queue(queue_), deviceUuid(std::move(deviceUuid_)), clock_(clock)
{
}

void Repository::edited(const QString& holeUuid) const
{
    if (onEdited)
        onEdited(holeUuid);
}

// --- conflicts ---

namespace {

Json verdictOf(const kit::Mutation& mutation)
{
    if (!mutation.result)
        return Json::object();
    try {
        Json verdict = kit::parseJson(kit::toStdString(*mutation.result));
        return verdict.is_object() ? verdict : Json::object();
    } catch (const std::exception&) {
        return Json::object();
    }
}

std::optional<long long> serverVersionOf(const Json& verdict)
{
    auto it = verdict.find("server_version");
    return it != verdict.end() && it->is_number_integer() ? std::optional<long long>(it->get<long long>()) : std::nullopt;
}

// The sync engine's pull cursor; without it the next pull brings every row.
constexpr const char* pullCursorKey = "sync.cursor";

void discardMutation(Connection& c, const kit::Mutation& mutation)
{
    c.execute("DELETE FROM mutations WHERE client_operation_id = ?", {mutation.clientOperationId});
}

} // namespace

QCoro::Task<void> Repository::keepMine(kit::Mutation mutation)
{
    // Without the server's version the change goes again on the version it was made
    // against: the server refuses it once more if that is not its current one, and the
    // change comes back here for review, so nothing is lost either way.
    const std::optional<long long> serverVersion = serverVersionOf(verdictOf(mutation));
    QCoro::Task<void> queueing = queueAgain(mutation, serverVersion ? serverVersion : mutation.baseVersion);
    co_await std::move(queueing);
}

QCoro::Task<void> Repository::tryAgain(kit::Mutation mutation)
{
    QCoro::Task<void> queueing = queueAgain(mutation, mutation.baseVersion);
    co_await std::move(queueing);
}

QCoro::Task<void> Repository::queueAgain(kit::Mutation mutation, std::optional<long long> baseVersion)
{
    auto step44 = database.transaction([this, mutation, baseVersion](Connection& c) {
        // Changes of the row queued after this one (a later edit, one sent while this one
        // was on its way) are newer: they stay over it, whatever their state.
        Json attributes = kit::parseJson(kit::toStdString(mutation.attributes));
        if (!attributes.is_object())
            attributes = Json::object();
        c.query(R"(SELECT "attributes" FROM "mutations" WHERE "uuid" = ? AND rowid >
                   (SELECT rowid FROM "mutations" WHERE "client_operation_id" = ?) ORDER BY rowid)",
                {mutation.uuid, mutation.clientOperationId}, [&attributes](const kit::SqlRow& row) {
                    const Json newer = kit::parseJson(kit::toStdString(row.text("attributes")));
                    if (newer.is_object())
                        for (const auto& [key, value] : newer.items())
                            attributes[key] = value;
                });
        discardMutation(c, mutation);
        queue.enqueue(c, mutation.operation, mutation.subjectType, mutation.uuid, attributes,
                      {mutation.parentUuid, baseVersion});
    });
    co_await std::move(step44);
}

QCoro::Task<void> Repository::takeTheirs(kit::Mutation mutation)
{
    const Json verdict = verdictOf(mutation);
    const std::optional<long long> serverVersion = serverVersionOf(verdict);
    auto record = verdict.find("server_record");
    std::optional<Json> serverRecord;
    if (record != verdict.end() && record->is_object())
        serverRecord = *record;
    const kit::TableInfo* table = &tableOfSubject(mutation.subjectType);
    auto step45 = database.transaction([mutation, serverRecord, serverVersion, table](Connection& c) {
        const std::string update = std::string("UPDATE \"") + table->name + "\" SET ";
        if (serverRecord && hasValue(*serverRecord, "deleted_at")) {
            // Taking the other side's deletion: the row goes here too, with what stood below it.
            if (table == &locationsTable())
                for (const char* below : {"log_records", "photos", "field_sheets"})
                    c.execute(std::string("DELETE FROM \"") + below + "\" WHERE location_uuid = ?", {mutation.uuid});
            c.execute(std::string("DELETE FROM \"") + table->name + "\" WHERE uuid = ?", {mutation.uuid});
        } else if (serverRecord && serverVersion) {
            Json document = *serverRecord;
            if (table == &locationsTable()) {
                document.erase("records");
                document.erase("photos");
            }
            // A row deleted here (its deletion the change refused) is not here to take the
            // server's copy: the next pull, a full one, brings it back.
            if (c.execute(update + "data = ?, version = ?, dirty = 0 WHERE uuid = ?",
                          {kit::encodeDocument(document), *serverVersion, mutation.uuid})
                == 0)
                kit::writeMeta(c, QString::fromUtf8(pullCursorKey), std::nullopt);
        } else {
            // Without the server's copy the row is left clean and the pull cursor is
            // dropped: the pulls that came while the row was dirty passed it over, so only
            // a full pull brings the server's copy.
            c.execute(update + "dirty = 0 WHERE uuid = ?", {mutation.uuid});
            kit::writeMeta(c, QString::fromUtf8(pullCursorKey), std::nullopt);
        }
        discardMutation(c, mutation);
        // A record the server never took, with nothing else of it queued, is gone at once
        // rather than at that full pull: the grid, the strip and the checks stop showing it.
        if (!serverRecord && table == &logRecordsTable() && mutation.operation == u"create"
            && !c.queryValue("SELECT 1 FROM mutations WHERE uuid = ?", {mutation.uuid}))
            c.execute("DELETE FROM log_records WHERE uuid = ? AND version = 0", {mutation.uuid});
    });
    co_await std::move(step45);
}

} // namespace drelk

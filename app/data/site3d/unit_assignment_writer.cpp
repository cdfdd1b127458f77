/*
 * Applies a unit assignment by changing the project row and the strata rows inside one database
 * transaction, queueing a change beside each row it writes. Both helpers take the transaction's
 * connection, so a row and its queued change stand or fall together, and an exception from either
 * helper abandons the run. `unitsFirst` sets whether the unit list goes before or after the
 * strata, in the tables and the queue alike. Listeners hear of edited holes only after the
 * transaction has succeeded.
 */
#include "app/data/site3d/unit_assignment_writer.h"

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "core/src/clock.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drelk {

namespace {

using kit::Condition;
using kit::Connection;
using kit::Json;

void writeUnitList(Repository& repository, Connection& c, const QString& projectUuid, const std::vector<GeologyUnit>& units,
                   const QDateTime& now)
{
    const auto row = repository.database.projects().single(c, Condition::equals("uuid", projectUuid));
    if (!row)
        throw std::invalid_argument("The project is not on this device.");
    // Starts as an array so that an empty unit list is stored as an empty list, not as null.
    Json list = Json::array();
    for (const GeologyUnit& unit : units)
        list.push_back(unit.toJson());
    // The queue gets only the changed key, while the row gets the whole document with that key
    // merged in.
    const Json fields{{"geology_units", list}};
    const Json document = Repository::projectDocument(kit::decodeDocument(row->data), fields);
    c.execute("UPDATE projects SET data = ?, dirty = 1, updated_at = ? WHERE uuid = ?",
              {kit::encodeDocument(document), now, projectUuid});
    repository.queue.enqueue(c, "update", Subjects::projects, projectUuid, fields);
}

void writeStratumUnit(Repository& repository, Connection& c, const StratumUnitWrite& write, const QDateTime& now)
{
    const auto existing = repository.database.logRecords().single(c, Condition::equals("uuid", write.stratum));
    // The uuid alone is not enough: the record must also be a stratum and belong to the hole named
    // in the write, or the whole run fails.
    if (!existing || existing->recordType != QLatin1String("strata") || existing->locationUuid != write.hole)
        throw std::invalid_argument("The stratum " + write.stratum.toStdString() + " is not on this device.");
    // A write without a code sends an explicit null, which clears the unit; leaving the key out
    // would not express that.
    const Json fields{{"geology_unit", write.code ? Json(kit::toStdString(*write.code)) : Json(nullptr)}};
    Json document = kit::decodeDocument(existing->data);
    document["geology_unit"] = fields["geology_unit"];
    document["uuid"] = kit::toStdString(write.stratum);
    LogRecordsCompanion row = LogRecordsCompanion::insert(write.stratum, kit::encodeDocument(document),
                                                          existing->recordType, existing->locationUuid);
    // The local edit keeps the version the row already had; the queued change below carries the
    // same number, or none when it is 0.
    row.version = existing->version;
    row.dirty = true;
    row.updatedAt = now;
    repository.database.logRecords().insertOnConflictUpdate(c, row);
    repository.queue.enqueue(c, "update", Subjects::record(existing->recordType), write.stratum, fields,
                             {write.hole, existing->version != 0 ? std::optional(existing->version) : std::nullopt});
}

} // namespace

QCoro::Task<void> writeUnitAssignment(Repository& repository, kit::Clock& clock, QString projectUuid,
                                      UnitAssignmentWrites writes)
{
    // Read once, so every row of the run bears the same time.
    const QDateTime now = clock.now();
    auto writing = repository.database.transaction([&repository, projectUuid, writes, now](Connection& c) {
        if (writes.unitsFirst)
            writeUnitList(repository, c, projectUuid, writes.units, now);
        for (const StratumUnitWrite& write : writes.strata)
            writeStratumUnit(repository, c, write, now);
        if (!writes.unitsFirst)
            writeUnitList(repository, c, projectUuid, writes.units, now);
    });
    // A failed transaction throws here, so no hole is reported as edited.
    co_await std::move(writing);
    // Each hole is reported once, in first-seen order: strata in holes A, B, A give A, B. A run
    // that changes only the unit list reports none.
    QStringList holes;
    for (const StratumUnitWrite& write : writes.strata)
        if (!holes.contains(write.hole))
            holes << write.hole;
    if (repository.onEdited)
        for (const QString& hole : holes)
            repository.onEdited(hole);
}

} // namespace drelk

// The repository's writes of log records.
#include "app/data/repository.h"

#include "app/data/repository_internal.h"

#include "app/log/auto_samples.h"
#include "core/src/clock.h"

namespace drelk {

using namespace repository_internal;

// --- records ---

QCoro::Task<QString> Repository::saveRecord(Json attributes, QString holeUuid, QString recordType,
                                            std::optional<QString> uuid, bool makeSamples)
{
    // With a uuid the stored row is fetched first; without one, or when nothing is found,
    // `existing` stays empty and writeRecord is handed no earlier version.
    std::optional<LogRecord> existing;
    if (uuid) {
        auto step0 = database.call(
            [this, id = *uuid](Connection& c) { return database.logRecords().single(c, byUuid(id)); });
        existing = co_await std::move(step0);
    }
    // A stored row keeps its own uuid. A given uuid that matches no row is used as it stands, so a
    // caller can choose the uuid of a new record; only when none is given does the fresh one
    // remain.
    QString recordUuid = newUuid();
    if (existing)
        recordUuid = existing->uuid;
    else if (uuid)
        recordUuid = *uuid;
    const QDateTime now = clock_.now();
    // Stays a null document for a new record. Both writeRecord and the sample step receive it as
    // the state before this change.
    Json previous;
    if (existing)
        previous = kit::decodeDocument(existing->data);
    // Locals, not the parameters: the worker's lambda must see the frame's own copies.
    const QString hole = holeUuid, type = recordType;
    const Json changes = attributes;
    auto step1 = database.transaction([this, existing, previous, changes, recordUuid, type, hole, now](Connection& c) {
        return writeRecord(database, queue, c, existing, previous, changes, recordUuid, type, hole, now);
    });
    // The document that writeRecord returns, not the caller's attributes, is what the sample step
    // works from.
    const Json document = co_await std::move(step1);
    // Reached only once the transaction has ended; an exception from the await leaves the method
    // before the change is announced.
    edited(holeUuid);
    if (!makeSamples || (recordType != QLatin1String("tests") && recordType != QLatin1String("core_runs")))
        co_return recordUuid;

    // The sample step reads and writes in one transaction of its own, after the record's.
    const QDateTime sampleTime = clock_.now();
    // The hole's samples and its own document are read inside this transaction, so the choice of a
    // sample and its insert see the same state.
    auto step2 = database.transaction(
        [this, document, previous, hole, type, sampleTime](Connection& c) {
            Json samples = Json::array();
            for (const LogRecord& row : database.logRecords().select(
                     c, Condition::equals("location_uuid", hole) && Condition::equals("record_type", QString::fromUtf8("samples"))))
                samples.push_back(kit::decodeDocument(row.data));
            auto location = database.locations().single(c, byUuid(hole));
            // A hole with no stored row counts as an empty document instead of stopping the sample
            // step.
            const Json holeDocument = location ? kit::decodeDocument(location->data) : Json::object();
            std::optional<Json> sample = AutoSamples::sampleFor(document, previous, holeDocument, type, samples);
            if (!sample)
                return false;
            // sampleFor supplies the uuid within the document. It is taken out before storing,
            // since it is passed on as the row's key, and the check below depends on it.
            const QString sampleUuid = kit::textOr(*sample, "uuid");
            sample->erase("uuid");
            // Made once: a row with the sample's uuid is never overwritten.
            if (!database.logRecords().select(c, byUuid(sampleUuid)).empty())
                return false;
            // Goes straight to writeRecord with no earlier row. Since it bypasses saveRecord,
            // writing a sample never starts another sample step.
            writeRecord(database, queue, c, std::nullopt, Json(), *sample, sampleUuid, QString::fromUtf8("samples"), hole,
                        sampleTime);
            return true;
        });
    const bool madeSample = co_await std::move(step2);
    // A second announcement is made only if a sample row was written. The caller still gets the
    // uuid of its own record, not the sample's.
    if (madeSample)
    edited(hole);
    co_return recordUuid;
}

// The row is read before it is removed because the queue entry needs its type, hole and version. A
// uuid with no row ends quietly, with nothing queued or announced.
QCoro::Task<void> Repository::deleteRecord(QString uuid)
{
    auto step3 = database.call([this, uuid](Connection& c) { return database.logRecords().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step3);
    if (!row)
        co_return;
    // Removal and queue entry share one transaction, so a row can't vanish here without its delete
    // being queued.
    auto step4 = database.transaction([this, row](Connection& c) {
        database.logRecords().remove(c, byUuid(row->uuid));
        queue.enqueue(c, "delete", Subjects::record(row->recordType), row->uuid, Json::object(),
                      {row->locationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(step4);
    edited(row->locationUuid);
}

// Swaps records of one hole in a single transaction, so no reader finds the old ones gone and the
// new ones not yet there. The returned uuids follow the order of `added`.
QCoro::Task<QStringList> Repository::replaceRecords(QString holeUuid, QString recordType, QStringList removed,
                                                   std::vector<Json> added)
{
    // Made before the transaction so that the lambda can store `records[k]` under `made[k]` and
    // the same list can be returned.
    QStringList made;
    for (size_t k = 0; k < added.size(); ++k)
        made << newUuid();
    const QDateTime now = clock_.now();
    const QString hole = holeUuid, type = recordType;
    const QStringList gone = removed;
    const std::vector<Json> records = added;
    auto step = database.transaction([this, hole, type, gone, records, made, now](Connection& c) {
        const Condition ofHole = Condition::equals("location_uuid", hole);
        for (const QString& uuid : gone) {
            // The hole is part of the lookup, so a uuid belonging to another hole is skipped. A
            // uuid listed twice finds no row the second time and is queued once.
            const auto row = database.logRecords().single(c, byUuid(uuid) && ofHole);
            if (!row)
                continue;
            database.logRecords().remove(c, byUuid(uuid));
            queue.enqueue(c, "delete", Subjects::record(row->recordType), uuid, Json::object(),
                          {hole, baseVersionOf(row->version)});
        }
        for (size_t k = 0; k < records.size(); ++k)
            writeRecord(database, queue, c, std::nullopt, Json(), records[k], made[k], type, hole, now);
    });
    co_await std::move(step);
    // Depends on what was asked, not on what matched: removing one unknown uuid still announces
    // the hole, while two empty lists do not.
    if (!gone.isEmpty() || !records.empty())
        edited(holeUuid);
    co_return made;
}

} // namespace drelk

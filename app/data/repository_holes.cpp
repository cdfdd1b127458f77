// The repository's writes of holes and their headers.
#include "app/data/repository.h"

#include "app/data/repository_internal.h"

#include "core/src/clock.h"

#include <stdexcept>

namespace drelk {

using namespace repository_internal;

// Writes holes to the device's database and queues each change for sync inside the same
// transaction, so the row and its queued change are committed together. Creation goes through
// insertLocation, one hole or a batch. Edits lay the given fields over the stored document but
// queue just those fields, with the row's version as base where it has one. Saving picks between
// creating and updating, and deleting also clears what hangs under the hole. Both kinds of edit
// call edited() after their write has been awaited.
QCoro::Task<QString> Repository::createLocation(QString investigationUuid, Json fields, std::optional<QString> uuid)
{
    // A caller may fix the uuid beforehand, as saveLocation does; without one a fresh uuid is made
    // and returned.
    const QString holeUuid = uuid.value_or(newUuid());
    const QDateTime now = clock_.now();
    auto step15 = database.transaction([this, holeUuid, fields, investigationUuid, now](Connection& c) {
        insertLocation(database, queue, c, holeUuid, fields, investigationUuid, now);
    });
    co_await std::move(step15);
    co_return holeUuid;
}

QCoro::Task<QStringList> Repository::createLocations(QString investigationUuid, std::vector<Json> holes)
{
    // The uuids are made before the transaction, one per document, so made[k] belongs to holes[k]
    // and the returned list keeps the order of the input.
    QStringList made;
    for (size_t k = 0; k < holes.size(); ++k)
        made << newUuid();
    const QDateTime now = clock_.now();
    const QString parent = investigationUuid;
    const std::vector<Json> documents = holes;
    auto step = database.transaction([this, parent, documents, made, now](Connection& c) {
        // The whole batch shares one transaction and one timestamp, so a failure on a later hole
        // does not leave the earlier ones behind.
        for (size_t k = 0; k < documents.size(); ++k)
            insertLocation(database, queue, c, made[k], documents[k], parent, now);
    });
    co_await std::move(step);
    co_return made;
}

QCoro::Task<void> Repository::updateLocation(QString uuid, Json fields)
{
    auto step16 = database.call([this, uuid](Connection& c) { return database.locations().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step16);
    if (!row)
        throw std::invalid_argument("The hole is not on this device.");
    const QDateTime now = clock_.now();
    const Json document = merged(kit::decodeDocument(row->data), fields);
    const QString parent = row->investigationUuid;
    // A stored version of 0 gives no base version, while 7 is queued as base 7.
    const std::optional<long long> base = baseVersionOf(row->version);
    auto step17 = database.transaction([this, uuid, document, fields, parent, base, now](Connection& c) {
        writeDocument(c, locationsTable(), uuid, document, now);
        queue.enqueue(c, "update", Subjects::locations, uuid, fields, {parent, base});
    });
    co_await std::move(step17);
    // Reached only after the awaited write has finished, so a write that throws does not report an
    // edit.
    edited(uuid);
}

// Changes single values inside the document, named by dotted keys such as "a.b". The row is read
// inside the transaction, so the changes are applied to the very document that this write
// replaces.
QCoro::Task<void> Repository::updateLocationKeys(QString uuid, KeyedChanges changes)
{
    if (changes.empty())
        co_return;
    const QDateTime now = clock_.now();
    auto writing = database.transaction([this, uuid, changes, now](Connection& c) {
        const auto row = database.locations().single(c, byUuid(uuid));
        if (!row)
            throw std::invalid_argument("The hole is not on this device.");
        Json document = kit::decodeDocument(row->data);
        Json fields = Json::object();
        for (const auto& [key, value] : changes) {
            const QStringList path = key.split(QLatin1Char('.'));
            Json* map = &document;
            // Walks down to the map that holds the last part of the key. A missing step, or one
            // that is not an object, is replaced by an empty object, which drops a plain value
            // that stood there.
            for (qsizetype i = 0; i + 1 < path.size(); ++i) {
                Json& next = (*map)[kit::toStdString(path[i])];
                if (!next.is_object())
                    next = Json::object();
                map = &next;
            }
            const std::string last = kit::toStdString(path.back());
            // A change without a value erases a nested key, but sets a top-level key to null so
            // that the queued fields still name it.
            if (value)
                (*map)[last] = *value;
            else if (path.size() > 1)
                map->erase(last);
            else
                (*map)[last] = nullptr;
            // The queue gets the whole top-level value, because merging replaces values whole.
            // With {"a": {"b": 0, "d": 5}} and the changes a.b = 1 and a.c = 2, the queued "a"
            // ends as b 1, c 2 and d 5.
            const std::string top = kit::toStdString(path.front());
            fields[top] = document[top];
        }
        writeDocument(c, locationsTable(), uuid, document, now);
        queue.enqueue(c, "update", Subjects::locations, uuid, fields, {row->investigationUuid, baseVersionOf(row->version)});
    });
    co_await std::move(writing);
    edited(uuid);
}

// Updates the hole if its uuid is already stored, otherwise creates it under that uuid. On an
// update investigationUuid is not used, since the parent comes from the stored row.
QCoro::Task<QString> Repository::saveLocation(Json fields, QString investigationUuid, QString holeUuid)
{
    auto step18 = database.call(
        [this, holeUuid](Connection& c) { return !database.locations().select(c, byUuid(holeUuid)).empty(); });
    const bool exists = co_await std::move(step18);
    if (exists) {
        auto update = updateLocation(holeUuid, fields);
        co_await std::move(update);
        co_return holeUuid;
    }
    auto create = createLocation(investigationUuid, fields, holeUuid);
    co_return co_await std::move(create);
}

// Removes a hole that has no server id and no log records. A hole that is not stored is ignored
// without an error, while the other two cases throw before anything is removed.
QCoro::Task<void> Repository::deleteUnsentLocation(QString uuid)
{
    auto step19 = database.call([this, uuid](Connection& c) { return database.locations().single(c, byUuid(uuid)); });
    auto row = co_await std::move(step19);
    if (!row)
        co_return;
    if (row->serverId)
        throw std::logic_error("This hole is on the server; delete it in the web app.");
    auto step20 = database.call(
        [uuid](Connection& c) { return countOf(c, "SELECT COUNT(*) FROM log_records WHERE location_uuid = ?", {uuid}); });
    const long long records = co_await std::move(step20);
    if (records > 0)
        throw std::logic_error("This hole has logged records; delete them first.");
    auto step21 = database.transaction([this, row](Connection& c) {
        // What hangs under the hole goes with it: its photos, field sheets and DCP tests,
        // their stored images and whatever of theirs is still queued.
        QStringList children;
        // The uuids must be collected before the rows go, because afterwards nothing links the
        // children to the hole.
        for (const char* sql : {"SELECT uuid FROM photos WHERE location_uuid = ?",
                                "SELECT uuid FROM field_sheets WHERE location_uuid = ?",
                                "SELECT uuid FROM dcp_tests WHERE location_uuid = ?"})
            c.query(sql, {row->uuid}, [&children](const kit::SqlRow& r) { children << r.text("uuid"); });
        deleteMutationsOf(c, children);
        // Stored images share the uuid of their photo or field sheet, so the same list finds them.
        c.execute("DELETE FROM photo_files WHERE uuid IN (SELECT value FROM json_each(?))", {jsonList(children)});
        const Condition underHole = Condition::equals("location_uuid", row->uuid);
        database.photos().remove(c, underHole);
        database.fieldSheets().remove(c, underHole);
        database.dcpTests().remove(c, underHole);
        database.locations().remove(c, byUuid(row->uuid));
        // The list of children does not hold the hole itself, so its own deletion is handed to the
        // queue here, without a base version.
        queue.enqueue(c, "delete", Subjects::locations, row->uuid, Json::object(), {row->investigationUuid, std::nullopt});
    });
    co_await std::move(step21);
}

} // namespace drelk

/*
 * Writes pull answers into the local tables and settles the outcome of pushed mutations. applyPull
 * works from parents to children, collects the uuids of live rows in Seen, and on a full pull lets
 * dropUnseen remove clean rows that were not sent. A row marked dirty keeps its local document
 * until its change is pushed, taking at most the server id meanwhile. Removals go down through the
 * forget methods, from job to investigation to hole to the hole's contents. After a push, applied
 * clears or keeps the dirty mark, and resolveConflict settles sections that were changed on both
 * sides.
 */
#include "app/sync/sync_tables.h"

#include "app/db/app_database.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"
#include "core/src/sync/sync_engine.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Condition;
using kit::Connection;
using kit::Json;

namespace {

constexpr long long closedJobAge = 2592000; // 30 days, in seconds

// A missing key, a null value and a parent that is not an object all give the same null, so
// callers need only one test. The null is static because a reference is returned.
const Json& member(const Json& object, const char* key)
{
    static const Json none;
    if (!object.is_object())
        return none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// Nothing in these methods catches the error, so one malformed entry ends applyPull after earlier
// rows were written. Undoing those is up to the transaction around the call.
QString requiredText(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_string())
        throw kit::JsonFormatError(key, "a text");
    return kit::toQString(value.get<std::string>());
}

// Accepts only a number written as an integer: 5 passes, while 5.0 is a floating-point value to
// the JSON library and throws.
long long requiredInteger(const Json& object, const char* key)
{
    const Json& value = member(object, key);
    if (!value.is_number_integer())
        throw kit::JsonFormatError(key, "a whole number");
    return value.get<long long>();
}

// A number or null, stored as a whole number.
std::optional<long long> numberAsInteger(const Json& object, const char* key)
{
    const auto number = kit::strictNumber(object, key);
    if (!number)
        return std::nullopt;
    // The cast drops a fraction, so 3.0 becomes 3 and 3.7 would become 3 as well.
    return static_cast<long long>(*number);
}

bool isDeleted(const Json& object) { return !member(object, "deleted_at").is_null(); }

std::optional<QDateTime> timeAt(const Json& object, const char* key)
{
    return kit::SyncEngine::instant(member(object, key));
}

// Anything but an array reads as an empty list, which makes the loops do nothing. On a full pull
// it also leaves the matching Seen set empty, so dropUnseen takes the clean rows of that kind for
// gone.
const Json& listOf(const Json& object, const char* key)
{
    static const Json empty = Json::array();
    const Json& value = member(object, key);
    return value.is_array() ? value : empty;
}

// Packs a set into one JSON text such as ["a","b"], which json_each unpacks inside the statement.
// One bound value then serves a set of any size, without nearing SQLite's limit on parameters. The
// order is arbitrary, which does not matter to IN.
QString jsonList(const QSet<QString>& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(kit::toStdString(value));
    return kit::toQString(kit::dumpJson(list));
}

// The statement must return a column named "uuid". The list is complete before it is handed back,
// so callers can delete from the same table while they loop over it.
QStringList uuidsOf(Connection& c, std::string_view sql, const kit::SqlValues& values)
{
    QStringList uuids;
    c.query(sql, values, [&uuids](const kit::SqlRow& row) { uuids.push_back(row.text("uuid")); });
    return uuids;
}

void setServerId(Connection& c, const kit::TableInfo& table, const QString& uuid, long long serverId)
{
    kit::updateRows(c, table, {{"server_id", serverId}}, Condition::equals("uuid", uuid));
}

} // namespace

// What the server sent as live, including rows whose local copy is dirty. holeIds holds server ids
// next to the uuids in holes, because claims name their hole by number.
struct SyncTables::Seen {
    QSet<QString> jobs, projects, investigations, holes, records, photos, sheets, sections, dcpTests;
    QSet<long long> holeIds;
};

SyncTables::SyncTables(AppDatabase& database) : database_(database) {}

// A row that is not stored counts as clean, so a new row from the server is inserted. The table
// name is pasted into the statement and must be a constant from the code.
bool SyncTables::dirty(Connection& c, const char* table, const QString& uuid) const
{
    const auto value = c.queryValue(std::string("SELECT \"dirty\" FROM \"") + table + "\" WHERE \"uuid\" = ?", {uuid});
    return value && *value == kit::SqlValue(1LL);
}

// Gives the number of live jobs, investigations and holes applied; projects, sections, tests and
// the contents of holes are not counted. For an incremental answer a missing row means nothing, so
// the steps that remove absent rows run only for a full one.
int SyncTables::applyPull(Connection& c, const Json& data, bool incremental, const QDateTime& now) const
{
    Seen seen;
    int pulled = 0;

    for (const Json& job : listOf(data, "jobs")) {
        const QString uuid = requiredText(job, "uuid");
        const long long id = requiredInteger(job, "id");
        if (isDeleted(job)) {
            // With keepDirty false, the server's deletion also takes holes that have unsent
            // changes, unlike the removal by age in pruneClosedJobs.
            forgetJob(c, id, false);
            continue;
        }
        seen.jobs.insert(uuid);
        JobsCompanion row = JobsCompanion::insert(uuid, kit::encodeDocument(job), id);
        row.updatedAt = timeAt(job, "updated_at");
        database_.jobs().insertOnConflictUpdate(c, row);
        ++pulled;
    }

    for (const Json& project : listOf(data, "projects")) {
        const QString uuid = requiredText(project, "uuid");
        const long long id = requiredInteger(project, "id");
        seen.projects.insert(uuid);
        // The local document stays because it holds a change not yet pushed. The server id is
        // still taken over.
        if (dirty(c, "projects", uuid)) {
            setServerId(c, projectsTable(), uuid, id);
            continue;
        }
        ProjectsCompanion row = ProjectsCompanion::insert(uuid, kit::encodeDocument(project));
        row.dirty = false;
        row.updatedAt = timeAt(project, "updated_at");
        row.serverId = id;
        database_.projects().insertOnConflictUpdate(c, row);
    }

    for (const Json& investigation : listOf(data, "investigations")) {
        const QString uuid = requiredText(investigation, "uuid");
        if (isDeleted(investigation)) {
            forgetInvestigation(c, uuid, false);
            continue;
        }
        const long long id = requiredInteger(investigation, "id");
        const auto jobId = kit::strictInteger(investigation, "geo_job_id");
        const auto projectUuid = kit::strictString(investigation, "project_uuid");
        seen.investigations.insert(uuid);
        if (dirty(c, "investigations", uuid)) {
            setServerId(c, investigationsTable(), uuid, id);
        } else {
            InvestigationsCompanion row = InvestigationsCompanion::insert(uuid, kit::encodeDocument(investigation));
            row.dirty = false;
            row.projectUuid = projectUuid;
            row.jobId = jobId;
            row.updatedAt = timeAt(investigation, "updated_at");
            row.serverId = id;
            database_.investigations().insertOnConflictUpdate(c, row);
        }
        ++pulled;
    }

    // Holes name their investigation by server id, while the tables link by uuid. The map is read
    // from the table after the loop above, so it also knows investigations that came with an
    // earlier pull and are absent from an incremental answer.
    QHash<long long, QString> investigationByServerId;
    c.query(R"(SELECT "uuid", "server_id" FROM "investigations" WHERE "server_id" IS NOT NULL)", {},
            [&](const kit::SqlRow& row) { investigationByServerId.insert(row.integer("server_id"), row.text("uuid")); });

    for (const Json& hole : listOf(data, "locations")) {
        const QString uuid = requiredText(hole, "uuid");
        if (isDeleted(hole)) {
            forgetLocation(c, uuid);
            continue;
        }
        const auto investigation = investigationByServerId.constFind(requiredInteger(hole, "investigation_id"));
        // A hole whose investigation is not stored is passed over without being noted as seen, so
        // a full pull also removes a clean local copy of it.
        if (investigation == investigationByServerId.constEnd())
            continue;
        pulled += applyLocation(c, hole, *investigation, seen);
    }

    const QDateTime nowUtc = now.toUTC();
    // The pulled holes' claims are replaced only by an answer that reports claims: without
    // that list a hold learnt from a refused claim stays until it lapses.
    if (!seen.holeIds.isEmpty() && data.contains("claims")) {
        Json ids = Json::array();
        for (long long id : seen.holeIds)
            ids.push_back(id);
        c.execute(R"(DELETE FROM "claims" WHERE "location_id" IN (SELECT value FROM json_each(?)))",
                  {kit::toQString(kit::dumpJson(ids))});
    }
    // Runs on every pull, with or without a list of claims. A claim that ends exactly now is
    // removed too, and one without an end time is left.
    c.execute(R"(DELETE FROM "claims" WHERE "expires_at" IS NOT NULL AND "expires_at" <= ?)", {nowUtc});
    for (const Json& claim : listOf(data, "claims")) {
        ClaimsCompanion row = ClaimsCompanion::insert(requiredText(claim, "uuid"), requiredInteger(claim, "subject_id"));
        row.deviceUuid = kit::strictString(claim, "device_uuid");
        row.deviceName = kit::strictString(claim, "device_name");
        row.userId = kit::strictInteger(claim, "user_id");
        row.expiresAt = timeAt(claim, "expires_at");
        database_.claims().insertOnConflictUpdate(c, row);
    }

    for (const Json& section : listOf(data, "desktop_sections")) {
        const QString uuid = requiredText(section, "uuid");
        // Read before the deletion test, because a section changed here outlives its deletion on
        // the server. dropUnseen leaves it too, as it removes only clean sections.
        const bool isDirty = dirty(c, "desktop_sections", uuid);
        if (isDeleted(section)) {
            if (!isDirty)
                database_.desktopSections().remove(c, Condition::equals("uuid", uuid));
            continue;
        }
        const long long id = requiredInteger(section, "id");
        const QString projectUuid = requiredText(section, "project_uuid");
        const auto version = numberAsInteger(section, "version");
        seen.sections.insert(uuid);
        if (isDirty) {
            setServerId(c, desktopSectionsTable(), uuid, id);
            continue;
        }
        DesktopSectionsCompanion row = DesktopSectionsCompanion::insert(uuid, kit::encodeDocument(section), projectUuid);
        row.dirty = false;
        row.updatedAt = timeAt(section, "updated_at");
        row.serverId = id;
        row.version = version.value_or(0);
        database_.desktopSections().insertOnConflictUpdate(c, row);
    }

    for (const Json& test : listOf(data, "dcp_tests")) {
        const QString uuid = requiredText(test, "uuid");
        const auto holeUuid = kit::strictString(test, "location_uuid");
        // A test needs a hole to hang on, so one sent without a hole uuid is handled like a
        // deleted one.
        if (!holeUuid || isDeleted(test)) {
            database_.dcpTests().remove(c, Condition::equals("uuid", uuid));
            continue;
        }
        const auto version = numberAsInteger(test, "version");
        seen.dcpTests.insert(uuid);
        // Nothing is taken over for a dirty test, not even a server id: subjectTable shows that
        // this table takes none.
        if (dirty(c, "dcp_tests", uuid))
            continue;
        DcpTestsCompanion row = DcpTestsCompanion::insert(uuid, kit::encodeDocument(test), *holeUuid);
        row.updatedAt = timeAt(test, "updated_at");
        row.version = version.value_or(0);
        database_.dcpTests().insertOnConflictUpdate(c, row);
    }

    static const Json noResults = Json::object();
    const Json& labResults = member(data, "lab_results").is_object() ? member(data, "lab_results") : noResults;
    // The kept names must carry the same "lab_results:" prefix as the stored keys. An incremental
    // answer skips this, so results it does not mention stay.
    if (!incremental) {
        QStringList keep;
        for (auto it = labResults.begin(); it != labResults.end(); ++it)
            keep.push_back("lab_results:" + kit::toQString(it.key()));
        kit::deleteMetaWithPrefix(c, QStringLiteral("lab_results:"), keep);
    }
    for (auto it = labResults.begin(); it != labResults.end(); ++it) {
        // A result {"A": 1} is stored as {"samples": {"A": 1}}. One that is empty or not an object
        // is passed on as no text at all, not as an empty document.
        const bool empty = !it.value().is_object() || it.value().empty();
        std::optional<QString> text;
        if (!empty)
            text = kit::toQString(kit::dumpJson(Json{{"samples", it.value()}}));
        kit::writeMeta(c, "lab_results:" + kit::toQString(it.key()), text);
    }

    // Has to follow the job and investigation loops, since it judges by the stored documents. A
    // job closed long ago that the server still sends is written above and removed again here.
    pruneClosedJobs(c, now);

    if (!incremental)
        dropUnseen(c, seen);
    return pulled;
}

// The caller has already turned the hole's investigation id into a uuid. The hole row is written
// before its contents, and each nested row is then judged by its own dirty mark, so a dirty hole
// still receives new records and photos.
int SyncTables::applyLocation(Connection& c, const Json& hole, const QString& investigationUuid, Seen& seen) const
{
    const QString uuid = requiredText(hole, "uuid");
    const long long id = requiredInteger(hole, "id");
    const auto version = kit::strictInteger(hole, "version");
    seen.holes.insert(uuid);
    seen.holeIds.insert(id);

    // Checked before this hole is written. A missing or null value means no records, while an
    // array throws.
    const Json& records = member(hole, "records");
    if (!records.is_null() && !records.is_object())
        throw kit::JsonFormatError("records", "an object");
    // The nested lists are cut from the copy because their rows are stored in tables of their own;
    // left in, they would be kept twice and the copy in the document would grow stale.
    Json document = hole;
    document.erase("records");
    document.erase("photos");
    document.erase("references");
    // An array under these keys, such as [], is stored as {}, so readers of the document find an
    // object there.
    for (const char* key : {"borehole_data", "test_pit_data"}) {
        auto it = document.find(key);
        if (it != document.end() && it->is_array())
            *it = Json::object();
    }

    // The stored version is left alone along with the document, so a dirty hole keeps the version
    // its changes were made on.
    if (dirty(c, "locations", uuid)) {
        setServerId(c, locationsTable(), uuid, id);
    } else {
        LocationsCompanion row = LocationsCompanion::insert(uuid, kit::encodeDocument(document), investigationUuid);
        row.dirty = false;
        row.updatedAt = timeAt(hole, "updated_at");
        row.serverId = id;
        row.version = version.value_or(0);
        database_.locations().insertOnConflictUpdate(c, row);
    }

    if (records.is_object()) {
        for (auto entry = records.begin(); entry != records.end(); ++entry) {
            if (!entry.value().is_array())
                continue;
            // The key of the group is the record's type; the rows are filed under it, and the
            // hole's uuid becomes their parent.
            const QString recordType = kit::toQString(entry.key());
            for (const Json& record : entry.value()) {
                const QString recordUuid = requiredText(record, "uuid");
                if (isDeleted(record)) {
                    forgetRecord(c, recordUuid);
                    continue;
                }
                const auto recordVersion = kit::strictInteger(record, "version");
                seen.records.insert(recordUuid);
                if (dirty(c, "log_records", recordUuid))
                    continue;
                LogRecordsCompanion row =
                    LogRecordsCompanion::insert(recordUuid, kit::encodeDocument(record), recordType, uuid);
                row.dirty = false;
                row.updatedAt = timeAt(record, "updated_at");
                row.version = recordVersion.value_or(0);
                database_.logRecords().insertOnConflictUpdate(c, row);
            }
        }
    }

    for (const Json& sheet : listOf(hole, "references")) {
        const QString sheetUuid = requiredText(sheet, "uuid");
        if (isDeleted(sheet)) {
            forgetSheet(c, sheetUuid);
            continue;
        }
        const auto sheetVersion = kit::strictInteger(sheet, "version");
        seen.sheets.insert(sheetUuid);
        if (dirty(c, "field_sheets", sheetUuid))
            continue;
        FieldSheetsCompanion row = FieldSheetsCompanion::insert(sheetUuid, kit::encodeDocument(sheet), uuid);
        row.updatedAt = timeAt(sheet, "updated_at");
        // The row came from the server, so the uploader must not send it back. The same holds for
        // the photos below.
        row.uploaded = true;
        row.version = sheetVersion.value_or(0);
        row.dirty = false;
        database_.fieldSheets().insertOnConflictUpdate(c, row);
    }

    for (const Json& photo : listOf(hole, "photos")) {
        const QString photoUuid = requiredText(photo, "uuid");
        if (isDeleted(photo)) {
            forgetPhoto(c, photoUuid);
            continue;
        }
        const auto photoVersion = kit::strictInteger(photo, "version");
        seen.photos.insert(photoUuid);
        if (dirty(c, "photos", photoUuid))
            continue;
        PhotosCompanion row = PhotosCompanion::insert(photoUuid, kit::encodeDocument(photo), uuid);
        row.updatedAt = timeAt(photo, "updated_at");
        row.uploaded = true;
        row.version = photoVersion.value_or(0);
        row.dirty = false;
        database_.photos().insertOnConflictUpdate(c, row);
    }
    // The hole counts once, however many records, sheets and photos came with it.
    return 1;
}

// Expects a Seen filled from a full answer; with a partial one it would remove rows that merely
// did not change. Jobs carry no dirty test and go whenever they were not sent. Investigations and
// holes go first, and projects last, because the project test looks at the investigations that are
// left.
void SyncTables::dropUnseen(Connection& c, const Seen& seen) const
{
    const QString jobs = jsonList(seen.jobs);
    const QString tests = jsonList(seen.dcpTests);
    const QString investigations = jsonList(seen.investigations);
    const QString holes = jsonList(seen.holes);
    const QString records = jsonList(seen.records);
    const QString photos = jsonList(seen.photos);
    const QString sheets = jsonList(seen.sheets);
    const QString sections = jsonList(seen.sections);
    const QString projects = jsonList(seen.projects);

    c.execute(R"(DELETE FROM "jobs" WHERE "uuid" NOT IN (SELECT value FROM json_each(?)))", {jobs});
    c.execute(R"(DELETE FROM "dcp_tests" WHERE "dirty" = 0 AND "uuid" NOT IN (SELECT value FROM json_each(?)))", {tests});
    // With keepDirty true, an investigation the server no longer sends stays as long as one of its
    // holes has unsent changes; its clean holes go.
    for (const QString& uuid : uuidsOf(c, R"(SELECT "uuid" FROM "investigations"
                                               WHERE "dirty" = 0 AND "uuid" NOT IN (SELECT value FROM json_each(?)))",
                                       {investigations}))
        forgetInvestigation(c, uuid, true);
    for (const QString& uuid : uuidsOf(c, R"(SELECT "uuid" FROM "locations"
                                               WHERE "dirty" = 0 AND "uuid" NOT IN (SELECT value FROM json_each(?)))",
                                       {holes}))
        forgetLocation(c, uuid);
    // Only records of holes in the answer are judged. If a dirty hole was not sent, its records
    // were not sent either, and their absence says nothing, so they stay with the hole.
    c.execute(R"(DELETE FROM "log_records" WHERE "dirty" = 0 AND "uuid" NOT IN (SELECT value FROM json_each(?1))
                 AND "location_uuid" IN (SELECT value FROM json_each(?2)))",
              {records, holes});
    // A photo whose image has not reached the server yet is written clean; it stays until
    // its upload is done.
    for (const QString& uuid : uuidsOf(c, R"(SELECT "uuid" FROM "photos"
                                               WHERE "dirty" = 0 AND "uploaded" = 1
                                               AND "uuid" NOT IN (SELECT value FROM json_each(?1))
                                               AND "location_uuid" IN (SELECT value FROM json_each(?2)))",
                                       {photos, holes}))
        forgetPhoto(c, uuid);
    for (const QString& uuid : uuidsOf(c, R"(SELECT "uuid" FROM "field_sheets"
                                               WHERE "dirty" = 0 AND "uploaded" = 1
                                               AND "uuid" NOT IN (SELECT value FROM json_each(?1))
                                               AND "location_uuid" IN (SELECT value FROM json_each(?2)))",
                                       {sheets, holes}))
        forgetSheet(c, uuid);
    // A section without a server id has not been confirmed by the server, so its absence from the
    // answer is no reason to remove it.
    c.execute(R"(DELETE FROM "desktop_sections" WHERE "dirty" = 0 AND "server_id" IS NOT NULL
                 AND "uuid" NOT IN (SELECT value FROM json_each(?)))",
              {sections});
    // A project stays while an investigation still points to it. The inner IS NOT NULL is needed:
    // in SQL, NOT IN over a list that contains a NULL is never true, so a single investigation
    // without a project would stop every removal.
    c.execute(R"(DELETE FROM "projects" WHERE "dirty" = 0 AND "uuid" NOT IN (SELECT value FROM json_each(?))
                 AND "uuid" NOT IN (SELECT "project_uuid" FROM "investigations" WHERE "project_uuid" IS NOT NULL))",
              {projects});
}

void SyncTables::pruneClosedJobs(Connection& c, const QDateTime& now) const
{
    // Run on 31 March, this gives the same time on 1 March. The comparisons below are strict, so
    // something closed exactly 30 days ago stays for now.
    const QDateTime cutOff = now.toUTC().addSecs(-closedJobAge);
    std::vector<long long> closedJobs;
    for (const Job& job : database_.jobs().select(c)) {
        const Json document = kit::decodeDocument(job.data);
        // The cancellation time is read only when there is no usable completion time. A job with
        // neither is still open and is kept.
        auto closed = timeAt(document, "completed_at");
        if (!closed)
            closed = timeAt(document, "cancelled_at");
        if (closed && *closed < cutOff)
            closedJobs.push_back(job.serverId);
    }
    // The jobs were collected first, so the table is not changed while it is being read. keepDirty
    // is true here: age alone must not discard a hole with unsent changes.
    for (long long serverId : closedJobs)
        forgetJob(c, serverId, true);

    // An investigation without a job has no closing time to go by. It counts as closed when its
    // status is "final" and its last update is older than the cut-off; without a readable update
    // time it stays.
    QStringList finals;
    for (const Investigation& investigation :
         database_.investigations().select(c, Condition::equals("job_id", std::nullopt))) {
        const Json document = kit::decodeDocument(investigation.data);
        const auto updated = timeAt(document, "updated_at");
        if (member(document, "status") == Json("final") && updated && *updated < cutOff)
            finals.push_back(investigation.uuid);
    }
    for (const QString& uuid : finals)
        forgetInvestigation(c, uuid, true);
}

// Removes the job only when none of its investigations is left. The table is asked after each call
// because forgetInvestigation does not report whether it kept the row.
void SyncTables::forgetJob(Connection& c, long long serverId, bool keepDirty) const
{
    bool kept = false;
    for (const QString& uuid : uuidsOf(c, R"(SELECT "uuid" FROM "investigations" WHERE "job_id" = ?)", {serverId})) {
        forgetInvestigation(c, uuid, keepDirty);
        kept = kept || c.queryValue(R"(SELECT 1 FROM "investigations" WHERE "uuid" = ?)", {uuid}).has_value();
    }
    if (!kept)
        database_.jobs().remove(c, Condition::equals("server_id", serverId));
}

// With one clean and one dirty hole, keepDirty true removes the clean hole and keeps the dirty one
// together with the investigation, so that the hole still has its parent. With false, both holes
// and the investigation go.
void SyncTables::forgetInvestigation(Connection& c, const QString& uuid, bool keepDirty) const
{
    bool kept = false;
    for (const Location& hole : database_.locations().select(c, Condition::equals("investigation_uuid", uuid))) {
        if (!keepDirty || !hole.dirty)
            forgetLocation(c, hole.uuid);
        else
            kept = true;
    }
    if (!kept)
        database_.investigations().remove(c, Condition::equals("uuid", uuid));
}

// The contents go before the hole, since they are found through its uuid. Their own dirty marks
// are not looked at; whether a hole may go is decided by the caller.
void SyncTables::forgetLocation(Connection& c, const QString& uuid) const
{
    for (const QString& record : uuidsOf(c, R"(SELECT "uuid" FROM "log_records" WHERE "location_uuid" = ?)", {uuid}))
        forgetRecord(c, record);
    for (const QString& photo : uuidsOf(c, R"(SELECT "uuid" FROM "photos" WHERE "location_uuid" = ?)", {uuid}))
        forgetPhoto(c, photo);
    for (const QString& sheet : uuidsOf(c, R"(SELECT "uuid" FROM "field_sheets" WHERE "location_uuid" = ?)", {uuid}))
        forgetSheet(c, sheet);
    database_.locations().remove(c, Condition::equals("uuid", uuid));
    kit::orphanMutations(c, uuid);
}

void SyncTables::forgetRecord(Connection& c, const QString& uuid) const
{
    database_.logRecords().remove(c, Condition::equals("uuid", uuid));
    kit::orphanMutations(c, uuid);
}

void SyncTables::forgetSheet(Connection& c, const QString& uuid) const
{
    database_.fieldSheets().remove(c, Condition::equals("uuid", uuid));
    database_.photoFiles().remove(c, Condition::equals("uuid", uuid));
}

void SyncTables::forgetPhoto(Connection& c, const QString& uuid) const
{
    database_.photos().remove(c, Condition::equals("uuid", uuid));
    // Photos and field sheets keep their images in the same table under their uuid, so the image
    // stays when a sheet with this uuid still needs it.
    c.execute(R"(DELETE FROM "photo_files" WHERE "uuid" = ?1
                 AND NOT EXISTS (SELECT 1 FROM "field_sheets" WHERE "uuid" = ?1))",
              {uuid});
}

namespace {

// Says which columns a subject's table can take, so that applied does not assign one it has no use
// for. The reference must point at a table description that outlives this value.
struct SubjectTable {
    const kit::TableInfo& table;
    bool takesVersion;
    bool takesServerId;
};

SubjectTable subjectTable(const QString& subjectType)
{
    if (subjectType == u"projects")
        return {projectsTable(), false, true};
    if (subjectType == u"geo_subsurface_investigations")
        return {investigationsTable(), false, true};
    if (subjectType == u"geo_subsurface_locations")
        return {locationsTable(), true, true};
    if (subjectType == u"desktop_sections")
        return {desktopSectionsTable(), true, true};
    if (subjectType == u"geo_subsurface_references")
        return {fieldSheetsTable(), true, false};
    if (subjectType == u"geo_subsurface_dcp_tests")
        return {dcpTestsTable(), true, false};
    if (subjectType == u"geo_subsurface_photos")
        return {photosTable(), true, false};
    // Record types are open-ended: their subject is "geo_subsurface_" followed by the type, so
    // there is no fixed name to compare. Any subject not listed above lands here, which means a
    // new table needs its own test before this line.
    return {logRecordsTable(), true, false};
}

} // namespace

// stillPending becomes the dirty mark: while more changes wait for the row, it stays dirty and the
// next pull leaves its document alone. For a project, a version of 4 and a server id of 12 store
// only the 12. An absent version or id leaves the stored one as it is.
void SyncTables::applied(Connection& c, const kit::Mutation& mutation, std::optional<long long> serverId,
                         bool stillPending, std::optional<long long> version) const
{
    const SubjectTable target = subjectTable(mutation.subjectType);
    kit::Assignments values{{"dirty", stillPending}};
    if (version && target.takesVersion)
        values.push_back({"version", *version});
    if (serverId && target.takesServerId)
        values.push_back({"server_id", *serverId});
    kit::updateRows(c, target.table, values, Condition::equals("uuid", mutation.uuid));
}

// True means the conflict is settled here; false leaves it to the caller, as for other subjects,
// an answer without the server's record, or a section no longer stored. When both sides changed a
// section, the local content lives on as a new section with its own uuid, and the original row
// takes the server's content.
bool SyncTables::resolveConflict(Connection& c, const kit::Mutation& mutation, const Json& verdict,
                                 const kit::MutationQueue& queue, const QDateTime& now) const
{
    if (mutation.subjectType != u"desktop_sections")
        return false;
    const Json& serverRecord = member(verdict, "server_record");
    if (serverRecord.is_null())
        return false;
    if (!serverRecord.is_object())
        throw kit::JsonFormatError("server_record", "an object");
    const auto local = database_.desktopSections().single(c, Condition::equals("uuid", mutation.uuid));
    if (!local)
        return false;

    const Json document = kit::decodeDocument(local->data);
    const Json& name = member(document, "name");
    // "North" becomes "North (copy from this computer)"; a section without a text name starts from
    // "Section".
    const QString copyName = (name.is_string() ? kit::toQString(name.get<std::string>()) : QStringLiteral("Section"))
                             + QStringLiteral(" (copy from this computer)");
    const QString copyUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Tested before the first write, so a malformed document throws without leaving a copy behind.
    const Json& inner = member(document, "document");
    if (!inner.is_null() && !inner.is_object())
        throw kit::JsonFormatError("document", "an object");
    // The name is held both in the row's document and in the inner one, so both are changed to
    // agree.
    Json copyInner = inner.is_object() ? inner : Json::object();
    copyInner["name"] = kit::toStdString(copyName);
    Json copy = document;
    copy["uuid"] = kit::toStdString(copyUuid);
    copy["name"] = kit::toStdString(copyName);
    copy["document"] = copyInner;

    DesktopSectionsCompanion row = DesktopSectionsCompanion::insert(copyUuid, kit::encodeDocument(copy), local->projectUuid);
    row.dirty = true;
    row.updatedAt = now.toUTC();
    database_.desktopSections().insert(c, row);

    const Json& kind = member(document, "kind");
    // The copy is unknown to the server and so goes out as a create, with its project as parent.
    // Only these three keys are sent, not the whole local document, and a missing kind is sent as
    // "section".
    queue.enqueue(c, QStringLiteral("create"), QStringLiteral("desktop_sections"), copyUuid,
                  Json{{"name", kit::toStdString(copyName)},
                       {"kind", kind.is_null() ? Json("section") : kind},
                       {"document", copyInner}},
                  kit::MutationContext{.parentUuid = local->projectUuid});

    // The server's name, kind and document win; a key the server's copy lacks keeps the
    // local value rather than becoming null.
    Json settled = document;
    for (const char* key : {"name", "kind", "document"}) {
        auto it = serverRecord.find(key);
        if (it != serverRecord.end())
            settled[key] = *it;
    }
    DesktopSectionsCompanion update;
    update.data = kit::encodeDocument(settled);
    // Later changes must build on the server's version: with 4 stored and 6 in the verdict, the
    // row moves to 6. Without one, the stored version stays. The row is then clean, so the next
    // pull may overwrite it.
    update.version = numberAsInteger(verdict, "server_version").value_or(local->version);
    update.dirty = false;
    database_.desktopSections().update(c, update, Condition::equals("uuid", mutation.uuid));
    return true;
}

// These two tables are written without a dirty test, so no marked change is lost by emptying them.
// The other tables can hold unsent work and are left alone.
void SyncTables::clearPulledData(Connection& c) const
{
    database_.jobs().remove(c);
    database_.claims().remove(c);
}

} // namespace drelk

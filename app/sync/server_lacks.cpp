/*
 * Finds the local rows missing from a whole pull answer and puts them back on their way to the
 * server. sentIn flattens the nested answer into maps from uuid to version, one for each kind of
 * row. resendTable compares a table with its map and swaps a lost row's pending mutations for one
 * update made by wholeRow, while uploadAgain only clears the uploaded mark of photos and sheets.
 * The queue receives rows in the order of the table list in resendWhatServerLacks, so that list
 * must keep parents ahead of their children.
 */
#include "app/sync/server_lacks.h"

#include "core/src/db/connection.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"
#include "core/src/sync/sync_engine.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Connection;
using kit::Json;

namespace {

// The rows the server sent, by uuid, with their versions (0 where a row carries none).
using ServerRows = QHash<QString, long long>;

void note(ServerRows& rows, const Json& object)
{
    if (!object.is_object() || !object.contains("uuid") || !object["uuid"].is_string())
        return;
    // A row with a deletion time is not noted, so the later lookups treat it like one that was not
    // sent at all.
    if (object.contains("deleted_at") && !object["deleted_at"].is_null())
        return;
    const auto version = kit::strictNumber(object, "version");
    rows.insert(kit::toQString(object["uuid"].get<std::string>()), version ? static_cast<long long>(*version) : 0);
}

struct Sent {
    ServerRows projects, investigations, holes, records, photos, sheets, sections, dcpTests;
};

Sent sentIn(const Json& pull)
{
    Sent sent;
    const auto list = [&pull](const char* key) -> const Json& {
        // The null value is static because the lambda returns a reference, which must not point at
        // a local that has gone.
        static const Json none;
        return kit::SyncEngine::list(pull.is_object() && pull.contains(key) ? pull[key] : none);
    };
    for (const Json& project : list("projects"))
        note(sent.projects, project);
    for (const Json& investigation : list("investigations"))
        note(sent.investigations, investigation);
    for (const Json& section : list("desktop_sections"))
        note(sent.sections, section);
    for (const Json& test : list("dcp_tests"))
        note(sent.dcpTests, test);
    for (const Json& hole : list("locations")) {
        note(sent.holes, hole);
        if (!hole.is_object())
            continue;
        // Records are grouped by type in the answer, but the uuid alone identifies them here, so
        // the groups share one map.
        if (hole.contains("records") && hole["records"].is_object())
            for (const auto& [type, records] : hole["records"].items())
                for (const Json& record : kit::SyncEngine::list(records))
                    note(sent.records, record);
        const Json photos = hole.value("photos", Json());
        for (const Json& photo : kit::SyncEngine::list(photos))
            note(sent.photos, photo);
        const Json sheets = hole.value("references", Json());
        for (const Json& sheet : kit::SyncEngine::list(sheets))
            note(sent.sheets, sheet);
    }
    return sent;
}

// What the server keeps of its own in a row's document, and what the device keeps only here.
Json wholeRow(const QString& document)
{
    Json attributes = kit::decodeDocument(document);
    if (!attributes.is_object())
        return Json::object();
    // The nested lists go too: records, photos and sheets have tables of their own and are sent
    // again from there, not inside the hole's update.
    for (const char* key : {"id", "uuid", "version", "updated_at", "deleted_at", "investigation_id", "project", "records",
                            "photos", "references"})
        attributes.erase(key);
    // Keys with a leading underscore, such as "_upload_error", are the device's own notes. erase
    // already gives the next iterator, so the loop steps forward itself only when a key is kept.
    for (auto it = attributes.begin(); it != attributes.end();)
        it = !it.key().empty() && it.key()[0] == '_' ? attributes.erase(it) : std::next(it);
    return attributes;
}

// One table of rows the sync sends: where its rows' parents and subject types are.
struct SyncedTable {
    const char* name;
    const char* subject;      // the subject type, or null: "geo_subsurface_" + record_type
    const char* parentColumn; // null: no parent
    bool versioned;           // the server's version is kept here; else the server id tells
    ServerRows Sent::* sent;
};

void resendTable(Connection& c, const SyncedTable& table, const ServerRows& sent, const kit::MutationQueue& queue)
{
    const std::string parent = table.parentColumn ? std::string(", \"") + table.parentColumn + "\" AS parent" : ", NULL AS parent";
    const std::string type = table.subject ? ", NULL AS record_type" : ", \"record_type\"";
    const std::string version = table.versioned ? ", \"version\"" : ", 0 AS version";
    // A row that never got a version or a server id has not been accepted yet, so it fails this
    // test and its queued mutations stay as they are.
    const std::string once = table.versioned ? "\"version\" > 0" : "\"server_id\" IS NOT NULL";
    struct Lost {
        QString uuid, data;
        std::optional<QString> parent, recordType;
        std::optional<long long> serverVersion;
    };
    std::vector<Lost> lost;
    // The aliases give every table the same five columns, so one reader serves them all. For
    // projects the query asks for "uuid", "data", NULL AS parent, NULL AS record_type and 0 AS
    // version. Lost rows are collected first and written after the query has ended.
    c.query("SELECT \"uuid\", \"data\"" + parent + type + version + " FROM \"" + table.name + "\" WHERE " + once
                + " ORDER BY rowid",
            {}, [&](const kit::SqlRow& row) {
                const QString uuid = row.text("uuid");
                const auto found = sent.constFind(uuid);
                // With version 5 stored here, a sent version of 5 or 7 means nothing is lost,
                // while 3 marks the row as lost with server version 3. In a table without
                // versions, being in the answer is enough.
                if (found != sent.constEnd() && (!table.versioned || *found >= row.integer("version")))
                    return;
                lost.push_back({uuid, row.text("data"), row.optionalText("parent"), row.optionalText("record_type"),
                                found == sent.constEnd() ? std::nullopt : std::optional<long long>(*found)});
            });
    for (const Lost& row : lost) {
        // The row's whole document stands for its pending changes, queued after its parent's.
        c.execute("DELETE FROM \"mutations\" WHERE \"uuid\" = ? AND \"status\" = 'pending'", {row.uuid});
        const QString subject =
            table.subject ? QString::fromLatin1(table.subject) : QStringLiteral("geo_subsurface_") + row.recordType.value_or(QString());
        // The update carries the version the server sent, not the newer one stored here; it is
        // empty when the server has no such row.
        queue.enqueue(c, QStringLiteral("update"), subject, row.uuid, wholeRow(row.data), {row.parent, row.serverVersion});
        c.execute(std::string("UPDATE \"") + table.name + "\" SET \"dirty\" = 1 WHERE \"uuid\" = ?", {row.uuid});
    }
}

// Photos and field sheets reach the server by upload: one it lacks is uploaded again when
// its image is on this device.
void uploadAgain(Connection& c, const char* table, const ServerRows& sent)
{
    std::vector<QString> lost;
    c.query(std::string("SELECT \"uuid\" FROM \"") + table + "\" WHERE \"uploaded\" = 1 AND \"uuid\" IN "
                "(SELECT \"uuid\" FROM \"photo_files\")",
            {}, [&](const kit::SqlRow& row) {
                if (!sent.contains(row.text("uuid")))
                    lost.push_back(row.text("uuid"));
            });
    // The cleared mark also protects the row in SyncTables::dropUnseen, which removes only photos
    // and sheets marked as uploaded.
    for (const QString& uuid : lost)
        c.execute(std::string("UPDATE \"") + table + "\" SET \"uploaded\" = 0 WHERE \"uuid\" = ?", {uuid});
}

} // namespace

void resendWhatServerLacks(Connection& c, const Json& pull, const kit::MutationQueue& queue)
{
    const Sent sent = sentIn(pull);
    // A project comes before its investigations, an investigation before its holes, and a hole
    // before its records and tests. A new table has to be placed after its parent.
    static const SyncedTable tables[] = {
        {"projects", "projects", nullptr, false, &Sent::projects},
        {"investigations", "geo_subsurface_investigations", "project_uuid", false, &Sent::investigations},
        {"locations", "geo_subsurface_locations", "investigation_uuid", true, &Sent::holes},
        {"log_records", nullptr, "location_uuid", true, &Sent::records},
        {"desktop_sections", "desktop_sections", "project_uuid", true, &Sent::sections},
        {"dcp_tests", "geo_subsurface_dcp_tests", "location_uuid", true, &Sent::dcpTests},
    };
    for (const SyncedTable& table : tables)
        resendTable(c, table, sent.*table.sent, queue);
    uploadAgain(c, "photos", sent.photos);
    uploadAgain(c, "field_sheets", sent.sheets);
}

} // namespace drelk

#pragma once
// Helpers shared by the units of the repository: uuids, conditions, document merges and
// the writes that several concerns make (records, holes, documents, queued changes).

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/mutation_queue.h"

#include <QUuid>
#include <nlohmann/json.hpp>

namespace drelk::repository_internal {

using kit::Condition;
using kit::Connection;
using kit::Json;

inline QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

inline std::optional<long long> baseVersionOf(long long version)
{
    return version != 0 ? std::optional<long long>(version) : std::nullopt;
}

inline Condition byUuid(const QString& uuid) { return Condition::equals("uuid", uuid); }

// A list of texts as the JSON text that `json_each` reads.
inline QString jsonList(const QStringList& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(kit::toStdString(value));
    return kit::toQString(list.dump());
}

// The fields put over the document, a given key replacing the whole value.
inline Json merged(Json document, const Json& fields)
{
    for (auto it = fields.begin(); it != fields.end(); ++it)
        document[it.key()] = it.value();
    return document;
}

// Leaves out nulls and blank texts, trims the other texts; other values stay as they are.
inline Json withoutBlanks(const Json& fields)
{
    Json out = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it->is_null())
            continue;
        if (it->is_string()) {
            const QString text = kit::toQString(it->get<std::string>()).trimmed();
            if (!text.isEmpty())
                out[it.key()] = kit::toStdString(text);
            continue;
        }
        out[it.key()] = *it;
    }
    return out;
}

// Stores a new document of a row of `table` with the dirty flag set and updated-at now.
// The table names come from the fixed table descriptions only.
inline void writeDocument(Connection& c, const kit::TableInfo& table, const QString& uuid, const Json& document,
                   const QDateTime& now)
{
    c.execute(std::string("UPDATE \"") + table.name + "\" SET data = ?, dirty = 1, updated_at = ? WHERE uuid = ?",
              {kit::encodeDocument(document), now, uuid});
}

inline double recordDepth(const Json& document)
{
    auto it = document.find("top_depth");
    if (it == document.end() || it->is_null())
        it = document.find("depth");
    if (it == document.end() || it->is_null())
        return 0;
    return kit::readNumber(*it).value_or(0);
}

// Field sheets: the active one first, then by sort order.
inline long long sheetKey(const FieldSheet& sheet)
{
    const Json document = kit::decodeDocument(sheet.data);
    const long long order = static_cast<long long>(kit::readNumber(document, "sort_order").value_or(0));
    return kit::flag(document, "is_active") ? order - 100000 : order;
}

// The table that holds the rows of a subject type.
inline const kit::TableInfo& tableOfSubject(const QString& subjectType)
{
    if (subjectType == QLatin1String(Subjects::projects))
        return projectsTable();
    if (subjectType == QLatin1String(Subjects::investigations))
        return investigationsTable();
    if (subjectType == QLatin1String(Subjects::locations))
        return locationsTable();
    if (subjectType == QLatin1String(Subjects::photos))
        return photosTable();
    if (subjectType == QLatin1String(Subjects::fieldSheets))
        return fieldSheetsTable();
    if (subjectType == QLatin1String(Subjects::dcpTests))
        return dcpTestsTable();
    if (subjectType == QLatin1String(Subjects::sections))
        return desktopSectionsTable();
    return logRecordsTable();
}

struct HoleRow {
    Location location;
    std::optional<Claim> claim;
    HoleSummary summary;
    bool operator==(const HoleRow&) const = default;
};

// Holes with the claim of their server id (the one read last when several name one).
inline std::vector<HoleRow> holesWithClaims(AppDatabase& db, Connection& c, const Condition& where)
{
    std::vector<std::pair<long long, Claim>> claims;
    for (Claim& claim : db.claims().select(c))
        claims.emplace_back(claim.locationId, std::move(claim));
    std::vector<HoleRow> out;
    for (Location& location : db.locations().select(c, where)) {
        std::optional<Claim> claim;
        if (location.serverId)
            for (const auto& [id, row] : claims)
                if (id == *location.serverId)
                    claim = row;
        HoleSummary summary = HoleSummary::of(location.data);
        out.push_back({std::move(location), std::move(claim), std::move(summary)});
    }
    return out;
}

inline long long countOf(Connection& c, std::string_view sql, const kit::SqlValues& values)
{
    const auto value = c.queryValue(sql, values);
    if (!value)
        return 0;
    const auto* number = std::get_if<long long>(&value->variant());
    return number ? *number : 0;
}

inline void deleteMutationsOf(Connection& c, const QStringList& uuids)
{
    c.execute("DELETE FROM mutations WHERE uuid IN (SELECT value FROM json_each(?))", {jsonList(uuids)});
}

// Writes one log record (dirty, stamped) over its stored document and queues its change;
// gives the document written.
inline Json writeRecord(AppDatabase& db, const kit::MutationQueue& queue, Connection& c, const std::optional<LogRecord>& existing,
                 const Json& previous, const Json& changes, const QString& uuid, const QString& type, const QString& hole,
                 const QDateTime& now)
{
    Json doc = merged(existing ? previous : Json::object(), changes);
    doc["uuid"] = kit::toStdString(uuid);
    LogRecordsCompanion row = LogRecordsCompanion::insert(uuid, kit::encodeDocument(doc), type, hole);
    row.version = existing ? existing->version : 0;
    row.dirty = true;
    row.updatedAt = now;
    db.logRecords().insertOnConflictUpdate(c, row);
    queue.enqueue(c, existing ? "update" : "create", Subjects::record(type), uuid, changes,
                  {hole, existing ? baseVersionOf(existing->version) : std::nullopt});
    return doc;
}

// Inserts a new hole (dirty, stamped) with its fields and "uuid" and queues its creation.
inline void insertLocation(AppDatabase& db, const kit::MutationQueue& queue, Connection& c, const QString& uuid,
                    const Json& fields, const QString& investigation, const QDateTime& now)
{
    Json document = fields;
    document["uuid"] = kit::toStdString(uuid);
    LocationsCompanion row = LocationsCompanion::insert(uuid, kit::encodeDocument(document), investigation);
    row.dirty = true;
    row.updatedAt = now;
    db.locations().insert(c, row);
    queue.enqueue(c, "create", Subjects::locations, uuid, fields, {investigation, std::nullopt});
}

} // namespace drelk::repository_internal

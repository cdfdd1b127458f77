#include "core/src/db/core_tables.h"

#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace kit {

const TableInfo& mutationsTable()
{
    static const TableInfo table{
        "mutations",
        {
            {"client_operation_id", "clientOperationId", "TEXT"},
            {"subject_type", "subjectType", "TEXT"},
            {"operation", "operation", "TEXT"},
            {"uuid", "uuid", "TEXT"},
            {"parent_uuid", "parentUuid", "TEXT", true},
            {"base_version", "baseVersion", "INTEGER", true},
            {"attributes", "attributes", "TEXT"},
            {"status", "status", "TEXT", false, "'pending'"},
            {"result", "result", "TEXT", true},
            {"attempts", "attempts", "INTEGER", false, "0"},
            {"created_at", "createdAt", "INTEGER"},
        },
        "client_operation_id"};
    return table;
}

const TableInfo& photoFilesTable()
{
    static const TableInfo table{"photo_files",
                                 {
                                     {"uuid", "uuid", "TEXT"},
                                     {"bytes", "bytes", "BLOB"},
                                     {"width", "width", "INTEGER", true},
                                     {"height", "height", "INTEGER", true},
                                 }};
    return table;
}

const TableInfo& metaTable()
{
    static const TableInfo table{"meta", {{"key", "key", "TEXT"}, {"value", "value", "TEXT"}}, "key"};
    return table;
}

PhotoFile PhotoFile::read(const SqlRow& row)
{
    return {.uuid = row.text("uuid"),
            .bytes = row.blob("bytes"),
            .width = row.optionalInteger("width"),
            .height = row.optionalInteger("height")};
}

Json PhotoFile::toJson() const
{
    Json bytesList = Json::array();
    for (const char byte : bytes)
        bytesList.push_back(static_cast<unsigned char>(byte));
    return {{"uuid", toStdString(uuid)},
            {"bytes", bytesList},
            {"width", width ? Json(*width) : Json()},
            {"height", height ? Json(*height) : Json()}};
}

QString PhotoFile::toString() const { return describeRow("PhotoFile", toJson()); }

Assignments PhotoFilesCompanion::assignments() const
{
    Assignments out;
    uuid.addTo(out, "uuid");
    bytes.addTo(out, "bytes");
    width.addTo(out, "width");
    height.addTo(out, "height");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

MetaData MetaData::read(const SqlRow& row) { return {.key = row.text("key"), .value = row.text("value")}; }

Json MetaData::toJson() const { return {{"key", toStdString(key)}, {"value", toStdString(value)}}; }

QString MetaData::toString() const { return describeRow("MetaData", toJson()); }

Assignments MetaCompanion::assignments() const
{
    Assignments out;
    key.addTo(out, "key");
    value.addTo(out, "value");
    if (rowid)
        out.push_back({"rowid", *rowid});
    return out;
}

std::optional<QString> readMeta(Connection& connection, const QString& key)
{
    std::optional<QString> value;
    connection.query(R"(SELECT "value" FROM "meta" WHERE "key" = ?)", {key},
                     [&](const SqlRow& row) { value = row.text("value"); });
    return value;
}

void writeMeta(Connection& connection, const QString& key, const std::optional<QString>& value)
{
    if (value)
        connection.execute(R"(INSERT INTO "meta" ("key", "value") VALUES (?, ?)
                              ON CONFLICT ("key") DO UPDATE SET "value" = excluded."value")",
                           {key, *value});
    else
        connection.execute(R"(DELETE FROM "meta" WHERE "key" = ?)", {key});
}

void deleteMetaWithPrefix(Connection& connection, const QString& prefix, const QStringList& keep)
{
    Json kept = Json::array();
    for (const QString& key : keep)
        kept.push_back(toStdString(key));
    connection.execute(R"(DELETE FROM "meta" WHERE substr("key", 1, length(?1)) = ?1
                          AND "key" NOT IN (SELECT value FROM json_each(?2)))",
                       {prefix, toQString(dumpJson(kept))});
}

QCoro::Task<std::optional<QString>> readMeta(SyncDatabase& database, QString key)
{
    auto task = database.call([key](Connection& c) { return readMeta(c, key); });
    co_return co_await std::move(task);
}

QCoro::Task<void> writeMeta(SyncDatabase& database, QString key, std::optional<QString> value)
{
    auto task = database.call([key, value](Connection& c) { writeMeta(c, key, value); });
    co_await std::move(task);
}

} // namespace kit

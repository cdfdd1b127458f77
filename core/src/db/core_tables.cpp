/*
 * Describes the "photo_files" and "meta" tables by pairing each column with its row and companion
 * members, and reads, writes and deletes the named texts in "meta". The synchronous functions work
 * on a `Connection`; the coroutines pass the same work to the database and await its result.
 */
#include "core/src/db/core_tables.h"

#include "core/src/db/row_table.h"
#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace kit {

namespace {

const RowTable<PhotoFile, PhotoFilesCompanion>& photoFiles()
{
    using R = PhotoFile;
    using C = PhotoFilesCompanion;
    // Built on the first call and shared from then on; initialising a function's static is
    // thread-safe.
    static const auto table = RowTable<R, C>("photo_files")
                                  .column("uuid", "uuid", &R::uuid, &C::uuid)
                                  .column("bytes", "bytes", &R::bytes, &C::bytes)
                                  .column("width", "width", &R::width, &C::width)
                                  .column("height", "height", &R::height, &C::height);
    return table;
}

const RowTable<MetaData, MetaCompanion>& meta()
{
    static const auto table = RowTable<MetaData, MetaCompanion>("meta", "key")
                                  .column("key", "key", &MetaData::key, &MetaCompanion::key)
                                  .column("value", "value", &MetaData::value, &MetaCompanion::value);
    return table;
}

} // namespace

KIT_ROW_TABLE(PhotoFile, PhotoFilesCompanion, photoFilesTable, photoFiles)
KIT_ROW_TABLE(MetaData, MetaCompanion, metaTable, meta)

std::optional<QString> readMeta(Connection& connection, const QString& key)
{
    std::optional<QString> value;
    connection.query(R"(SELECT "value" FROM "meta" WHERE "key" = ?)", {key},
                     [&](const SqlRow& row) { value = row.text("value"); });
    return value;
}

void writeMeta(Connection& connection, const QString& key, const std::optional<QString>& value)
{
    // An empty text is a value and is stored; only an absent one deletes. The upsert relies on
    // "key" being unique, and deleting a missing key is no error.
    if (value)
        connection.execute(R"(INSERT INTO "meta" ("key", "value") VALUES (?, ?)
                              ON CONFLICT ("key") DO UPDATE SET "value" = excluded."value")",
                           {key, *value});
    else
        connection.execute(R"(DELETE FROM "meta" WHERE "key" = ?)", {key});
}

void deleteMetaWithPrefix(Connection& connection, const QString& prefix, const QStringList& keep)
{
    // The kept keys travel as one JSON array, so the SQL text is the same for any number of them
    // and its cached statement is reused. With none kept, NOT IN holds for every key.
    Json kept = Json::array();
    for (const QString& key : keep)
        kept.push_back(toStdString(key));
    // For prefix "a_", the key "a_b" matches, while "axb" starts with "ax" and stays. An empty
    // prefix matches every key.
    connection.execute(R"(DELETE FROM "meta" WHERE substr("key", 1, length(?1)) = ?1
                          AND "key" NOT IN (SELECT value FROM json_each(?2)))",
                       {prefix, toQString(dumpJson(kept))});
}

QCoro::Task<std::optional<QString>> readMeta(SyncDatabase& database, QString key)
{
    // The lambda carries its own copy of the key, as it runs on the database's worker thread.
    auto task = database.call([key](Connection& c) { return readMeta(c, key); });
    co_return co_await std::move(task);
}

QCoro::Task<void> writeMeta(SyncDatabase& database, QString key, std::optional<QString> value)
{
    auto task = database.call([key, value](Connection& c) { writeMeta(c, key, value); });
    co_await std::move(task);
}

} // namespace kit

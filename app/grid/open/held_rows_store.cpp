/*
 * Stores one JSON record per grid document in the database's meta table and reads it back, either
 * for one document or for all that have held rows. write, read and withHeldRows share the key
 * prefix and the record's two member names, so a change to either has to reach all three. Text
 * that does not parse, or has the wrong shape, is read as nothing held and raises no error.
 */
#include "app/grid/open/held_rows_store.h"

#include "core/src/db/core_tables.h"
#include "core/src/db/sync_database.h"
#include "core/src/json_values.h"

namespace drelk {

namespace {

const QString prefix = QStringLiteral("held_rows:");

// Parsing reports bad text by throwing; catching it here lets both readers test a plain optional.
std::optional<kit::Json> parsed(const QString& text)
{
    try {
        return kit::parseJson(text.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

HeldRowsStore::HeldRowsStore(kit::SyncDatabase& database) : database_(database) {}

QString HeldRowsStore::keyOf(const QString& documentId)
{
    return prefix + documentId;
}

QCoro::Task<> HeldRowsStore::write(QString documentId, kit::Json document, kit::Json rows)
{
    // Left without a value when the rows are no array or an empty one; writeMeta then gets no text
    // to store for the key.
    std::optional<QString> value;
    if (rows.is_array() && !rows.empty())
        value = kit::toQString(kit::dumpJson(kit::Json{{"document", std::move(document)}, {"rows", std::move(rows)}}));
    QCoro::Task<void> writing = kit::writeMeta(database_, keyOf(documentId), value);
    co_await writing;
}

QCoro::Task<kit::Json> HeldRowsStore::read(QString documentId)
{
    QCoro::Task<std::optional<QString>> reading = kit::readMeta(database_, keyOf(documentId));
    const std::optional<QString> value = co_await reading;
    const std::optional<kit::Json> record = value ? parsed(*value) : std::nullopt;
    if (!record || !record->is_object())
        co_return kit::Json::array();
    const kit::Json& rows = kit::listAt(*record, "rows");
    co_return rows.is_array() ? rows : kit::Json::array();
}

QCoro::Task<std::vector<HeldDocument>> HeldRowsStore::withHeldRows()
{
    auto selecting = database_.call([](kit::Connection& connection) {
        std::vector<std::pair<QString, QString>> found;
        // The prefix is compared as literal leading characters. With LIKE the underscore in it
        // would match any character.
        connection.query(R"(SELECT "key", "value" FROM "meta" WHERE substr("key", 1, length(?1)) = ?1 ORDER BY "key")",
                         {prefix}, [&](const kit::SqlRow& row) {
                             found.emplace_back(row.text("key"), row.text("value"));
                         });
        return found;
    });
    const std::vector<std::pair<QString, QString>> found = co_await std::move(selecting);
    std::vector<HeldDocument> documents;
    for (const auto& [key, value] : found) {
        const std::optional<kit::Json> record = parsed(value);
        // The contains test has to come before the lookup, because operator[] on a const JSON
        // object requires the key to exist.
        if (!record || !record->is_object() || !record->contains("document") || !(*record)["document"].is_object())
            continue;
        // Cuts the prefix off again, the reverse of keyOf: "held_rows:abc" gives the id "abc".
        documents.push_back({.id = key.mid(prefix.size()), .document = (*record)["document"]});
    }
    co_return documents;
}

} // namespace drelk

/*
 * Uploads of image files pass through one SQLite row each: announced, filled by a PUT, sealed by a
 * commit, then served by GET. announce makes the row and a write key, checkStore and storeObject
 * take the bytes under that key, and commit makes a separate read key, puts it in the URLs and
 * stores the synced photo or field sheet row. fetch then answers with a StoredFile that reads the
 * row piece by piece. The row's columns are the shared state: bytes tells whether content has
 * arrived, and committed_at closes the upload to further PUTs. Registration brings the table up to
 * date before it adds the routes.
 */
#include "server/media_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"
#include "server/sync_routes.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <vector>

namespace server {
namespace {

// NULL columns carry the state of an upload: no bytes until a PUT, no read_key_hash and
// committed_at until a commit. The size column holds the announced size, which may be larger than
// the bytes that arrive. IF NOT EXISTS leaves an existing table with the columns it has, so a new
// column also needs a step such as addAnnouncedAt.
constexpr const char* uploadsTable = R"(
    CREATE TABLE IF NOT EXISTS media_uploads (
        uuid TEXT PRIMARY KEY,
        key_hash TEXT NOT NULL,
        read_key_hash TEXT,
        user_uuid TEXT,
        subject_uuid TEXT NOT NULL,
        mime_type TEXT NOT NULL,
        size INTEGER NOT NULL,
        bytes BLOB,
        committed_at INTEGER,
        announced_at INTEGER
    );
)";

// An announced upload not committed within a day (its transfer or commit cut off by a
// lost link, a kill or a stop) is removed with what it holds; the device announces anew.
constexpr std::int64_t uploadLifetime = 86400;

void removeLapsedUploads(SQLite::Database& db)
{
    // An upload lapses at exactly one lifetime: announced at 100000, it goes once the clock reads
    // 186400. A row whose announced_at is NULL never matches the comparison, which is why
    // addAnnouncedAt stamps such rows first.
    SQLite::Statement lapsed(db, "DELETE FROM media_uploads WHERE committed_at IS NULL AND announced_at <= ?");
    lapsed.bind(1, static_cast<int64_t>(nowSeconds() - uploadLifetime));
    lapsed.exec();
}

// Uploads of earlier servers waiting for their commit count as announced now.
void addAnnouncedAt(SQLite::Database& db)
{
    // SQLite has no ADD COLUMN IF NOT EXISTS, so the column is looked up in the table's
    // description first; adding it twice would be an error.
    SQLite::Statement has(db, "SELECT COUNT(*) FROM pragma_table_info('media_uploads') WHERE name = 'announced_at'");
    has.executeStep();
    const bool present = has.getColumn(0).getInt() > 0;
    // Ends the query before the table it describes is altered.
    has.reset();
    if (!present)
        db.exec("ALTER TABLE media_uploads ADD COLUMN announced_at INTEGER");
    // Only uncommitted rows without a time are stamped, so running this at every start does not
    // lengthen the life of an upload already stamped.
    SQLite::Statement stamp(db, "UPDATE media_uploads SET announced_at = ? WHERE committed_at IS NULL AND announced_at IS NULL");
    stamp.bind(1, static_cast<int64_t>(nowSeconds()));
    stamp.exec();
}

// Uploads are kept with the digests of their keys: the write key of "upload_url" and,
// once committed, the read key of the file's URLs. Earlier servers kept one key as it
// was, for both; such a table is rebuilt with its key's digest in both places, its owner
// unknown, and an upload that holds its bytes counted as written.
void createMediaSchema(ServerContext& context)
{
    context.db.transaction([](SQLite::Database& db) {
        // A column named secret marks the old layout. The rebuilt table has none, so the
        // conversion runs once and later starts take the short path; hashing a second time would
        // turn digests into digests of digests and no key would match.
        SQLite::Statement plain(db, "SELECT COUNT(*) FROM pragma_table_info('media_uploads') WHERE name = 'secret'");
        plain.executeStep();
        const bool migrate = plain.getColumn(0).getInt() > 0;
        plain.reset();
        if (!migrate) {
            db.exec(uploadsTable);
            addAnnouncedAt(db);
            removeLapsedUploads(db);
            return;
        }
        // The old table gives up its name first, because uploadsTable creates media_uploads only
        // when no table has that name.
        db.exec("ALTER TABLE media_uploads RENAME TO media_uploads_plain");
        db.exec(uploadsTable);
        // The plain key goes into both digest columns for now and is replaced by its digest
        // further down. Rows that hold bytes get the current time as committed_at, so a PUT to
        // them is answered 409; rows without bytes stay open. user_uuid is not filled, and commit
        // reads that NULL as an unknown owner.
        SQLite::Statement copy(db, "INSERT INTO media_uploads (uuid, key_hash, read_key_hash, subject_uuid, mime_type, size, "
                                   "bytes, committed_at) SELECT uuid, secret, secret, subject_uuid, mime_type, size, bytes, "
                                   "CASE WHEN bytes IS NULL THEN NULL ELSE ? END FROM media_uploads_plain");
        copy.bind(1, static_cast<int64_t>(nowSeconds()));
        copy.exec();
        db.exec("DROP TABLE media_uploads_plain");
        // The new table already has the column, so here this just stamps the open uploads. They
        // have a full lifetime from now, so there is nothing lapsed to remove on this path.
        addAnnouncedAt(db);
        // The keys are gathered before the updates, so no row is changed while the same table is
        // still being read.
        std::vector<std::pair<std::string, std::string>> keys;
        SQLite::Statement read(db, "SELECT uuid, key_hash FROM media_uploads");
        while (read.executeStep())
            keys.emplace_back(read.getColumn(0).getString(), read.getColumn(1).getString());
        SQLite::Statement hash(db, "UPDATE media_uploads SET key_hash = ?, read_key_hash = ? WHERE uuid = ?");
        for (const auto& [uuid, key] : keys) {
            // A statement that has run must be reset before it can be bound again.
            hash.reset();
            hash.bind(1, sha256Hex(key));
            hash.bind(2, sha256Hex(key));
            hash.bind(3, uuid);
            hash.exec();
        }
    });
}

// Checks the announcement, then inserts a row that has neither bytes nor a read key. The write key
// leaves in upload_url while the table gets its digest, so the address cannot be rebuilt from the
// row later. The subject is stored as given; whether the server holds that hole is tested at
// commit.
void announce(ServerContext& context, const Request& req, Response& res)
{
    const Principal caller = authenticate(context, req);
    const Json body = readJsonObject(req);
    Fields fields(body);
    const std::string subjectType = fields.text("subject_type");
    const std::string subjectUuid = fields.text("subject_uuid");
    const std::string mimeType = fields.text("mime_type");
    // The order of the tests matters: presence and type come before the number is read. Zero is
    // accepted, and so is exactly maxStorageBody, 67108864 bytes; one byte more gets the 64 MB
    // message.
    if (!body.contains("size") || !body["size"].is_number_integer() || body["size"].get<long long>() < 0)
        fields.fail("size", "The size field is required.");
    else if (body["size"].get<long long>() > static_cast<long long>(maxStorageBody))
        fields.fail("size", "A file holds at most " + std::to_string(maxStorageBody / (1024 * 1024)) + " MB.");
    if (!fields.failed("mime_type") && mimeType != "image/jpeg" && mimeType != "image/png")
        fields.fail("mime_type", "Only JPEG and PNG images can be uploaded.");
    // Field errors are gathered up to here, and the values are used only after this call.
    fields.check();
    const std::string uuid = randomUuid();
    const std::string key = randomSecret(24);
    context.db.transaction([&](SQLite::Database& db) {
        // Lapsed uploads are cleared with each new announcement, so a server that runs for long
        // does not depend on a restart for it.
        removeLapsedUploads(db);
        SQLite::Statement insert(db, "INSERT INTO media_uploads (uuid, key_hash, user_uuid, subject_uuid, mime_type, size, "
                                     "announced_at) VALUES (?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, uuid);
        insert.bind(2, sha256Hex(key));
        insert.bind(3, caller.userUuid);
        insert.bind(4, subjectUuid);
        insert.bind(5, mimeType);
        insert.bind(6, static_cast<int64_t>(body["size"].get<long long>()));
        insert.bind(7, static_cast<int64_t>(nowSeconds()));
        insert.exec();
    });
    sendJson(res, 200,
             Json{{"upload_uuid", uuid},
                  {"upload_url", context.publicOrigin() + "/storage/" + uuid + "?key=" + key},
                  {"headers", Json{{"Content-Type", mimeType}}}});
}

// 403 unless the request's key has the digest `stored` (none: no key opens it).
void checkKey(const Request& req, const SQLite::Column& stored)
{
    // The digest of the given key is compared with the stored digest. A missing digest, a missing
    // key and a wrong key give the same answer. Before the commit read_key_hash is NULL, so a GET
    // is refused here even when the bytes have arrived.
    if (stored.isNull() || !req.has_param("key") || !sameSecret(stored.getString(), sha256Hex(req.get_param_value("key"))))
        throw HttpError(403, "forbidden", "The storage address is not valid.");
}

// The stored upload a PUT names, refused on its headers: unknown, already committed, a
// wrong key, or more bytes declared than announced.
void checkStore(ServerContext& context, const Request& req)
{
    // storeObject repeats these tests, because the row may change while the body is on its way,
    // for example through a commit.
    context.db.read([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT key_hash, size, committed_at IS NOT NULL FROM media_uploads WHERE uuid = ?");
        query.bind(1, req.matches[1]);
        if (!query.executeStep())
            throw HttpError(404, "not_found", "No such upload.");
        if (query.getColumn(2).getInt() != 0)
            throw HttpError(409, "already_stored", "This file is stored and can no longer be changed.");
        checkKey(req, query.getColumn(0));
        const std::string declared = req.get_header_value("Content-Length");
        // With 1000 bytes announced, a declared 1001 is refused here and 1000 passes. A request
        // without the header passes too, and storeObject then measures the file itself.
        if (!declared.empty() && std::stoll(declared) > query.getColumn(1).getInt64())
            throw HttpError(413, "too_large", "More bytes than announced.");
    });
}

// Copies the file into the row's `bytes` in pieces, so the upload is never whole in memory.
void copyIntoBlob(SQLite::Database& db, int64_t row, const std::filesystem::path& file, int64_t size)
{
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db.getHandle(), "main", "media_uploads", "bytes", row, 1, &blob) != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), sqlite3_errcode(db.getHandle()));
    std::ifstream in(file, std::ios::binary);
    std::vector<char> piece(256 * 1024);
    int rc = SQLITE_OK;
    // A file of 600000 bytes goes in pieces of 262144, 262144 and 75712. An empty file skips the
    // loop and leaves an empty blob.
    for (int64_t at = 0; at < size && rc == SQLITE_OK;) {
        const auto count = static_cast<std::streamsize>(std::min<int64_t>(static_cast<int64_t>(piece.size()), size - at));
        // Fewer bytes than asked for counts as a failure, so a file shorter than `size` is not
        // stored with zeros at its end.
        if (!in.read(piece.data(), count))
            rc = SQLITE_IOERR;
        else
            rc = sqlite3_blob_write(blob, piece.data(), static_cast<int>(count), static_cast<int>(at));
        at += count;
    }
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(db.getHandle(), rc);
}

// An upload is written once, with its write key, before its commit. Its body came to a
// file; it goes into the database in pieces.
void storeObject(ServerContext& context, const Request& req, Response& res)
{
    // When this returns true, nothing is stored and the response is left as the call made it.
    if (injectFault("storage", FaultStage::Before, res))
        return;
    const std::string uuid = req.matches[1];
    // The size is measured on the received file and does not rely on the declared length.
    const auto size = static_cast<int64_t>(std::filesystem::file_size(req.bodyFile));
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT key_hash, size, committed_at IS NOT NULL, rowid FROM media_uploads WHERE uuid = ?");
        query.bind(1, uuid);
        if (!query.executeStep())
            throw HttpError(404, "not_found", "No such upload.");
        if (query.getColumn(2).getInt() != 0)
            throw HttpError(409, "already_stored", "This file is stored and can no longer be changed.");
        checkKey(req, query.getColumn(0));
        // A body shorter than announced is accepted, and the blob takes the real size. A further
        // PUT before the commit replaces the earlier bytes.
        if (size > query.getColumn(1).getInt64())
            throw HttpError(413, "too_large", "More bytes than announced.");
        const int64_t row = query.getColumn(3).getInt64();
        // zeroblob reserves the space without building the content in memory. The update keeps the
        // rowid read above, which copyIntoBlob needs to open the blob.
        SQLite::Statement update(db, "UPDATE media_uploads SET bytes = zeroblob(?) WHERE uuid = ?");
        update.bind(1, size);
        update.bind(2, uuid);
        update.exec();
        copyIntoBlob(db, row, req.bodyFile, size);
    });
    sendJson(res, 200, Json::object());
}

// A committed file, read from its row in pieces as it is sent. Committed files do not change.
class StoredFile final : public BodySource {
public:
    StoredFile(Database& db, int64_t row, std::uint64_t size)
        : db_(db)
        , row_(row)
        , size_(size)
    {
    }
    std::uint64_t size() const override { return size_; }
    // Gives the full `length` bytes or an empty string. A range that reaches past the end of the
    // blob makes SQLite's read fail, so it gives the empty string as well.
    std::string read(std::uint64_t offset, std::size_t length) const override
    {
        std::string bytes(length, '\0');
        db_.read([&](SQLite::Database& db) {
            sqlite3_blob* blob = nullptr;
            int rc = sqlite3_blob_open(db.getHandle(), "main", "media_uploads", "bytes", row_, 0, &blob);
            if (rc == SQLITE_OK)
                rc = sqlite3_blob_read(blob, bytes.data(), static_cast<int>(length), static_cast<int>(offset));
            // SQLite allows closing a null handle, so this also serves the case where the open
            // failed.
            sqlite3_blob_close(blob);
            if (rc != SQLITE_OK)
                bytes.clear();
        });
        return bytes;
    }

private:
    Database& db_;
    const int64_t row_;
    const std::uint64_t size_;
};

// The committed file, with the read key of its URLs; ranges of it may be asked for.
void fetch(ServerContext& context, const Request& req, Response& res)
{
    const std::string uuid = req.matches[1];
    std::shared_ptr<StoredFile> file;
    std::string mimeType;
    context.db.transaction([&](SQLite::Database& db) {
        // length(bytes) is the size actually stored, not the announced one, so the answer's size
        // matches what read can deliver.
        SQLite::Statement query(db, "SELECT read_key_hash, bytes IS NULL, mime_type, rowid, length(bytes) FROM media_uploads "
                                    "WHERE uuid = ?");
        query.bind(1, uuid);
        if (!query.executeStep())
            throw HttpError(404, "not_found", "No such upload.");
        // The key is tested once, before the source is made; reads through the source do not test
        // it again.
        checkKey(req, query.getColumn(0));
        if (query.getColumn(1).getInt() != 0)
            throw HttpError(404, "not_found", "The upload holds no file yet.");
        mimeType = query.getColumn(2).getString();
        file = std::make_shared<StoredFile>(context.db, query.getColumn(3).getInt64(),
                                            static_cast<std::uint64_t>(query.getColumn(4).getInt64()));
    });
    res.status = 200;
    // No file content has been read so far. The source reads it from the row when asked, after
    // this transaction has ended.
    res.source = std::move(file);
    res.set_header("Content-Type", mimeType);
    res.ranges = true;
}

// Stores the photo or field sheet row of an upload, by the user who announced it, for a
// hole the server holds. The file's URLs carry a read key of their own; a repeated commit
// stores the row again with a new one.
void commit(ServerContext& context, const Request& req, Response& res)
{
    const Principal caller = authenticate(context, req);
    const std::string uuid = req.matches[1];
    const Json body = readJsonObject(req);
    Fields fields(body);
    const std::string photo = fields.optionalText("photo_uuid");
    const std::string sheet = fields.optionalText("reference_uuid");
    const std::string kind = fields.optionalText("kind");
    // Both ids get the same test, and an empty one is passed over here. Having neither is refused
    // further down, once the upload has been looked up.
    for (const auto& [key, value] : { std::pair { "photo_uuid", &photo }, std::pair { "reference_uuid", &sheet } })
        if (!fields.failed(key) && !value->empty() && !isUuid(*value))
            fields.fail(key, std::string("The ") + key + " field must be a UUID.");
    fields.check();
    Json answer;
    context.db.transaction([&](SQLite::Database& db) {
        // A missing row and a row still without bytes give the same 422 answer.
        SQLite::Statement query(db, "SELECT user_uuid, subject_uuid FROM media_uploads WHERE uuid = ? AND bytes IS NOT NULL");
        query.bind(1, uuid);
        if (!query.executeStep())
            throw HttpError(422, "invalid", "The file has not been stored yet.",
                            Json{{"upload_uuid", Json::array({"The file has not been stored yet."})}});
        // Uploads of earlier servers name no owner.
        if (!query.getColumn(0).isNull() && query.getColumn(0).getString() != caller.userUuid)
            throw HttpError(403, "forbidden", "This upload was made by another user.");
        const std::string hole = query.getColumn(1).getString();
        // The owner and the hole are copied out before this, since the columns can't be read after
        // the reset.
        query.reset();
        requireHole(db, hole);
        const std::string readKey = randomSecret(24);
        // Setting committed_at closes the upload: from here on checkStore and storeObject answer
        // 409.
        SQLite::Statement seal(db, "UPDATE media_uploads SET read_key_hash = ?, committed_at = ? WHERE uuid = ?");
        seal.bind(1, sha256Hex(readKey));
        seal.bind(2, static_cast<int64_t>(nowSeconds()));
        seal.bind(3, uuid);
        seal.exec();
        const std::string url = context.publicOrigin() + "/storage/" + uuid + "?key=" + readKey;
        // The caller's fields become the row's attributes, without the subject fields. The file's
        // id and URLs are set afterwards, so values the caller sent under those names are
        // replaced. The three sizes share one URL, as a single file is kept.
        Json attributes = body;
        for (const char* key : {"subject_type", "subject_uuid"})
            attributes.erase(key);
        attributes["media_file_uuid"] = uuid;
        attributes["preview_url"] = url;
        attributes["large_url"] = url;
        attributes["original_url"] = url;
        // A photo_uuid wins when both ids are sent. A reference_uuid counts only together with the
        // kind field_sheet.
        if (!photo.empty())
            answer = Json{{"photo", storeSyncRow(db, "geo_subsurface_photos", photo, hole, attributes, caller.deviceUuid)}};
        else if (kind == "field_sheet" && !sheet.empty())
            answer = Json{{"reference", storeSyncRow(db, "geo_subsurface_references", sheet, hole, attributes, caller.deviceUuid)}};
        else
            throw HttpError(422, "invalid", "The upload names no photo or field sheet.",
                            Json{{"photo_uuid", Json::array({"The upload names no photo or field sheet."})}});
    });
    sendJson(res, 200, answer);
}

} // namespace

// The table is made ready before any route can use it. The handlers keep a reference to the
// context, which must outlive the routes. The two storage routes are opened by the key in the
// address, while announce and commit need a signed-in caller.
void registerMediaRoutes(Routes& routes, ServerContext& context)
{
    createMediaSchema(context);
    routes.add("POST", "/api/v1/media/uploads", [&context](const auto& req, auto& res) { announce(context, req, res); },
               signedIn());
    routes.add("POST", "/api/v1/media/uploads/([0-9a-f-]+)/commit",
               [&context](const auto& req, auto& res) { commit(context, req, res); }, signedIn());
    routes.add("PUT", "/storage/([0-9a-f-]+)", [&context](const auto& req, auto& res) { storeObject(context, req, res); },
               RouteOptions { false, maxStorageBody, true, [&context](const Request& req) { checkStore(context, req); }, {} });
    routes.add("GET", "/storage/([0-9a-f-]+)", [&context](const auto& req, auto& res) { fetch(context, req, res); }, publicRoute());
}

} // namespace server

/*
 * Sends the images of photos and field sheets that are not yet marked uploaded, then fetches the
 * images of uploaded sheets that have none on this device. `uploadEach` runs the shared loop for
 * both tables and calls the table's own send method, which builds the form fields, uploads, and
 * writes the server's answer back into the row. A row's `uploaded` column is the only record of
 * progress: it changes after a successful upload, so whatever was skipped, refused or cut off is
 * found again by the next run.
 */
#include "app/sync/photo_uploader.h"

#include "app/db/app_database.h"
#include "core/src/api_exception.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

using kit::Condition;
using kit::Connection;
using kit::Json;

namespace {

// A missing key reads as null, so callers test both cases with one `is_null`. The result refers
// into `object`, which has to outlive it; only the fallback is static.
const Json& uploadMember(const Json& object, const char* key)
{
    static const Json none;
    auto it = object.find(key);
    return it == object.end() ? none : *it;
}

Json withoutUploadError(Json document)
{
    document.erase("_upload_error");
    return document;
}

Json withUploadError(Json document, const QString& message)
{
    document["_upload_error"] = kit::toStdString(message);
    return document;
}

// An answer without a usable object under `key` still counts as a success: for a photo without
// "photo", the version becomes 1 and the three media keys become null.
const Json& objectOr(const Json& answer, const char* key)
{
    static const Json empty = Json::object();
    const Json& value = uploadMember(answer, key);
    return value.is_object() ? value : empty;
}

long long versionOf(const Json& object)
{
    const Json& version = uploadMember(object, "version");
    return version.is_number() ? version.get<long long>() : 1;
}

// The media type of a sheet's image by its signature: PNG, WebP ("RIFF" size "WEBP"), else JPEG.
QString sheetType(const QByteArray& bytes)
{
    // The length is tested before any byte is read. For WebP the name starts at byte 8 and is 4
    // long, hence at least 12 bytes.
    if (bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0x89 && static_cast<unsigned char>(bytes[1]) == 0x50)
        return QStringLiteral("image/png");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

std::optional<long long> integerOr(const Json& document, const char* key)
{
    const auto number = kit::readNumber(document, key);
    return number ? std::optional<long long>(static_cast<long long>(*number)) : std::nullopt;
}

} // namespace

PhotoUploader::PhotoUploader(AppDatabase& database, kit::MediaUploader& media, QNetworkAccessManager& client)
    : database_(database), media_(media), client_(client)
{
}

// The steps run one after another, and an exception that leaves one of them skips the rest.
// Downloads are not part of the returned count.
QCoro::Task<int> PhotoUploader::uploadPending()
{
    auto photosStep = uploadEach("photos", &PhotoUploader::uploadPhoto);
    const int photos = co_await std::move(photosStep);
    auto sheetsStep = uploadEach("field_sheets", &PhotoUploader::uploadSheet);
    const int sheets = co_await std::move(sheetsStep);
    auto downloadStep = downloadSheets();
    co_await std::move(downloadStep);
    co_return photos + sheets;
}

// Gives nothing while the hole has no server id or the image is not stored; the caller then passes
// the file over without an error, and it stays pending.
QCoro::Task<std::optional<QByteArray>> PhotoUploader::pendingBytes(QString uuid, QString holeUuid)
{
    auto read = database_.call([this, uuid, holeUuid](Connection& c) -> std::optional<QByteArray> {
        const auto hole = database_.locations().single(c, Condition::equals("uuid", holeUuid));
        if (!hole || !hole->serverId)
            return std::nullopt;
        const auto file = database_.photoFiles().single(c, Condition::equals("uuid", uuid));
        if (!file)
            return std::nullopt;
        return file->bytes;
    });
    std::optional<QByteArray> bytes = co_await std::move(read);
    co_return bytes;
}

// `table` becomes part of the SQL text, so it must be a fixed name, as both callers pass. The list
// holds only the rows' documents; image bytes are read one file at a time, which keeps a long
// queue from filling memory.
QCoro::Task<int> PhotoUploader::uploadEach(const char* table, Send send)
{
    auto pending = database_.call([table](Connection& c) {
        std::vector<PendingFile> files;
        c.query(std::string(R"(SELECT "uuid", "location_uuid", "data" FROM ")") + table + R"(" WHERE "uploaded" = 0)", {},
                [&files](const kit::SqlRow& row) {
                    files.push_back({row.text("uuid"), row.text("location_uuid"), row.text("data")});
                });
        return files;
    });
    const auto files = co_await std::move(pending);
    int uploaded = 0;
    for (const PendingFile& file : files) {
        auto read = pendingBytes(file.uuid, file.holeUuid);
        const auto bytes = co_await std::move(read);
        if (!bytes)
            continue;
        std::optional<QString> refusal;
        try {
            auto sent = (this->*send)(file, *bytes);
            co_await std::move(sent);
            // Counted only after `send` has returned, so after the row was also marked uploaded
            // here.
            ++uploaded;
        } catch (const kit::OfflineException&) {
            // Being offline is not a refusal: no error is written and the remaining files are not
            // tried. Files sent earlier in the loop are already marked, so they are not sent
            // again.
            throw;
        } catch (const kit::ApiException& error) {
            // C++ forbids `co_await` inside a catch handler, so the message is carried out and
            // stored below.
            refusal = error.message;
        }
        if (refusal) {
            // Only the document changes; `uploaded` stays 0, so a refused file is tried again on
            // the next run. A later success removes the message.
            const QString data = kit::encodeDocument(withUploadError(kit::decodeDocument(file.data), *refusal));
            auto write = database_.call([table, uuid = file.uuid, data](Connection& c) {
                c.execute(std::string("UPDATE \"") + table + "\" SET \"data\" = ? WHERE \"uuid\" = ?", {data, uuid});
            });
            co_await std::move(write);
        }
    }
    co_return uploaded;
}

QCoro::Task<void> PhotoUploader::uploadPhoto(PendingFile photo, QByteArray bytes)
{
    Json document = kit::decodeDocument(photo.data);
    // A key stored as null takes the fallback just like a missing one.
    const auto valueOr = [&document](const char* key, Json fallback) {
        const Json& value = uploadMember(document, key);
        return value.is_null() ? fallback : value;
    };
    Json fields = Json::object();
    fields["photo_uuid"] = kit::toStdString(photo.uuid);
    fields["photo_type"] = valueOr("photo_type", "other");
    fields["orientation"] = valueOr("orientation", "landscape");
    // Optional values are left out when null, not sent as null.
    for (const char* key : {"top_depth", "bottom_depth", "tray_number", "title", "caption", "latitude", "longitude"}) {
        if (!uploadMember(document, key).is_null())
            fields[key] = uploadMember(document, key);
    }
    if (!uploadMember(document, "taken_at").is_null())
        fields["captured_at"] = uploadMember(document, "taken_at");
    fields["include_in_report"] = valueOr("include_in_report", true);

    auto sent = media_.upload(bytes, fields, photo.holeUuid, QStringLiteral("image/jpeg"));
    const Json answer = co_await std::move(sent);
    const Json& stored = objectOr(answer, "photo");
    for (const char* key : {"media_file_uuid", "preview_url", "large_url"})
        document[key] = uploadMember(stored, key);
    // The server's values and the uploaded mark go into one update, so the row never shows one
    // without the other.
    PhotosCompanion update;
    update.version = versionOf(stored);
    update.data = kit::encodeDocument(withoutUploadError(std::move(document)));
    update.uploaded = true;
    auto store = database_.call([this, update, uuid = photo.uuid](Connection& c) {
        database_.photos().update(c, update, Condition::equals("uuid", uuid));
    });
    co_await std::move(store);
}

QCoro::Task<void> PhotoUploader::uploadSheet(PendingFile sheet, QByteArray bytes)
{
    const Json document = kit::decodeDocument(sheet.data);
    Json fields = {{"kind", "field_sheet"}, {"reference_uuid", kit::toStdString(sheet.uuid)}};
    if (!uploadMember(document, "title").is_null())
        fields["title"] = uploadMember(document, "title");
    auto sent = media_.upload(bytes, fields, sheet.holeUuid, sheetType(bytes));
    const Json answer = co_await std::move(sent);
    const Json& reference = objectOr(answer, "reference");
    // The server's values win and local keys it does not mention stay: {"title": "A", "note": "x"}
    // merged with {"title": "B"} gives {"title": "B", "note": "x"}.
    Json merged = document;
    for (const auto& [key, value] : reference.items())
        merged[key] = value;
    FieldSheetsCompanion update;
    update.version = versionOf(reference);
    update.data = kit::encodeDocument(withoutUploadError(std::move(merged)));
    update.uploaded = true;
    auto store = database_.call([this, update, uuid = sheet.uuid](Connection& c) {
        database_.fieldSheets().update(c, update, Condition::equals("uuid", uuid));
    });
    co_await std::move(store);
}

// Looks for sheets marked uploaded whose uuid has no row in `photo_files`. Storing the image adds
// that row, which is what ends the search for a sheet.
QCoro::Task<void> PhotoUploader::downloadSheets()
{
    auto find = database_.call([this](Connection& c) {
        std::vector<FieldSheet> missing;
        for (FieldSheet& sheet : database_.fieldSheets().select(c, Condition::equals("uploaded", true))) {
            if (!c.queryValue(R"(SELECT 1 FROM "photo_files" WHERE "uuid" = ?)", {sheet.uuid}))
                missing.push_back(std::move(sheet));
        }
        return missing;
    });
    const auto sheets = co_await std::move(find);
    for (const FieldSheet& sheet : sheets) {
        const Json document = kit::decodeDocument(sheet.data);
        const Json& large = uploadMember(document, "large_url");
        // The large image is preferred and the original is second choice; a sheet with neither
        // address is skipped.
        const Json& address = large.is_null() ? uploadMember(document, "original_url") : large;
        if (address.is_null())
            continue;
        if (!address.is_string())
            throw kit::JsonFormatError("large_url", "a text");
        auto fetch = kit::fetchFromStorage(client_, kit::toQString(address.get<std::string>()), limits);
        const auto body = co_await std::move(fetch);
        // An empty body is not stored, since a row for it would make the sheet look complete and
        // stop further tries.
        if (!body || body->isEmpty())
            continue;
        kit::PhotoFilesCompanion file = kit::PhotoFilesCompanion::insert(sheet.uuid, *body);
        file.width = integerOr(document, "width");
        file.height = integerOr(document, "height");
        auto store = database_.call([this, file](Connection& c) { database_.photoFiles().insertOnConflictUpdate(c, file); });
        try {
            co_await std::move(store);
        } catch (const kit::DatabaseError&) {
            // Tried again on the next run.
        }
    }
}

} // namespace drelk

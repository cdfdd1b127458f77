#include "server/media_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"
#include "server/sync_routes.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <httplib.h>

namespace server {
namespace {

void createMediaSchema(ServerContext& context)
{
    context.db.transaction([](SQLite::Database& db) {
        db.exec(R"(
            CREATE TABLE IF NOT EXISTS media_uploads (
                uuid TEXT PRIMARY KEY,
                secret TEXT NOT NULL,
                subject_uuid TEXT NOT NULL,
                mime_type TEXT NOT NULL,
                size INTEGER NOT NULL,
                bytes BLOB
            );
        )");
    });
}

std::string originOf(const httplib::Request& req)
{
    return "https://" + req.get_header_value("Host");
}

void announce(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    authenticate(context, req);
    const Json body = readJsonObject(req);
    Fields fields(body);
    const std::string subjectType = fields.text("subject_type");
    const std::string subjectUuid = fields.text("subject_uuid");
    const std::string mimeType = fields.text("mime_type");
    if (!body.contains("size") || !body["size"].is_number_integer() || body["size"].get<long long>() < 0)
        fields.fail("size", "The size field is required.");
    if (!fields.failed("mime_type") && mimeType != "image/jpeg" && mimeType != "image/png")
        fields.fail("mime_type", "Only JPEG and PNG images can be uploaded.");
    fields.check();
    const std::string uuid = randomUuid();
    const std::string secret = randomSecret(24);
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement insert(db, "INSERT INTO media_uploads (uuid, secret, subject_uuid, mime_type, size) VALUES (?, ?, ?, ?, ?)");
        insert.bind(1, uuid);
        insert.bind(2, secret);
        insert.bind(3, subjectUuid);
        insert.bind(4, mimeType);
        insert.bind(5, static_cast<int64_t>(body["size"].get<long long>()));
        insert.exec();
    });
    sendJson(res, 200,
             Json{{"upload_uuid", uuid},
                  {"upload_url", originOf(req) + "/storage/" + uuid + "?key=" + secret},
                  {"headers", Json{{"Content-Type", mimeType}}}});
}

// The upload named by the path, checked against its secret.
void checkSecret(SQLite::Database& db, const httplib::Request& req, const std::string& uuid, long long* size)
{
    SQLite::Statement query(db, "SELECT secret, size FROM media_uploads WHERE uuid = ?");
    query.bind(1, uuid);
    if (!query.executeStep())
        throw HttpError(404, "not_found", "No such upload.");
    if (!req.has_param("key") || query.getColumn(0).getString() != req.get_param_value("key"))
        throw HttpError(403, "forbidden", "The storage address is not valid.");
    if (size)
        *size = query.getColumn(1).getInt64();
}

void storeObject(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    if (injectFault("storage", FaultStage::Before, res))
        return;
    const std::string uuid = req.matches[1];
    context.db.transaction([&](SQLite::Database& db) {
        long long size = 0;
        checkSecret(db, req, uuid, &size);
        if (static_cast<long long>(req.body.size()) > size)
            throw HttpError(413, "too_large", "More bytes than announced.");
        SQLite::Statement update(db, "UPDATE media_uploads SET bytes = ? WHERE uuid = ?");
        update.bind(1, req.body.data(), static_cast<int>(req.body.size()));
        update.bind(2, uuid);
        update.exec();
    });
    sendJson(res, 200, Json::object());
}

void fetch(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    const std::string uuid = req.matches[1];
    std::string bytes;
    std::string mimeType;
    context.db.transaction([&](SQLite::Database& db) {
        checkSecret(db, req, uuid, nullptr);
        SQLite::Statement query(db, "SELECT bytes, mime_type FROM media_uploads WHERE uuid = ? AND bytes IS NOT NULL");
        query.bind(1, uuid);
        if (!query.executeStep())
            throw HttpError(404, "not_found", "The upload holds no file yet.");
        bytes = query.getColumn(0).getString();
        mimeType = query.getColumn(1).getString();
    });
    res.status = 200;
    res.set_content(bytes, mimeType);
}

void commit(ServerContext& context, const httplib::Request& req, httplib::Response& res)
{
    authenticate(context, req);
    const std::string uuid = req.matches[1];
    Json body = readJsonObject(req);
    Json answer;
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT secret, subject_uuid FROM media_uploads WHERE uuid = ? AND bytes IS NOT NULL");
        query.bind(1, uuid);
        if (!query.executeStep())
            throw HttpError(422, "invalid", "The file has not been stored yet.",
                            Json{{"upload_uuid", Json::array({"The file has not been stored yet."})}});
        const std::string url = originOf(req) + "/storage/" + uuid + "?key=" + query.getColumn(0).getString();
        const std::string hole = query.getColumn(1).getString();
        Json attributes = body;
        for (const char* key : {"subject_type", "subject_uuid"})
            attributes.erase(key);
        attributes["media_file_uuid"] = uuid;
        attributes["preview_url"] = url;
        attributes["large_url"] = url;
        attributes["original_url"] = url;
        const std::string photo = body.value("photo_uuid", std::string());
        const std::string sheet = body.value("reference_uuid", std::string());
        if (!photo.empty())
            answer = Json{{"photo", storeSyncRow(db, "geo_subsurface_photos", photo, hole, attributes)}};
        else if (body.value("kind", std::string()) == "field_sheet" && !sheet.empty())
            answer = Json{{"reference", storeSyncRow(db, "geo_subsurface_references", sheet, hole, attributes)}};
        else
            throw HttpError(422, "invalid", "The upload names no photo or field sheet.",
                            Json{{"photo_uuid", Json::array({"The upload names no photo or field sheet."})}});
    });
    sendJson(res, 200, answer);
}

} // namespace

void registerMediaRoutes(Routes& routes, ServerContext& context)
{
    createMediaSchema(context);
    routes.add("POST", "/api/v1/media/uploads", [&context](const auto& req, auto& res) { announce(context, req, res); });
    routes.add("POST", "/api/v1/media/uploads/([0-9a-f-]+)/commit",
               [&context](const auto& req, auto& res) { commit(context, req, res); });
    routes.add("PUT", "/storage/([0-9a-f-]+)", [&context](const auto& req, auto& res) { storeObject(context, req, res); });
    routes.add("GET", "/storage/([0-9a-f-]+)", [&context](const auto& req, auto& res) { fetch(context, req, res); });
}

} // namespace server

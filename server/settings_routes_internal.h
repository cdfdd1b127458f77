#pragma once
// What the units of the workspace settings routes share: the settings rows, the
// administrator check, the reference document they rewrite and each concern's routes.
#include "server/http.h"

#include <functional>
#include <string>

namespace SQLite {
class Database;
}

namespace server {

struct ServerContext;

namespace settings_internal {

inline const std::string uuidPattern =
    "([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})";

std::string lower(std::string text);
// The stored setting of `key`, or `fallback` when there is none or it does not parse.
Json setting(SQLite::Database& db, const std::string& key, Json fallback);
void store(SQLite::Database& db, const std::string& key, const Json& value);
bool isAdmin(SQLite::Database& db, const std::string& userUuid);
// Runs `work` with the request's JSON body for a caller who may change the settings:
// 401 for a request without a valid token and 403 for anyone else, both before the body
// is read.
void asAdmin(ServerContext& context, const Request& req,
             const std::function<void(SQLite::Database&, const Json& body)>& work);
// Fails `field` when a text anywhere in `value` is longer than `textLimit` characters or
// an object's key longer than `maxAdminNameLength`.
void limitTexts(Fields& fields, const std::string& field, const Json& value, std::size_t textLimit);
// The reference document with the workspace settings laid over it, other keys kept.
void publish(SQLite::Database& db);

void registerTemplates(Routes& routes, ServerContext& context);
void registerSheetSettings(Routes& routes, ServerContext& context);
void registerSymbols(Routes& routes, ServerContext& context);
void registerProjectTypes(Routes& routes, ServerContext& context);

} // namespace settings_internal

} // namespace server

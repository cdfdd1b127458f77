/*
 * Publishing reads a release's file into memory and stores its bytes, hash and size in one SQLite
 * row, and the two handlers read those rows back. The feed picks the newest row of a platform and
 * channel and hands out an address made of the row's id and stored file name; the download looks
 * the row up by that same pair. Publishing and serving share just the update_releases table, and
 * each creates it before preparing a statement, so either may run first.
 */
#include "server/update_routes.h"

#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <array>
#include <fstream>
#include <optional>
#include <sstream>

namespace server {
namespace {

// Does nothing when the table is there already, so callers run it at the start of their
// transaction. It has to come before the SQLite::Statement, because SQLite refuses to prepare a
// statement on a missing table.
void createUpdateSchema(SQLite::Database& db)
{
    db.exec(R"(
        CREATE TABLE IF NOT EXISTS update_releases (
            id INTEGER PRIMARY KEY AUTOINCREMENT,
            platform TEXT NOT NULL,
            channel TEXT NOT NULL,
            version TEXT NOT NULL,
            file_name TEXT NOT NULL,
            sha256 TEXT NOT NULL,
            size INTEGER NOT NULL,
            notes TEXT NOT NULL,
            required INTEGER NOT NULL CHECK (required IN (0, 1)),
            bytes BLOB NOT NULL
        );
    )");
}

std::array<long long, 4> versionParts(const std::string& version)
{
    std::array<long long, 4> parts{};
    // Cuts the suffix off: "1.4.0-beta+7" becomes "1.4.0". Without "-" or "+", find_first_of gives
    // npos and substr keeps the whole text.
    const std::string numbers = version.substr(0, version.find_first_of("-+"));
    std::stringstream stream(numbers);
    std::string part;
    for (size_t i = 0; i < parts.size() && std::getline(stream, part, '.'); ++i) {
        // At most 18 digits pass, which a long long can hold, so std::stoll cannot throw here.
        // "1.x.3" gives 1, 0, 3, 0.
        const bool digits = !part.empty() && part.size() < 19
                            && part.find_first_not_of("0123456789") == std::string::npos;
        parts[i] = digits ? std::stoll(part) : 0;
    }
    return parts;
}

// A file name for the download address: letters, digits, ".", "_" and "-".
std::string safeFileName(const std::string& name)
{
    std::string safe;
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')
            safe += c;
    // A name with nothing left, or one that would mean a folder in a path, becomes "update".
    return safe.empty() || safe == "." || safe == ".." ? std::string("update") : safe;
}

void feed(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    const std::string platform = req.get_param_value("platform");
    const std::string channel = req.get_param_value("channel");
    const std::string current = req.get_param_value("current");
    // This stays the answer when the transaction finds no release and returns early.
    Json answer{{"update_available", false}};
    context.db.transaction([&](SQLite::Database& db) {
        createUpdateSchema(db);
        SQLite::Statement query(db, "SELECT id, version, file_name, sha256, size, notes, required FROM update_releases "
                                    "WHERE platform = ? AND channel = ? ORDER BY id");
        query.bind(1, platform);
        query.bind(2, channel);
        std::optional<Json> latest;
        std::string latestVersion;
        bool required = false;
        while (query.executeStep()) {
            const std::string version = query.getColumn(1).getString();
            // Looks at each newer release, not just the newest: with 1.0 running, a required 1.1
            // and an optional 1.2, the answer offers 1.2 and still says required.
            if (compareReleaseVersions(version, current) > 0 && query.getColumn(6).getInt() == 1)
                required = true;
            // Equal versions go on to replace the earlier one, so with rows in id order the
            // release published last wins.
            if (latest && compareReleaseVersions(version, latestVersion) < 0)
                continue;
            latestVersion = version;
            latest = Json{{"version", version},
                          {"url", context.publicOrigin() + "/api/v1/apps/drelk/releases/"
                                      + std::to_string(query.getColumn(0).getInt64()) + "/"
                                      + query.getColumn(2).getString()},
                          {"sha256", query.getColumn(3).getString()},
                          {"size_bytes", query.getColumn(4).getInt64()},
                          {"notes", query.getColumn(5).getString()}};
        }
        if (!latest)
            return;
        // The newest release is sent even when the caller already has it; then just the flag is
        // false.
        answer = Json{{"update_available", compareReleaseVersions(latestVersion, current) > 0},
                      {"required", required},
                      {"latest", *latest}};
    });
    sendJson(res, 200, answer);
}

void file(ServerContext& context, const Request& req, Response& res)
{
    // The route's pattern lets through 1 to 18 digits, so the conversion neither fails nor
    // overflows.
    const std::int64_t id = std::stoll(req.matches[1]);
    std::string bytes;
    context.db.transaction([&](SQLite::Database& db) {
        createUpdateSchema(db);
        // The id alone names the row; asking for the name as well makes an address with another
        // file name a 404.
        SQLite::Statement query(db, "SELECT bytes FROM update_releases WHERE id = ? AND file_name = ?");
        query.bind(1, id);
        query.bind(2, std::string(req.matches[2]));
        if (!query.executeStep())
            throw HttpError(404, "not_found", "The server holds no such release.");
        bytes = query.getColumn(0).getString();
    });
    res.status = 200;
    res.set_content(bytes, "application/octet-stream");
}

} // namespace

int compareReleaseVersions(const std::string& a, const std::string& b)
{
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

PublishedRelease publishRelease(Database& db, const Release& release)
{
    // Binary mode keeps the bytes as they are on platforms that translate line ends, so hash and
    // size match the file.
    std::ifstream in(release.file, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read " + release.file.string() + ".");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Hash and size come from the same buffer that is stored below, so they describe what is later
    // served even if the file on disk changes.
    PublishedRelease published{.sha256 = sha256Hex(bytes), .size = static_cast<std::int64_t>(bytes.size())};
    db.transaction([&](SQLite::Database& connection) {
        createUpdateSchema(connection);
        SQLite::Statement insert(connection, "INSERT INTO update_releases (platform, channel, version, file_name, sha256, "
                                             "size, notes, required, bytes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, release.platform);
        insert.bind(2, release.channel);
        insert.bind(3, release.version);
        insert.bind(4, safeFileName(release.file.filename().string()));
        insert.bind(5, published.sha256);
        insert.bind(6, published.size);
        insert.bind(7, release.notes);
        insert.bind(8, release.required ? 1 : 0);
        insert.bind(9, bytes.data(), static_cast<int>(bytes.size()));
        insert.exec();
        // Read on the same connection straight after the insert, since a later insert there would
        // change it.
        published.id = connection.getLastInsertRowid();
    });
    return published;
}

void registerUpdateRoutes(Routes& routes, ServerContext& context)
{
    routes.add("GET", "/api/v1/apps/drelk/update", [&context](const auto& req, auto& res) { feed(context, req, res); });
    // The name takes the same characters that safeFileName keeps. Both handlers hold the context
    // by reference, so it must outlive the routes.
    routes.add("GET", "/api/v1/apps/drelk/releases/([0-9]{1,18})/([A-Za-z0-9._-]{1,200})",
               [&context](const auto& req, auto& res) { file(context, req, res); }, publicRoute());
}

} // namespace server

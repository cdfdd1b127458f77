#pragma once
// The program's update feed, from releases published with the server command
// "publish-update" (platform, channel, version, file, notes, required). Each release
// keeps its file with the file's SHA-256 and size.
//
//   GET /api/v1/apps/drelk/update?platform=<p>&channel=<c>&current=<version> (bearer token)
//       → 200 {"update_available": flag, "required": flag, "latest": {"version", "url",
//         "sha256", "size_bytes", "notes"}}: the newest release of the platform and
//         channel (versions compared by their first four numbers); "update_available"
//         when it is newer than "current", "required" when a newer one is marked so.
//         Without a release: {"update_available": false}.
//   GET /api/v1/apps/drelk/releases/{id}/<file name>
//       → 200 the release's file (no token: the program downloads it as a plain file).
#include <cstdint>
#include <filesystem>
#include <string>

namespace server {

class Database;
class Routes;
struct ServerContext;

void registerUpdateRoutes(Routes& routes, ServerContext& context);

struct Release {
    std::string platform;
    std::string channel;
    std::string version;
    std::filesystem::path file;
    std::string notes;
    bool required = false;
};

struct PublishedRelease {
    std::int64_t id = 0;
    std::string sha256;
    std::int64_t size = 0;
};

// Stores the release with a copy of its file; throws when the file cannot be read.
PublishedRelease publishRelease(Database& db, const Release& release);

// Negative, zero or positive as `a` is older, the same or newer than `b`: the numbers
// before any "-" or "+", split at ".", the first four compared (missing or unreadable
// parts count 0).
int compareReleaseVersions(const std::string& a, const std::string& b);

} // namespace server

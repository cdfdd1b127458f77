#pragma once
// What every route area of the server shares: the database, the log, the settings of
// this run, and the check of a request's bearer token.
#include "server/server_clock.h"

#include <cstdint>
#include <string>

namespace server {

class Database;
class ServerLog;
struct Request;

struct ServerSettings {
    std::int64_t codeLifetime = 600;         // seconds an e-mail code stays valid
    std::int64_t authorizationLifetime = 300; // seconds a browser sign-in code stays valid
    int codeAttempts = 5;                    // wrong guesses before a code is void
    // Where devices reach the server ("https://host:port"), for the absolute URLs it gives
    // out; empty: https://127.0.0.1 (a server in process, with no port).
    std::string origin;
};

struct ServerContext {
    Database& db;
    ServerLog& log;
    ServerSettings settings;

    // The server's own origin, never one a request names: every device fetches the URLs
    // made from it.
    std::string publicOrigin() const { return settings.origin.empty() ? "https://127.0.0.1" : settings.origin; }
};

// The signed-in caller of a request.
struct Principal {
    std::string userUuid;
    std::string deviceUuid;
    std::string tokenHash;
};


// The caller of an authenticated request. Throws 401 "unauthenticated" for a missing,
// unknown or revoked token and 403 "access_revoked" when the user's access was
// withdrawn; both take effect on the next request after the change.
Principal authenticate(ServerContext& context, const Request& req);

// Withdraws a user's access (by e-mail address); false when there is no such user.
bool revokeAccess(Database& db, std::string email);

} // namespace server

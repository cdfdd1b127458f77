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
    // The origin devices reach the server at, such as "https://drelk.site.example:8443";
    // empty: the address and port it listens on.
    std::string origin;
};

struct ServerContext {
    Database& db;
    ServerLog& log;
    ServerSettings settings;
    int port = 0; // the port listened on, once it is known

    // The origin of the URLs the server gives (uploads, stored files, updates): never a
    // request's Host header, which any client writes and every device then fetches from.
    std::string publicOrigin() const;
};

// The signed-in caller of a request.
struct Principal {
    std::string userUuid;
    std::string deviceUuid;
    std::string tokenHash;
};

// The token of a request's "Authorization: Bearer <token>" header; "" when it has none.
std::string bearerToken(const Request& req);

// The caller of an authenticated request. Throws 401 "unauthenticated" for a missing,
// unknown or revoked token and 403 "access_revoked" when the user's access was
// withdrawn; both take effect on the next request after the change.
Principal authenticate(ServerContext& context, const Request& req);

// Withdraws a user's access (by e-mail address) and ends their devices' claims; false
// when there is no such user.
bool revokeAccess(Database& db, std::string email);

} // namespace server

/*
 * Turns a request's bearer token into the caller behind it, gives the origin for the server's own
 * URLs, and withdraws a user's access. The token is hashed and looked up by that hash among the
 * unrevoked tokens, joined to its user. Revocation marks the user's row rather than the tokens, so
 * `authenticate` can still find the token and answer 403 instead of 401.
 */
#include "server/server_context.h"

#include "server/claim_routes.h"
#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

namespace server {

std::string bearerToken(const Request& req)
{
    static const std::string prefix = "Bearer ";
    const std::string header = req.get_header_value("Authorization");
    // The `<=` also turns away a header that is the bare prefix with no token after it.
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return header.substr(prefix.size());
}

Principal authenticate(ServerContext& context, const Request& req)
{
    const std::string token = bearerToken(req);
    if (token.empty())
        throw HttpError(401, "unauthenticated", "Your session has ended. Sign in again.");
    const std::string hash = sha256Hex(token);
    Principal principal;
    bool found = false;
    bool revoked = false;
    // The lambda only records what it found; the refusals are thrown after the read has ended.
    context.db.read([&](SQLite::Database& db) {
        SQLite::Statement query(db,
            "SELECT t.user_uuid, t.device_uuid, u.access_revoked_at IS NOT NULL FROM tokens t "
            "JOIN users u ON u.uuid = t.user_uuid WHERE t.hash = ? AND t.revoked_at IS NULL");
        query.bind(1, hash);
        if (query.executeStep()) {
            found = true;
            principal = { query.getColumn(0).getString(), query.getColumn(1).getString(), hash };
            revoked = query.getColumn(2).getInt() != 0;
        }
    });
    if (!found)
        throw HttpError(401, "unauthenticated", "Your session has ended. Sign in again.");
    if (revoked)
        throw HttpError(403, "access_revoked", "Your access to this workspace was withdrawn.");
    return principal;
}

std::string ServerContext::publicOrigin() const
{
    if (!settings.origin.empty())
        return settings.origin;
    return "https://127.0.0.1" + (port > 0 ? ":" + std::to_string(port) : std::string());
}

bool revokeAccess(Database& database, std::string email)
{
    std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    int changed = 0;
    database.transaction([&](SQLite::Database& db) {
        SQLite::Statement update(db, "UPDATE users SET access_revoked_at = ? WHERE email = ? AND access_revoked_at IS NULL");
        update.bind(1, static_cast<int64_t>(nowSeconds()));
        update.bind(2, email);
        changed = update.exec();
        SQLite::Statement user(db, "SELECT uuid FROM users WHERE email = ?");
        user.bind(1, email);
        if (!user.executeStep())
            return;
        // A user whose access was already withdrawn leaves the update at 0 rows, yet exists, so
        // the result is still true; the first withdrawal time stays and the claims are ended
        // again.
        changed = 1;
        // The user's holds on holes end with their access, so that others may take the holes.
        endUserClaims(db, user.getColumn(0).getString());
    });
    return changed > 0;
}

} // namespace server

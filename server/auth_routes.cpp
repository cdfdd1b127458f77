/*
 * Signs people in with six-digit codes tied to an email address and hands out bearer tokens for
 * devices. A client of the API asks for a code and checks it in two requests; the browser page
 * does the same two steps in HTML, then redirects to the app with an authorization code that the
 * app exchanges for a token. Both ways meet in sendCode, takeCode and issueToken. The state
 * between requests lies in database tables for codes, counts, users, devices and tokens, and in a
 * cookie that ties a device to its codes, so a code must be asked for before it can be checked.
 */
#include "server/auth_routes.h"

#include "server/claim_routes.h"
#include "server/crypto.h"
#include "server/database.h"
#include "server/http.h"
#include "server/input_limits.h"
#include "server/server_context.h"
#include "server/server_log.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace server {
namespace {

// authorizeRequest compares the request's redirect_uri with this whole string, and redirectBack
// builds the Location from this constant, so a value from the request never becomes the target.
const std::string redirectUri = "kelvorand-drelk://auth";
const std::string appName = "drelk";

// A default-made User has an empty uuid, which exchange reads as "no such user". A revoked user is
// still found and returned, so callers have to pass it to refuseRevoked themselves.
struct User {
    std::string uuid;
    std::string name;
    std::string email;
    bool revoked = false;
};

// What the client says of itself. readDevice fills the fields by position, so their order here
// must match the order of its reads.
struct Device {
    std::string uuid;
    std::string name;
    std::string platform;
    std::string osVersion;
    std::string appVersion;
};

std::string lowerCase(std::string text)
{
    // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative numbers,
    // which is undefined behaviour.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One "@" with non-empty parts, no white space, and a dot inside the domain part.
bool emailLooksValid(const std::string& email)
{
    // Exactly one "@" is required here, so the find below cannot come back empty-handed.
    if (email.size() > 254 || std::count(email.begin(), email.end(), '@') != 1)
        return false;
    if (std::any_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); }))
        return false;
    const auto at = email.find('@');
    const std::string domain = email.substr(at + 1);
    const auto dot = domain.find('.', 1);
    return at > 0 && dot != std::string::npos && dot + 1 < domain.size();
}

// The form is checked only when the field could be read. The address is returned even when it
// failed, so callers run fields.check() before they use it.
std::string readEmail(Fields& fields)
{
    const std::string email = lowerCase(fields.text("email"));
    if (!fields.failed("email") && !emailLooksValid(email))
        fields.fail("email", "Enter a valid email address.");
    return email;
}

void readApp(Fields& fields)
{
    const std::string app = fields.text("app");
    if (!fields.failed("app") && app != appName)
        fields.fail("app", "The app field names an unknown app.");
}

// Lengths are counted in bytes, not characters. The platform and the two versions share one error,
// reported under "platform".
Device readDevice(Fields& fields)
{
    Device device { fields.text("device_uuid"), fields.text("device_name"), fields.text("platform"),
        fields.optionalText("os_version"), fields.optionalText("app_version") };
    if (!fields.failed("device_uuid") && !isUuid(device.uuid))
        fields.fail("device_uuid", "The device_uuid field must be a UUID.");
    if (device.name.size() > 480)
        fields.fail("device_name", "The device name is too long.");
    if (device.platform.size() > 40 || device.osVersion.size() > 160 || device.appVersion.size() > 40)
        fields.fail("platform", "The device description is too long.");
    return device;
}

// Expects an address already in lower case, the form in which userFor stores it.
std::optional<User> findUser(SQLite::Database& db, const std::string& email)
{
    SQLite::Statement query(db, "SELECT uuid, name, email, access_revoked_at IS NOT NULL FROM users WHERE email = ?");
    query.bind(1, email);
    if (!query.executeStep())
        return std::nullopt;
    return User { query.getColumn(0).getString(), query.getColumn(1).getString(), query.getColumn(2).getString(),
        query.getColumn(3).getInt() != 0 };
}

// The user of an address; a first sign-in makes the account.
User userFor(SQLite::Database& db, const std::string& email)
{
    if (auto user = findUser(db, email))
        return *user;
    User user { randomUuid(), email.substr(0, email.find('@')), email };
    SQLite::Statement insert(db, "INSERT INTO users (uuid, email, name, created_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, user.uuid);
    insert.bind(2, user.email);
    insert.bind(3, user.name);
    insert.bind(4, static_cast<int64_t>(nowSeconds()));
    insert.exec();
    return user;
}

void refuseRevoked(const User& user)
{
    if (user.revoked)
        throw HttpError(403, "access_revoked", "Your access to this workspace was withdrawn.");
}

// The address is part of the hash, so equal digits sent to two addresses give different digests. A
// line feed cannot occur in an address that passed emailLooksValid, so the two parts cannot run
// into each other.
std::string codeDigest(const std::string& email, const std::string& code)
{
    return sha256Hex(email + "\n" + code);
}

// The secret that binds the codes a device asked for to that device: given to it, with the
// code request's answer, as a cookie its next requests carry, and kept only as a digest
// beside each code. A code checked with its secret is taken whatever others guess at the
// address. `path` is where the cookie goes back to: the code's check.
const std::string attemptCookie = "drelk_sign_in";

// The secret of the request's cookie; empty when it carries none in the form the server gives.
std::string attemptSecret(const Request& req)
{
    // 32 bytes written in base64url without padding take 43 characters: 256 bits at 6 bits each,
    // rounded up.
    static const std::regex secretPattern("[A-Za-z0-9_-]{43}");
    // A request may carry several Cookie headers; they are searched in turn and the first
    // well-formed value wins.
    const auto [first, last] = req.headers.equal_range("Cookie");
    for (auto it = first; it != last; ++it) {
        std::string_view cookies = it->second;
        while (!cookies.empty()) {
            // Without a ";" the find gives npos, so the minimum takes the rest of the header and
            // the next line empties the view, which ends the loop. For "a=1; b=2" end is 3, four
            // characters go, and the space left before "b" is trimmed below.
            const size_t end = std::min(cookies.find(';'), cookies.size());
            std::string_view cookie = cookies.substr(0, end);
            cookies.remove_prefix(std::min(end + 1, cookies.size()));
            while (!cookie.empty() && cookie.front() == ' ')
                cookie.remove_prefix(1);
            // The value is cut out before the name is known to match, so the start is held to the
            // cookie's length; substr would throw past it. A three-character "a=1" gives an empty
            // value, which the pattern refuses.
            const std::string value(cookie.substr(std::min(cookie.size(), attemptCookie.size() + 1)));
            if (cookie.substr(0, attemptCookie.size() + 1) == attemptCookie + "=" && std::regex_match(value, secretPattern))
                return value;
        }
    }
    return {};
}

// The request's secret, or a new one, set on the answer for the code's check at `path`.
std::string giveAttemptSecret(const ServerContext& context, const Request& req, Response& res, const std::string& path)
{
    // A secret the device already has is used again, so codes it asked for earlier still count as
    // its own. A new one would turn them into codes of another request.
    std::string secret = attemptSecret(req);
    if (secret.empty())
        secret = randomSecret(32);
    // The cookie is set even when the secret is reused, which restarts its Max-Age, so it lasts as
    // long as the code about to be made.
    res.set_header("Set-Cookie", attemptCookie + "=" + secret + "; Path=" + path + "; Max-Age="
                                     + std::to_string(context.settings.codeLifetime) + "; Secure; HttpOnly; SameSite=Strict");
    return secret;
}

// One count of sign-in events of an e-mail address, with the number of them that is free.
struct SignInCounter {
    // Scope and key together name one row, so the same address can have separate counts for code
    // requests and for wrong codes.
    const char* scope;
    std::string key;
    int free;
};

// The wait after `count` events: none for the free ones, then 1, 2, 4… seconds.
std::int64_t delayAfter(int count, int free)
{
    if (count < free)
        return 0;
    // With 3 free events, a count of 2 waits 0 seconds, 3 waits 1, 4 waits 2 and 6 waits 8.
    // Stopping at 20 doublings keeps the shift far inside 64 bits however high the count climbs.
    const int doublings = count - free;
    return doublings >= 20 ? longestSignInDelay : std::min<std::int64_t>(std::int64_t { 1 } << doublings, longestSignInDelay);
}

// Seconds until `counter` takes a request; 0 when it takes one now.
std::int64_t waitFor(SQLite::Database& db, const SignInCounter& counter, std::int64_t now)
{
    // An address without a row does not wait. The stored count is used as it stands; the
    // forgetting over time is worked in only when addCount writes the next event.
    SQLite::Statement query(db, "SELECT count, last_at FROM sign_in_counts WHERE scope = ? AND key = ?");
    query.bind(1, counter.scope);
    query.bind(2, counter.key);
    if (!query.executeStep())
        return 0;
    // The wait runs from the last counted event. With last_at 100 and a delay of 4, a request at
    // 102 has 2 seconds left and one at 104 is taken.
    const std::int64_t until = query.getColumn(1).getInt64() + delayAfter(query.getColumn(0).getInt(), counter.free);
    return std::max<std::int64_t>(until - now, 0);
}

// Counts one more event, after forgetting one for each `signInCountLeak` seconds since the
// last; gives the count. A count is dropped once all of it is forgotten (`forget_at`).
int addCount(SQLite::Database& db, const SignInCounter& counter, std::int64_t now)
{
    // The right-hand sides of the update see the row's old values, so forget_at has to repeat the
    // sum for the new count. With a count of 5 and two and a half leak periods since the last
    // event, the whole division forgets 2, giving 5 - 2 + 1 = 4, and the row may go 4 periods from
    // now. The half period is lost because last_at moves to now.
    SQLite::Statement upsert(db,
        "INSERT INTO sign_in_counts (scope, key, count, last_at, forget_at) VALUES (?1, ?2, 1, ?3, ?3 + ?4) "
        "ON CONFLICT (scope, key) DO UPDATE SET count = MAX(count - (excluded.last_at - last_at) / ?4, 0) + 1, "
        "last_at = excluded.last_at, forget_at = excluded.last_at + (MAX(count - (excluded.last_at - last_at) / ?4, 0) + 1) * ?4 "
        "RETURNING count");
    upsert.bind(1, counter.scope);
    upsert.bind(2, counter.key);
    upsert.bind(3, static_cast<int64_t>(now));
    upsert.bind(4, static_cast<int64_t>(signInCountLeak));
    // RETURNING makes the statement give a row, so it is stepped and read instead of run with
    // exec(). SQLite has made the change by the time that row arrives.
    upsert.executeStep();
    return upsert.getColumn(0).getInt();
}

// What addresses that never signed in leave behind goes once it can matter no more: codes
// that have expired, and counts that are all forgotten.
void pruneSignIns(SQLite::Database& db, std::int64_t now)
{
    // A code whose expires_at equals now is already dead, in line with the "expires_at > now" test
    // in takeCode and exchange; the two comparisons must stay opposites.
    SQLite::Statement codes(db, "DELETE FROM sign_in_codes WHERE expires_at <= ?");
    codes.bind(1, static_cast<int64_t>(now));
    codes.exec();
    SQLite::Statement counts(db, "DELETE FROM sign_in_counts WHERE forget_at <= ?");
    counts.bind(1, static_cast<int64_t>(now));
    counts.exec();
}

// The refusal of a request that comes before the counter's wait has passed, with the wait
// in Retry-After; none when the counter takes it.
std::optional<HttpError> throttled(SQLite::Database& db, const SignInCounter& counter, std::int64_t now,
    Response& res, const std::string& what)
{
    // The refusal is returned, not thrown, so that takeCode can leave its transaction normally
    // before it throws.
    const std::int64_t wait = waitFor(db, counter, now);
    if (wait == 0)
        return std::nullopt;
    res.set_header("Retry-After", std::to_string(wait));
    // Minutes are rounded up so the message never names too short a wait: 61 seconds gives 120 /
    // 60 = 2 minutes, and 60 gives 1.
    const std::int64_t minutes = (wait + 59) / 60;
    const std::string when = wait < 60 ? std::to_string(wait) + (wait == 1 ? " second." : " seconds.")
                                       : std::to_string(minutes) + (minutes == 1 ? " minute." : " minutes.");
    return HttpError(429, "too_many_attempts", what + " Try again in " + when);
}

// The key is the address as passed in, so it must be in lower case already or the same person
// would get a second count.
SignInCounter codeRequests(const std::string& email)
{
    return { "code_request", email, freeCodeRequests };
}

SignInCounter wrongCodes(const std::string& email)
{
    return { "wrong_code", email, freeWrongCodes };
}

// Makes a new code for the address, bound to the device's `secret`, and writes it to the
// log. Each device keeps its own newest `liveCodesPerAddress` codes, whatever others ask for.
void sendCode(ServerContext& context, Response& res, const std::string& email, const std::string& secret)
{
    context.db.transaction([&](SQLite::Database& db) {
        // An unknown address is not refused here, since its first correct code makes the account.
        // This check and the wait both come before the first write, so a refused request is not
        // counted and leaves the stored codes alone.
        if (auto user = findUser(db, email))
            refuseRevoked(*user);
        const std::int64_t now = nowSeconds();
        const SignInCounter counter = codeRequests(email);
        if (auto refusal = throttled(db, counter, now, res, "Too many sign-in codes were asked for."))
            throw *refusal;
        pruneSignIns(db, now);
        addCount(db, counter, now);
        const std::string code = randomDigits(6);
        // Only the digest of the secret goes into the row; takeCode hashes the cookie's value in
        // the same way to find the device's codes.
        const std::string attempt = sha256Hex(secret);
        SQLite::Statement insert(db, "INSERT INTO sign_in_codes (email, code_hash, expires_at, attempts, attempt_hash) VALUES (?, ?, ?, 0, ?)");
        insert.bind(1, email);
        insert.bind(2, codeDigest(email, code));
        insert.bind(3, static_cast<int64_t>(now + context.settings.codeLifetime));
        insert.bind(4, attempt);
        insert.exec();
        // Runs after the insert so that the new code takes one of the places. With a limit of 3, a
        // fourth code removes the one with the lowest id among those with the same address and
        // attempt_hash, and codes of other devices stay.
        SQLite::Statement oldest(db,
            "DELETE FROM sign_in_codes WHERE email = ?1 AND attempt_hash = ?2 AND id NOT IN "
            "(SELECT id FROM sign_in_codes WHERE email = ?1 AND attempt_hash = ?2 ORDER BY id DESC LIMIT ?3)");
        oldest.bind(1, email);
        oldest.bind(2, attempt);
        oldest.bind(3, liveCodesPerAddress);
        oldest.exec();
        context.log.write("Sign-in code for " + email + ": " + code);
    });
}

// A code of the address, as the check compares it.
struct StoredCode {
    // A code that has expired is still loaded, with live false, so that the answer can say
    // "expired" instead of "not valid".
    std::int64_t id = 0;
    std::string digest;
    bool live = false;
};

// Checks an e-mail code and uses the one it matches up. With the device's `secret`, the code
// is compared with the codes that device asked for whatever the address's wait, and a wrong
// one counts against them: they die at the last allowed guess, or at the first once the
// address's free wrong codes are spent. It is compared with the address's newest other codes
// only once the address's wait has passed (before then, without codes of its own, the
// request is refused). Every wrong code counts against the address; only the device's own
// guesses end its codes, so nobody else's end them. Counts are committed before the refusal
// is thrown.
User takeCode(ServerContext& context, Response& res, const std::string& email, const std::string& code,
    const std::string& secret)
{
    // The transaction leaves its outcome in these two: either refusal is set or user is filled in.
    std::optional<HttpError> refusal;
    User user;
    context.db.transaction([&](SQLite::Database& db) {
        const std::int64_t now = nowSeconds();
        const SignInCounter counter = wrongCodes(email);
        // An empty secret must stay empty here. Its hash would be an ordinary digest, and the test
        // for own codes below relies on emptiness to mean that the request brought no cookie.
        const std::string attempt = secret.empty() ? std::string() : sha256Hex(secret);
        std::vector<StoredCode> own, others;
        bool anyExpired = false;
        int newestLive = 0;
        {
            // Newest first, because the loop keeps the first live codes it meets. The inner block
            // ends the statement before rows of the same table are deleted.
            SQLite::Statement query(db, "SELECT id, code_hash, expires_at > ?, attempt_hash FROM sign_in_codes WHERE email = ? ORDER BY id DESC");
            query.bind(1, static_cast<int64_t>(now));
            query.bind(2, email);
            while (query.executeStep()) {
                StoredCode stored { query.getColumn(0).getInt64(), query.getColumn(1).getString(), query.getColumn(2).getInt() != 0 };
                anyExpired = anyExpired || !stored.live;
                // A code without an attempt_hash is never the device's own. Among the others,
                // expired codes are all kept and do not use up the limit: with a limit of 3, the
                // rows live, expired, live, live, live keep the first four and pass over the last.
                if (!attempt.empty() && !query.getColumn(3).isNull() && sameSecret(query.getColumn(3).getString(), attempt))
                    own.push_back(stored);
                else if (!stored.live || newestLive++ < liveCodesPerAddress)
                    others.push_back(stored);
            }
        }
        // Three cases follow. A wait and no own codes means refusal before the code is looked at;
        // a wait with own codes means only those are compared; without a wait both lists are.
        const bool ownCodes = !own.empty();
        const bool waiting = waitFor(db, counter, now) > 0;
        if (waiting && !ownCodes) {
            // The same `now` in the same transaction gives the same wait as above, so this always
            // holds a refusal.
            refusal = throttled(db, counter, now, res, "Too many wrong codes.");
            return;
        }
        // The codes of other requests of the address, only once its wait has passed.
        std::vector<StoredCode> compared = own;
        if (!waiting)
            compared.insert(compared.end(), others.begin(), others.end());
        // Every code is compared, each in constant time, so the answer's time tells nothing.
        const std::string digest = codeDigest(email, code);
        // Points into `compared`, which must not change from here on.
        const StoredCode* matched = nullptr;
        bool anyLive = false;
        for (const StoredCode& stored : compared) {
            anyLive = anyLive || stored.live;
            if (sameSecret(stored.digest, digest))
                matched = &stored;
        }
        // Prepared here but run only in the branches that refuse; after a success, expired rows
        // stay until a later check or pruneSignIns removes them.
        SQLite::Statement dropExpired(db, "DELETE FROM sign_in_codes WHERE email = ? AND expires_at <= ?");
        dropExpired.bind(1, email);
        dropExpired.bind(2, static_cast<int64_t>(now));
        if (matched) {
            // A matching code goes even when it has expired, so no code can be matched twice.
            SQLite::Statement used(db, "DELETE FROM sign_in_codes WHERE id = ?");
            used.bind(1, static_cast<int64_t>(matched->id));
            used.exec();
        }
        if (matched && matched->live) {
            // The address's wrong-code count is left as it is after a success; it shrinks only
            // with time or through clearSignInLimits.
            user = userFor(db, email);
        } else if (matched || (!anyLive && anyExpired)) {
            // Reached when the match had expired, or when nothing live was compared and the
            // address has expired codes. No wrong code is counted.
            dropExpired.exec();
            refusal.emplace(422, "code_expired", "That code has expired. Ask for a new one.",
                Json { { "code", { "That code has expired. Ask for a new one." } } });
        } else if (!anyLive) {
            // No code is stored for the address at all, so there was nothing to guess and nothing
            // is counted.
            refusal.emplace(422, "invalid_code", "That code is not valid. Ask for a new one.",
                Json { { "code", { "That code is not valid. Ask for a new one." } } });
        } else {
            dropExpired.exec();
            // addCount includes this guess. With 5 free wrong codes the fifth makes this true, the
            // same count at which delayAfter begins to ask for a wait.
            const bool freeSpent = addCount(db, counter, now) >= counter.free;
            bool ownLeft = true;
            if (ownCodes) {
                // The guess was compared with every code of the device, so it counts against each.
                // Once the free ones are spent, attempts jumps straight to the limit and the
                // delete below takes them all.
                SQLite::Statement attempted(db, "UPDATE sign_in_codes SET attempts = CASE WHEN ?1 THEN ?2 ELSE attempts + 1 END "
                                                "WHERE email = ?3 AND attempt_hash = ?4");
                attempted.bind(1, freeSpent ? 1 : 0);
                attempted.bind(2, context.settings.codeAttempts);
                attempted.bind(3, email);
                attempted.bind(4, attempt);
                attempted.exec();
                SQLite::Statement spent(db, "DELETE FROM sign_in_codes WHERE email = ? AND attempt_hash = ? AND attempts >= ?");
                spent.bind(1, email);
                spent.bind(2, attempt);
                spent.bind(3, context.settings.codeAttempts);
                spent.exec();
                // A newer code may outlive an older one: with a limit of 5, codes at 4 and 1
                // attempts become 5 and 2, and only the first is deleted. The device is told to
                // ask again only when none is left.
                SQLite::Statement left(db, "SELECT 1 FROM sign_in_codes WHERE email = ? AND attempt_hash = ?");
                left.bind(1, email);
                left.bind(2, attempt);
                ownLeft = left.executeStep();
            }
            if (!ownLeft)
                refusal.emplace(429, "too_many_attempts", "Too many wrong codes. Ask for a new one.");
            else
                refusal.emplace(422, "invalid_code", "That code is not right. Check the email and try again.",
                    Json { { "code", { "That code is not right. Check the email and try again." } } });
        }
    });
    if (refusal)
        throw *refusal;
    // Checked after the commit, so a user whose access was withdrawn since the code was made has
    // still used it up.
    refuseRevoked(user);
    return user;
}

// Makes a token for the user on the device and gives the token answer. A device uuid
// that another user's sign-in holds is never moved to this user (the device's claims
// would go with it): the sign-in gets a new uuid, which the answer carries.
Json issueToken(ServerContext& context, const User& user, Device device)
{
    // The token itself leaves only in the answer. The table gets its digest, so it cannot be shown
    // again later.
    const std::string token = randomSecret(32);
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement owner(db, "SELECT user_uuid FROM devices WHERE uuid = ?");
        owner.bind(1, device.uuid);
        if (owner.executeStep() && owner.getColumn(0).getString() != user.uuid)
            device.uuid = randomUuid();
        // Ends the read before the same table is written.
        owner.reset();
        // A conflict can only be with a row of this user, because a uuid held by someone else was
        // replaced above. That is why the update leaves user_uuid out.
        SQLite::Statement upsert(db,
            "INSERT INTO devices (uuid, user_uuid, name, platform, os_version, app_version, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(uuid) DO UPDATE SET name = excluded.name, platform = excluded.platform, os_version = excluded.os_version, "
            "app_version = excluded.app_version, updated_at = excluded.updated_at");
        upsert.bind(1, device.uuid);
        upsert.bind(2, user.uuid);
        upsert.bind(3, device.name);
        upsert.bind(4, device.platform);
        upsert.bind(5, device.osVersion);
        upsert.bind(6, device.appVersion);
        upsert.bind(7, static_cast<int64_t>(nowSeconds()));
        upsert.exec();
        SQLite::Statement insert(db, "INSERT INTO tokens (hash, user_uuid, device_uuid, created_at) VALUES (?, ?, ?, ?)");
        insert.bind(1, sha256Hex(token));
        insert.bind(2, user.uuid);
        insert.bind(3, device.uuid);
        insert.bind(4, static_cast<int64_t>(nowSeconds()));
        insert.exec();
    });
    // Written after the transaction, when device.uuid has its final value.
    context.log.write("Signed in " + user.email + " on device " + device.uuid);
    return Json {
        { "token", token },
        { "user", { { "uuid", user.uuid }, { "name", user.name }, { "email", user.email } } },
        { "workspace", { { "name", "Local workspace" }, { "timezone", "UTC" } } },
        { "device", { { "uuid", device.uuid }, { "name", device.name }, { "platform", device.platform } } },
        { "abilities", Json::array() },
    };
}

void emailStart(ServerContext& context, const Request& req, Response& res)
{
    const Json body = readJsonObject(req);
    Fields fields(body);
    const std::string email = readEmail(fields);
    readApp(fields);
    fields.check();
    // The cookie's path is a prefix of the verify route, so the browser or client sends it back
    // there. The address gets the same answer whether or not it has an account.
    sendCode(context, res, email, giveAttemptSecret(context, req, res, "/api/v1/auth/email"));
    sendJson(res, 200, { { "message", "We sent a sign-in code to " + email + "." } });
}

void emailVerify(ServerContext& context, const Request& req, Response& res)
{
    const Json body = readJsonObject(req);
    Fields fields(body);
    const std::string email = readEmail(fields);
    const std::string code = fields.text("code");
    readApp(fields);
    const Device device = readDevice(fields);
    fields.check();
    // The secret is only read here, never made. Without the cookie it is empty, and the code is
    // compared as one from another request, subject to the address's wait.
    const User user = takeCode(context, res, email, code, attemptSecret(req));
    sendJson(res, 200, issueToken(context, user, device));
}

void exchange(ServerContext& context, const Request& req, Response& res)
{
    const Json body = readJsonObject(req);
    Fields fields(body);
    const std::string code = fields.text("code");
    const std::string verifier = fields.text("code_verifier");
    const Device device = readDevice(fields);
    // The length and characters are those PKCE sets for a code verifier.
    static const std::regex verifierPattern("[A-Za-z0-9._~-]{43,128}");
    if (!fields.failed("code_verifier") && !std::regex_match(verifier, verifierPattern))
        fields.fail("code_verifier", "The code_verifier field must be 43 to 128 unreserved characters.");
    fields.check();

    // The outcome is carried out of the transaction and the error thrown afterwards, so the
    // deletion of the code is kept even when the verifier is wrong.
    bool valid = false;
    std::string userUuid;
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT user_uuid, challenge, expires_at FROM authorization_codes WHERE hash = ?");
        query.bind(1, sha256Hex(code));
        if (!query.executeStep())
            return;
        userUuid = query.getColumn(0).getString();
        const std::string challenge = query.getColumn(1).getString();
        const long long expiresAt = query.getColumn(2).getInt64();
        query.reset();
        // One attempt per code, whatever its outcome.
        SQLite::Statement remove(db, "DELETE FROM authorization_codes WHERE hash = ?");
        remove.bind(1, sha256Hex(code));
        remove.exec();
        // The S256 check of PKCE: the hash of the verifier must equal the challenge that
        // authorizeSubmit stored with the code, so the code is of no use without the verifier.
        valid = expiresAt > nowSeconds() && sameSecret(challenge, sha256Base64Url(verifier));
    });
    if (!valid)
        throw HttpError(400, "invalid_grant", "That sign-in code is not valid or has expired. Choose Sign in again.");
    User user;
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT email FROM users WHERE uuid = ?");
        query.bind(1, userUuid);
        // findUser looks up by address, so the uuid is first turned into one. Both reads share a
        // transaction, so the row is still there for the second and the optional holds a user.
        if (query.executeStep())
            user = *findUser(db, query.getColumn(0).getString());
    });
    // The user may have gone since the code was made; the answer is the same as for a bad code.
    if (user.uuid.empty())
        throw HttpError(400, "invalid_grant", "That sign-in code is not valid or has expired. Choose Sign in again.");
    refuseRevoked(user);
    sendJson(res, 200, issueToken(context, user, device));
}

void signOut(ServerContext& context, const Request& req, Response& res)
{
    const Principal principal = authenticate(context, req);
    context.db.transaction([&](SQLite::Database& db) {
        // The row is marked, not deleted. Ending the claims in the same transaction means a device
        // cannot lose its token and keep its holds.
        SQLite::Statement update(db, "UPDATE tokens SET revoked_at = ? WHERE hash = ?");
        update.bind(1, static_cast<int64_t>(nowSeconds()));
        update.bind(2, principal.tokenHash);
        update.exec();
        // The device's holds on holes end with its session.
        endDeviceClaims(db, principal.deviceUuid);
    });
    sendJson(res, 200, Json::object());
}

// --- the browser page ---

std::string percentEncoded(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Works byte by byte, so a space becomes "%20" and the two UTF-8 bytes of "é" become "%C3%A9".
    // The unsigned type keeps the shift and the table index from going negative.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0f]);
        }
    }
    return out;
}

// The request parameters the page carries from step to step.
struct AuthorizeRequest {
    // hiddenFields puts these into each form and authorizeRequest checks them again on each post,
    // so the server stores nothing between the steps. The device name is only shown, and has no
    // check of its own.
    std::string challenge;
    std::string state;
    std::string deviceName;
};

// Checks the page's request; a bad one is answered with an error page and never
// redirected, so the page cannot send codes to another address.
std::optional<AuthorizeRequest> authorizeRequest(const Request& req, std::string& problem)
{
    // A SHA-256 hash in base64url without padding is 43 characters long.
    static const std::regex challengePattern("[A-Za-z0-9_-]{43}");
    static const std::regex statePattern("[A-Za-z0-9._~-]{1,256}");
    AuthorizeRequest request { req.get_param_value("code_challenge"), req.get_param_value("state"), req.get_param_value("device_name") };
    if (req.get_param_value("app") != appName)
        problem = "This sign-in page is for the Kelvorand app only.";
    else if (req.get_param_value("redirect_uri") != redirectUri)
        problem = "The sign-in request names an address this server does not return to.";
    else if (req.get_param_value("code_challenge_method") != "S256" || !std::regex_match(request.challenge, challengePattern))
        problem = "The sign-in request is not protected as it must be (PKCE S256).";
    else if (!std::regex_match(request.state, statePattern))
        problem = "The sign-in request has no valid state.";
    // The problem doubles as the failure flag, so callers must pass it in empty. The first check
    // that fails sets the message.
    if (!problem.empty())
        return std::nullopt;
    return request;
}

// The title is escaped here but the content goes in as it is, so callers must escape whatever they
// put into it.
std::string page(const std::string& title, const std::string& content)
{
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title)
        + "</title><style>body{font-family:sans-serif;max-width:26rem;margin:3rem auto;padding:0 1rem}"
          "input,button{font-size:1rem;padding:.5rem;margin:.25rem 0;width:100%}.error{color:#b00020}</style>"
          "</head><body><h1>"
        + htmlEscape(title) + "</h1>" + content + "</body></html>\n";
}

void sendPage(Response& res, int status, const std::string& html)
{
    res.status = status;
    // A page can hold an authorization code, so it must not be cached. The policy allows no
    // scripts and only inline styles, which page() depends on; a script or outside style added
    // there would be blocked until this changes.
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(html, "text/html; charset=utf-8");
}

std::string hiddenFields(const AuthorizeRequest& request)
{
    auto hidden = [](const std::string& name, const std::string& value) {
        return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + htmlEscape(value) + "\">";
    };
    return hidden("app", appName) + hidden("redirect_uri", redirectUri) + hidden("code_challenge", request.challenge)
        + hidden("code_challenge_method", "S256") + hidden("state", request.state) + hidden("device_name", request.deviceName);
}

// Takes plain text and escapes it; text escaped beforehand would show its entities.
std::string errorLine(const std::string& error)
{
    return error.empty() ? std::string() : "<p class=\"error\" role=\"alert\">" + htmlEscape(error) + "</p>";
}

std::string emailStep(const AuthorizeRequest& request, const std::string& email, const std::string& error)
{
    // The device name comes straight from the request, so it is escaped before it joins the page's
    // content.
    const std::string device = request.deviceName.empty() ? std::string() : " on " + htmlEscape(request.deviceName);
    return page("Sign in to Kelvorand",
        "<p>Sign in to the Kelvorand app" + device + ". We send a sign-in code to your email.</p>" + errorLine(error)
            + "<form method=\"post\" action=\"/authorize\">" + hiddenFields(request)
            + "<label for=\"email\">Work email</label><input id=\"email\" name=\"email\" type=\"email\" "
              "autocomplete=\"email\" required value=\""
            + htmlEscape(email) + "\"><button type=\"submit\">Send code</button>"
            + "<button type=\"submit\" name=\"cancel\" value=\"1\" formnovalidate>Cancel</button></form>");
}

// The address travels in a hidden field and is checked again when it comes back. The "code" field
// is what tells authorizeSubmit that this step, not the first, was sent.
std::string codeStep(const AuthorizeRequest& request, const std::string& email, const std::string& error)
{
    return page("Check your email",
        "<p>We sent a 6-digit code to " + htmlEscape(email) + ".</p>" + errorLine(error)
            + "<form method=\"post\" action=\"/authorize\">" + hiddenFields(request)
            + "<input type=\"hidden\" name=\"email\" value=\"" + htmlEscape(email) + "\">"
            + "<label for=\"code\">Sign-in code</label><input id=\"code\" name=\"code\" inputmode=\"numeric\" "
              "autocomplete=\"one-time-code\" maxlength=\"6\" required><button type=\"submit\">Continue</button>"
            + "<button type=\"submit\" name=\"cancel\" value=\"1\" formnovalidate>Cancel</button></form>");
}

// The query must arrive percent-encoded, since it is joined on unchanged. Escaping for the link's
// href is a separate layer, done below.
void redirectBack(Response& res, const std::string& query, const std::string& pasteCode)
{
    const std::string location = redirectUri + "?" + query;
    const std::string paste = pasteCode.empty()
        ? std::string()
        : "<p>If the app did not open, paste this sign-in code into it:</p><p><code>" + htmlEscape(pasteCode) + "</code></p>";
    // The redirect has a body as well, so a browser that does not open the app's address can still
    // offer the link and, after a sign-in, the code to paste.
    sendPage(res, 302, page("Return to the app", "<p><a href=\"" + htmlEscape(location) + "\">Open the Kelvorand app</a></p>" + paste));
    res.set_header("Location", location);
}

void authorizePage(const Request& req, Response& res)
{
    std::string problem;
    const auto request = authorizeRequest(req, problem);
    if (!request)
        return sendPage(res, 400, page("Sign-in failed", errorLine(problem)));
    // The hint only fills in the input; it is checked when the form is posted.
    sendPage(res, 200, emailStep(*request, lowerCase(req.get_param_value("login_hint")), {}));
}

void authorizeSubmit(ServerContext& context, const Request& req, Response& res)
{
    std::string problem;
    const auto request = authorizeRequest(req, problem);
    if (!request)
        return sendPage(res, 400, page("Sign-in failed", errorLine(problem)));
    // Comes before the address is checked, so Cancel works with an empty form. The state goes back
    // with the error so the app can match the answer to its request.
    if (req.has_param("cancel"))
        return redirectBack(res, "error=access_denied&state=" + percentEncoded(request->state), {});

    const std::string email = lowerCase(req.get_param_value("email"));
    if (!emailLooksValid(email))
        return sendPage(res, 422, emailStep(*request, email, "Enter a valid email address."));
    if (!req.has_param("code")) {
        try {
            // The cookie is set while the arguments are worked out, before sendCode can throw, so
            // the error page carries it too. Its path is this page's own, where the code is
            // posted.
            sendCode(context, res, email, giveAttemptSecret(context, req, res, "/authorize"));
        } catch (const HttpError& error) {
            return sendPage(res, error.status, emailStep(*request, email, error.what()));
        }
        return sendPage(res, 200, codeStep(*request, email, {}));
    }
    User user;
    try {
        // A wrong or expired code shows the code step again with the message and the refusal's
        // status, so the user can retry without typing the address again.
        user = takeCode(context, res, email, req.get_param_value("code"), attemptSecret(req));
    } catch (const HttpError& error) {
        return sendPage(res, error.status, codeStep(*request, email, error.what()));
    }
    // This code stands for the finished sign-in until exchange trades it for a token. Only its
    // digest is stored, beside the challenge it must be redeemed with.
    const std::string code = randomSecret(32);
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement insert(db, "INSERT INTO authorization_codes (hash, user_uuid, challenge, expires_at) VALUES (?, ?, ?, ?)");
        insert.bind(1, sha256Hex(code));
        insert.bind(2, user.uuid);
        insert.bind(3, request->challenge);
        insert.bind(4, static_cast<int64_t>(nowSeconds() + context.settings.authorizationLifetime));
        insert.exec();
    });
    redirectBack(res, "code=" + percentEncoded(code) + "&state=" + percentEncoded(request->state), code);
}

} // namespace

int clearSignInLimits(Database& database, std::string email)
{
    email = lowerCase(std::move(email));
    int cleared = 0;
    database.transaction([&](SQLite::Database& db) {
        // The scope is not part of the condition, so an address loses both its code-request and
        // its wrong-code count. Stored codes are not touched. exec() gives the number of rows
        // deleted, which is returned.
        SQLite::Statement drop(db, "DELETE FROM sign_in_counts WHERE ? = '' OR key = ?");
        drop.bind(1, email);
        drop.bind(2, email);
        cleared = drop.exec();
    });
    return cleared;
}

void registerAuthRoutes(Routes& routes, ServerContext& context)
{
    // The handlers hold the context by reference, so it must outlive the routes. Sign-out is the
    // one route not marked public, as it acts on the token that the request carries.
    routes.add("POST", "/api/v1/auth/email/start", [&context](const auto& req, auto& res) { emailStart(context, req, res); }, publicRoute());
    routes.add("POST", "/api/v1/auth/email/verify", [&context](const auto& req, auto& res) { emailVerify(context, req, res); }, publicRoute());
    routes.add("POST", "/api/v1/auth/exchange", [&context](const auto& req, auto& res) { exchange(context, req, res); }, publicRoute());
    routes.add("DELETE", "/api/v1/auth/tokens", [&context](const auto& req, auto& res) { signOut(context, req, res); });
    routes.add("GET", "/authorize", authorizePage, publicRoute());
    routes.add("POST", "/authorize", [&context](const auto& req, auto& res) { authorizeSubmit(context, req, res); }, publicRoute());
}

} // namespace server

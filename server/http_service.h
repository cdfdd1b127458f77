#pragma once
// What the server does with one request, apart from the connection it came on: the
// decision on its line and headers (route, method, token, the route's own checks, the
// declared size) before any of its body is read, the memory all bodies in flight share,
// the route's answer with its error shape, and the answer's bytes (ranges on storage
// reads only). Connections over TLS (server/connections.h) and in process
// (server/in_process.h) both read and write through it.
#include "server/http.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

struct ServerContext;

// The bounds a client is held to; the README's table names each and what a client gets.
struct HttpLimits {
    // From a connection's accept to the end of its TLS handshake and first request's
    // headers, and from a later request's first byte to the end of its headers.
    std::chrono::milliseconds headers { 5000 };
    // A request's line and headers together (431 beyond), and its target (414 beyond).
    std::size_t maxHeaderBytes = 64 * 1024;
    std::size_t maxTarget = 8 * 1024;
    // The line and headers of a request until its Authorization header names a live token.
    std::size_t maxOpenHeaderBytes = 16 * 1024;
    // The header bytes of all connections buffered at once, beyond the first
    // `ownHeaderBytes` of each (503 with Retry-After beyond).
    std::size_t headerBudget = 32 * 1024 * 1024;
    std::size_t ownHeaderBytes = 4 * 1024;
    // A kept-alive connection waiting for its next request; requests on one connection.
    std::chrono::milliseconds idle { 5000 };
    int maxRequests = 100;
    // A body comes in at `minRate` bytes a second over each `window` (each window's share
    // counted from the end of the last), and no read of it waits longer than `readIdle`.
    std::chrono::milliseconds window { 10000 };
    std::chrono::milliseconds readIdle { 5000 };
    // An answer moves at `minRate` bytes a second at least, after the first `grace`.
    std::chrono::milliseconds grace { 10000 };
    std::size_t minRate = 16 * 1024;
    // Connections open at once, of which `reservedConnections` only for connections that
    // finished their TLS handshake and sent a whole request's head. At either bound the oldest idle connection is closed
    // to make room; only when none is idle is a new one closed.
    std::size_t maxConnections = 10000;
    std::size_t reservedConnections = 1000;
    // Connections in their TLS handshake or first request's head at once; the others that
    // have sent their first byte wait their turn, in order, with no TLS state yet. While
    // some wait, one that has been at it longer than `slowStart` is closed for them.
    std::size_t maxStarting = 256;
    std::chrono::milliseconds slowStart { 1000 };
    // Request bodies held in memory (503 with Retry-After beyond), taken as their bytes
    // arrive. Bodies without a token have pools of their own, one for bodies declared up to
    // `smallBody` and one for larger ones, shared per client address; signed-in bodies one
    // for routes of JSON bodies and one for routes of larger ones, shared per user.
    std::size_t smallBody = 16 * 1024;
    std::size_t openSmallBodies = 4 * 1024 * 1024, openSmallPerClient = 1024 * 1024;
    std::size_t openLargeBodies = 12 * 1024 * 1024, openLargePerClient = 4 * 1024 * 1024;
    std::size_t jsonBodies = 128 * 1024 * 1024, jsonPerClient = 16 * 1024 * 1024;
    std::size_t largeBodies = 128 * 1024 * 1024, largePerClient = 64 * 1024 * 1024;
    // Requests waiting for a worker, of all routes and of long ones (503 with Retry-After
    // beyond), and for the check of their token.
    std::size_t routeQueue = 256;
    std::size_t lengthyQueue = 64;
    std::size_t decisionQueue = 1024;
    // Ranges in one Range request of a storage read, after merging (416 beyond).
    std::size_t maxRanges = 16;
    // A body refused on its headers is read and dropped up to this size, so that a client
    // that sends it all before reading gets the answer; a larger one is cut off.
    std::size_t maxDiscard = 64 * 1024 * 1024;
};

// Bytes held at once under one bound.
class MemoryBound {
public:
    explicit MemoryBound(std::size_t bound)
        : bound_(bound)
    {
    }
    // Takes `bytes`; false when they would pass the bound.
    bool take(std::size_t bytes);
    void giveBack(std::size_t bytes) { used_ -= bytes; }
    std::size_t used() const { return used_; }

private:
    const std::size_t bound_;
    std::atomic<std::size_t> used_ = 0;
};

// The memory of one kind of body, with a share for each client.
class BodyPool {
public:
    BodyPool(std::size_t bound, std::size_t perClient)
        : bound_(bound)
        , perClient_(perClient)
    {
    }
    // Takes `bytes` for `client`; false when the pool or the client's share would be passed.
    bool take(const std::string& client, std::size_t bytes);
    void giveBack(const std::string& client, std::size_t bytes);
    std::size_t used() const;

private:
    const std::size_t bound_;
    const std::size_t perClient_;
    mutable std::mutex mutex_;
    std::size_t used_ = 0;
    std::unordered_map<std::string, std::size_t> clients_;
};

// What one body holds of its pool, grown as its bytes arrive and given back when it ends.
class BodyShare {
public:
    BodyShare() = default;
    BodyShare(const BodyShare&) = delete;
    BodyShare& operator=(const BodyShare&) = delete;
    ~BodyShare() { release(); }

    void start(BodyPool& pool, std::string client);
    // Holds `total` bytes in all; false (holding what it held) when the pool refuses them.
    bool hold(std::size_t total);
    void release();

private:
    BodyPool* pool_ = nullptr;
    std::string client_;
    std::size_t held_ = 0;
};

// The pools of request bodies.
class BodyBudget {
public:
    explicit BodyBudget(const HttpLimits& limits);
    // The pool of a body: `signedIn` for a route that needs a token; `large` for a route
    // of large bodies, or without a token a body declared beyond `smallBody` or chunked.
    BodyPool& poolFor(bool signedIn, bool large);
    std::size_t used() const;

private:
    BodyPool openSmall_, openLarge_, json_, large_;
};

// What the headers decided: the route, or a refusal already in the answer; whether the
// rest of the decision reads the database (the token, the route's own checks).
struct HeaderDecision {
    const Route* route = nullptr;
    bool lookup = false;
};

// An answer as bytes: its head, then its body in pieces that point into the Response's body
// (or into `parts` for the boundaries of a multipart/byteranges answer) or name a range of
// its source.
struct AnswerBytes {
    struct Piece {
        std::string_view text;    // in memory, or
        std::uint64_t offset = 0; // `length` bytes of `source` from `offset`
        std::uint64_t length = 0;
    };
    std::string head;
    std::vector<std::string> parts;
    std::vector<Piece> body;
    std::shared_ptr<const BodySource> source;
    bool cut = false; // the body stops short and the connection closes after it
};

class HttpService {
public:
    HttpService(const Routes& routes, ServerContext& context, std::filesystem::path incoming, HttpLimits limits = {});

    const HttpLimits& limits() const { return limits_; }
    BodyBudget& budget() { return budget_; }
    MemoryBound& headerBudget() { return headerBudget_; }

    // Reads the request's target into its path and query members; false when it is not an
    // absolute path.
    static bool readTarget(Request& req);
    // The route for a request whose line and headers are in `req`, decided without the
    // database, or null with the refusal in `res`: unknown path 404, another method 405, no
    // bearer token where one is needed 401, a body declared beyond the route's bound 413.
    HeaderDecision decideOnHeaders(Request& req, std::optional<std::uint64_t> declaredLength, Response& res);
    // The rest of the decision on a route found: the token 401/403, the route's own checks;
    // false with the refusal in `res`. `client` is then the caller's user for a route that
    // needs a token, else the client's address.
    bool decideOnData(const Route& route, Request& req, Response& res, std::string& client);
    // True when `authorization` (an Authorization header's value) names a live token.
    bool authorizes(const std::string& authorization);
    // Runs the route on the request, its refusals and failures as JSON error answers.
    void answer(const Route& route, Request& req, Response& res);
    // The bytes of the answer to `req`; `close` adds "Connection: close".
    AnswerBytes frame(const Request& req, Response& res, bool close) const;
    // A file for a body that goes to disk.
    std::filesystem::path incomingFile();
    // The log line of an answered request.
    void logAnswer(const Request& req, const Response& res);
    // The log line of a connection from `remote` whose TLS handshake failed.
    void logHandshakeFailure(const std::string& remote, const std::string& reason);

private:
    const Routes& routes_;
    ServerContext& context_;
    const std::filesystem::path incoming_;
    const HttpLimits limits_;
    BodyBudget budget_;
    MemoryBound headerBudget_;
    std::atomic<std::uint64_t> files_ = 0;
};

// Refusal answers made before a route is found, as JSON errors; 503 is "busy" with Retry-After.
void sendRefusal(Response& res, int status);
// The value of the first complete Authorization line of a head (line and headers), or "".
std::string authorizationIn(std::string_view head);

// The parts of a multipart/form-data body with the given boundary; false when the body
// does not have that form.
bool readMultipart(std::string_view body, std::string_view boundary, std::multimap<std::string, MultipartFormData>& parts);

} // namespace server

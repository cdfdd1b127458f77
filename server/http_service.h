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
#include <optional>
#include <string>
#include <string_view>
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
    // A kept-alive connection waiting for its next request; requests on one connection.
    std::chrono::milliseconds idle { 5000 };
    int maxRequests = 100;
    // A body or an answer moves at `minRate` bytes a second at least, after the first `grace`.
    std::chrono::milliseconds grace { 10000 };
    std::size_t minRate = 16 * 1024;
    // Connections open at once; more are closed as they come.
    std::size_t maxConnections = 10000;
    // The bytes of all request bodies held in memory at once (503 with Retry-After beyond).
    std::size_t bodyBudget = 256 * 1024 * 1024;
    // Ranges in one Range request of a storage read, after merging (416 beyond).
    std::size_t maxRanges = 16;
    // A body refused on its headers is read and dropped up to this size, so that a client
    // that sends it all before reading gets the answer; a larger one is cut off.
    std::size_t maxDiscard = 64 * 1024 * 1024;
};

// The memory of the bodies in flight: each takes its share before it is read.
class BodyBudget {
public:
    explicit BodyBudget(std::size_t bound)
        : bound_(bound)
    {
    }
    // Takes `bytes`; false when they would pass the bound.
    bool take(std::size_t bytes);
    void giveBack(std::size_t bytes) { used_ -= bytes; }

private:
    const std::size_t bound_;
    std::atomic<std::size_t> used_ = 0;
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

    // Reads the request's target into its path and query members; false when it is not an
    // absolute path.
    static bool readTarget(Request& req);
    // The route for a request whose line and headers are in `req`, or null with the
    // refusal in `res`: unknown path 404, another method 405, a bad token 401/403, a body
    // declared beyond the route's bound 413, the route's own checks.
    const Route* decide(Request& req, std::optional<std::uint64_t> declaredLength, Response& res);
    // Runs the route on the request, its refusals and failures as JSON error answers.
    void answer(const Route& route, Request& req, Response& res);
    // The bytes of the answer to `req`; `close` adds "Connection: close".
    AnswerBytes frame(const Request& req, Response& res, bool close) const;
    // A file for a body that goes to disk.
    std::filesystem::path incomingFile();
    // The log line of an answered request.
    void logAnswer(const Request& req, const Response& res);

private:
    const Routes& routes_;
    ServerContext& context_;
    const std::filesystem::path incoming_;
    const HttpLimits limits_;
    BodyBudget budget_;
    std::atomic<std::uint64_t> files_ = 0;
};

// Refusal answers made before a route is found, as JSON errors.
void sendRefusal(Response& res, int status);

// The parts of a multipart/form-data body with the given boundary; false when the body
// does not have that form.
bool readMultipart(std::string_view body, std::string_view boundary, std::multimap<std::string, MultipartFormData>& parts);

} // namespace server

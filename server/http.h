#pragma once
// HTTP as every area of the server sees it: the server's own request and answer, route
// registration with what each route asks of a request before its body is read, JSON
// answers, the error shape the program's client reads ({"error": code, "message": text,
// "errors": {field: [texts]}}), and reading JSON request bodies.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace server {

using Json = nlohmann::ordered_json;

// Header names compare without regard to case.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, CaseLess>;
using Params = std::multimap<std::string, std::string>;

// One part of a multipart/form-data body.
struct MultipartFormData {
    std::string name;
    std::string filename;
    std::string content_type;
    std::string content;
};

// A request as the routes see it, its headers checked and its body read.
struct Request {
    std::string method;
    std::string path;   // percent-decoded, without the query
    std::string target; // as sent: the path with its query
    Headers headers;
    Params params;                    // the query's members, decoded
    std::vector<std::string> matches; // the whole path, then the groups of the route's pattern
    std::string body;                 // for a route whose body stays in memory
    std::filesystem::path bodyFile;   // for a route whose body goes to a file
    std::multimap<std::string, MultipartFormData> files; // the parts of a multipart/form-data body
    std::string remote_addr;
    std::string device; // the device of its bearer token, once the token was checked (for the log)

    bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string get_header_value(const std::string& name) const;
    bool has_param(const std::string& name) const { return params.find(name) != params.end(); }
    std::string get_param_value(const std::string& name) const;
};

// A body read in pieces as it is sent rather than held whole (a stored file).
class BodySource {
public:
    virtual ~BodySource() = default;
    virtual std::uint64_t size() const = 0;
    // `length` bytes from `offset`. May block: it runs on a worker.
    virtual std::string read(std::uint64_t offset, std::size_t length) const = 0;
};

// An answer as the routes make it.
struct Response {
    int status = -1;
    Headers headers;
    std::string body;
    // In place of `body`: read as it is sent.
    std::shared_ptr<const BodySource> source;
    // Range requests are honoured on this answer (storage reads only).
    bool ranges = false;
    // The body is cut after this many bytes and the connection closed (a test fault).
    std::size_t cutAfter = std::string::npos;

    void set_header(const std::string& name, const std::string& value);
    void set_content(std::string content, const std::string& contentType);
};

// A refusal that the route wrapper turns into a JSON error answer.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string code, const std::string& message, Json errors = nullptr);
    int status;
    std::string code;
    Json errors;
};

using Handler = std::function<void(Request&, Response&)>;
// A check on a request's line and headers alone, before its body is read; throws HttpError.
using HeaderCheck = std::function<void(const Request&)>;

// The largest JSON request body read.
constexpr size_t maxJsonBody = 1024 * 1024;

// What a route asks of a request before its handler runs.
struct RouteOptions {
    // The bearer token is checked on the headers, before any of the body is read: every
    // route needs one unless it opts out (publicRoute).
    bool auth = true;
    // Bodies declared or found larger get 413.
    size_t maxBody = maxJsonBody;
    // The body goes to a temporary file (Request::bodyFile), not to memory.
    bool bodyToFile = false;
    // Further checks on the headers, after the token's.
    HeaderCheck check;
    // The work may take long (checks of whole files, full pulls, imports): it runs on the
    // workers kept for such work, so that it never takes every worker. Null: never long.
    std::function<bool(const Request&)> lengthy;
};

// A route for signed-in callers, its bodies up to `maxBody`.
inline RouteOptions signedIn(size_t maxBody = maxJsonBody)
{
    return RouteOptions { true, maxBody, false, {}, {} };
}

// A route anyone may call without a token (sign-in, keyed storage addresses).
inline RouteOptions publicRoute(size_t maxBody = maxJsonBody)
{
    return RouteOptions { false, maxBody, false, {}, {} };
}

// A signed-in route whose work is always long.
inline RouteOptions lengthyWork(size_t maxBody = maxJsonBody)
{
    return RouteOptions { true, maxBody, false, {}, [](const Request&) { return true; } };
}

struct Route {
    std::regex pattern;
    std::string method;
    Handler handler;
    RouteOptions options;
};

class Routes {
public:
    // Registers `handler` for `method` ("GET", "POST", "PUT", "PATCH", "DELETE") on the
    // path pattern (a regular expression over the whole path).
    void add(const std::string& method, const std::string& pattern, Handler handler, RouteOptions options = {});

    // The route for the request's method and path, its groups in `req.matches`; null when
    // there is none. `allowed` then lists the methods the path answers (empty: unknown path).
    const Route* find(Request& req, std::vector<std::string>& allowed) const;

private:
    std::vector<Route> routes_;
};

void sendJson(Response& res, int status, const Json& body);
void sendError(Response& res, int status, const std::string& code, const std::string& message, const Json& errors = nullptr);

// The request body as a JSON object; 413 when it is larger than `maxJsonBody`, 400
// "invalid_json" when it is not JSON, not an object or nests deeper than `maxJsonDepth`.
Json readJsonObject(const Request& req);
// JSON text from a client, parsed; discarded (`is_discarded()`) when it is not JSON or
// nests deeper than `maxJsonDepth`.
Json parseBoundedJson(std::string_view text);

// Reads the members of a request body and gathers field errors, so one 422 answer names
// every bad field.
class Fields {
public:
    explicit Fields(const Json& body)
        : body_(body)
    {
    }
    // The member as text (trimmed); an error "The <key> field is required." when it is
    // absent, empty or not a text.
    std::string text(const std::string& key);
    // The member as text, or "" when absent; an error when present but not a text.
    std::string optionalText(const std::string& key);
    void fail(const std::string& key, const std::string& message);
    bool failed(const std::string& key) const { return errors_.contains(key); }
    // Throws the 422 answer when any field failed.
    void check() const;

private:
    const Json& body_;
    Json errors_ = Json::object();
};

// The value of a hexadecimal digit; -1 for another character.
int hexDigit(char c);

// Escapes text for HTML content and attribute values.
std::string htmlEscape(const std::string& text);
// The text without the spaces, tabs and line ends around it.
std::string trimmed(const std::string& text);

} // namespace server

#pragma once
// HTTP plumbing shared by every area of the server: route registration that remembers
// which methods a path answers (for 405 answers), JSON answers, the error shape the
// program's client reads ({"error": code, "message": text, "errors": {field: [texts]}}),
// and reading JSON request bodies.
#include <nlohmann/json.hpp>

#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}

namespace server {

using Json = nlohmann::ordered_json;

// A refusal that the route wrapper turns into a JSON error answer.
class HttpError : public std::runtime_error {
public:
    HttpError(int status, std::string code, const std::string& message, Json errors = nullptr);
    int status;
    std::string code;
    Json errors;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
// A handler that reads the request body itself, through the reader, as it arrives.
using ReadingHandler = std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;

class Routes {
public:
    explicit Routes(httplib::Server& server);

    // Registers `handler` for `method` ("GET", "POST", "PUT", "PATCH", "DELETE") on the
    // path pattern (a regular expression over the whole path). An `HttpError` thrown by
    // the handler becomes its JSON answer.
    void add(const std::string& method, const std::string& pattern, Handler handler);
    // The same for a POST whose handler reads the body itself, for a body too large to be
    // read into a string that grows as it comes. The server's body bound still holds.
    void addPostReading(const std::string& pattern, ReadingHandler handler);

    // The methods registered for a path, in registration order.
    std::vector<std::string> methodsFor(const std::string& path) const;

private:
    httplib::Server& server_;
    std::vector<std::pair<std::regex, std::string>> known_;
};

struct ServerContext;

// Installs the error, exception and size handling of the whole server: unknown paths
// 404, known paths with another method 405, bodies over `maxBody` bytes 413, a full disk
// 507 (its cause logged once until a write succeeds again), other failures inside
// handlers 500; every one as a JSON error.
void installErrorAnswers(httplib::Server& server, const Routes& routes, size_t maxBody, ServerContext& context);

void sendJson(httplib::Response& res, int status, const Json& body);
void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message, const Json& errors = nullptr);

// The largest JSON request body read.
constexpr size_t maxJsonBody = 1024 * 1024;

// The request body as a JSON object; 413 when it is larger than `maxJsonBody`, 400
// "invalid_json" when it is not JSON, not an object or nests deeper than `maxJsonDepth`.
Json readJsonObject(const httplib::Request& req);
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

// Escapes text for HTML content and attribute values.
std::string htmlEscape(const std::string& text);
// The text without the spaces, tabs and line ends around it.
std::string trimmed(const std::string& text);

} // namespace server

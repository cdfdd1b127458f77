#include "server/http.h"

#include "server/input_limits.h"

#include "server/database.h"
#include "server/server_context.h"
#include "server/server_log.h"

#include <httplib.h>

namespace server {

HttpError::HttpError(int status, std::string code, const std::string& message, Json errors)
    : std::runtime_error(message)
    , status(status)
    , code(std::move(code))
    , errors(std::move(errors))
{
}

Routes::Routes(httplib::Server& server)
    : server_(server)
{
}

void Routes::add(const std::string& method, const std::string& pattern, Handler handler)
{
    known_.emplace_back(std::regex(pattern), method);
    auto wrapped = [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const HttpError& error) {
            sendError(res, error.status, error.code, error.what(), error.errors);
        }
    };
    if (method == "GET")
        server_.Get(pattern, wrapped);
    else if (method == "POST")
        server_.Post(pattern, wrapped);
    else if (method == "PUT")
        server_.Put(pattern, wrapped);
    else if (method == "PATCH")
        server_.Patch(pattern, wrapped);
    else if (method == "DELETE")
        server_.Delete(pattern, wrapped);
    else
        throw std::invalid_argument("unsupported method " + method);
}

void Routes::addPostReading(const std::string& pattern, ReadingHandler handler)
{
    known_.emplace_back(std::regex(pattern), "POST");
    server_.Post(pattern, [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        try {
            handler(req, res, reader);
        } catch (const HttpError& error) {
            sendError(res, error.status, error.code, error.what(), error.errors);
        }
    });
}

std::vector<std::string> Routes::methodsFor(const std::string& path) const
{
    std::vector<std::string> methods;
    for (const auto& [pattern, method] : known_) {
        if (std::regex_match(path, pattern))
            methods.push_back(method);
    }
    return methods;
}

void installErrorAnswers(httplib::Server& server, const Routes& routes, size_t maxBody, ServerContext& context)
{
    server.set_payload_max_length(maxBody);
    server.set_exception_handler([&context](const httplib::Request& req, httplib::Response& res, std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const StorageFull& full) {
            if (context.db.noteFull())
                context.log.write("The disk is full: " + req.method + " " + req.path + " was not stored (" + full.what() + ").");
            sendError(res, 507, "insufficient_storage", "The server's disk is full, so nothing of this request was stored. Try again once space has been freed.");
        } catch (...) {
            sendError(res, 500, "server_error", "The server could not handle that request.");
        }
    });
    // Runs for every answer of 400 and above; handlers that wrote their own body keep it.
    server.set_error_handler(httplib::Server::HandlerWithResponse([&routes](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        if (res.status == 404) {
            const auto methods = routes.methodsFor(req.path);
            if (!methods.empty()) {
                std::string allow;
                for (const auto& method : methods)
                    allow += (allow.empty() ? "" : ", ") + method;
                res.set_header("Allow", allow);
                sendError(res, 405, "method_not_allowed", "That method is not allowed here.");
            } else {
                sendError(res, 404, "not_found", "There is nothing at this address.");
            }
        } else if (res.status == 413) {
            sendError(res, 413, "payload_too_large", "The request is too large.");
        } else if (res.status >= 500) {
            sendError(res, res.status, "server_error", "The server could not handle that request.");
        } else {
            sendError(res, res.status, "bad_request", "The server could not read that request.");
        }
        return httplib::Server::HandlerResponse::Handled;
    }));
}

void sendJson(httplib::Response& res, int status, const Json& body)
{
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const std::string& code, const std::string& message, const Json& errors)
{
    Json body = { { "error", code }, { "message", message } };
    if (!errors.is_null())
        body["errors"] = errors;
    sendJson(res, status, body);
}

namespace {

// True when the arrays and objects of the JSON text nest at most `limit` deep. Brackets
// inside strings do not count; the text need not be valid JSON. One pass, no recursion.
bool nestsAtMost(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace

Json parseBoundedJson(std::string_view text)
{
    if (!nestsAtMost(text, maxJsonDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

Json readJsonObject(const httplib::Request& req)
{
    if (req.body.size() > maxJsonBody)
        throw HttpError(413, "payload_too_large", "The request is too large.");
    if (!nestsAtMost(req.body, maxJsonDepth))
        throw HttpError(400, "invalid_json", "The request body nests deeper than " + std::to_string(maxJsonDepth) + " levels.");
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded())
        throw HttpError(400, "invalid_json", "The request body is not valid JSON.");
    if (!body.is_object())
        throw HttpError(400, "invalid_json", "The request body must be a JSON object.");
    return body;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string Fields::text(const std::string& key)
{
    const auto found = body_.find(key);
    if (found == body_.end() || !found->is_string() || trimmed(found->get<std::string>()).empty()) {
        fail(key, "The " + key + " field is required.");
        return {};
    }
    return trimmed(found->get<std::string>());
}

std::string Fields::optionalText(const std::string& key)
{
    const auto found = body_.find(key);
    if (found == body_.end() || found->is_null())
        return {};
    if (!found->is_string()) {
        fail(key, "The " + key + " field must be a text.");
        return {};
    }
    return trimmed(found->get<std::string>());
}

void Fields::fail(const std::string& key, const std::string& message)
{
    if (!errors_.contains(key))
        errors_[key] = Json::array();
    errors_[key].push_back(message);
}

void Fields::check() const
{
    if (!errors_.empty())
        throw HttpError(422, "validation_failed", "Some fields are missing or not valid.", errors_);
}

std::string htmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

} // namespace server

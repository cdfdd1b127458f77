/*
 * Holds what request handling shares: route lookup, access to headers and parameters, JSON answers
 * and the checked reading of JSON bodies. readJsonObject refuses a bad body by throwing HttpError,
 * while Fields gathers its errors until check throws them together. Routes::find both chooses the
 * route and fills the request's matches. It returns a pointer into a vector, so adding a route
 * later can leave that pointer dangling.
 */
#include "server/http.h"

#include "server/input_limits.h"

#include <algorithm>

namespace server {

HttpError::HttpError(int status, std::string code, const std::string& message, Json errors)
    : std::runtime_error(message)
    , status(status)
    , code(std::move(code))
    , errors(std::move(errors))
{
}

bool CaseLess::operator()(const std::string& a, const std::string& b) const
{
    // The characters are taken as unsigned because tolower is undefined for negative values, which
    // bytes above 127 can be as plain char.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

std::string Request::get_header_value(const std::string& name) const
{
    // When a header was sent more than once, this gives one of its values, with no promise which.
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

std::string Request::get_param_value(const std::string& name) const
{
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

void Response::set_header(const std::string& name, const std::string& value)
{
    // Headers can hold a name several times, so without the erase a second call would add a line
    // instead of replacing the first.
    headers.erase(name);
    headers.emplace(name, value);
}

void Response::set_content(std::string content, const std::string& contentType)
{
    body = std::move(content);
    set_header("Content-Type", contentType);
}

void Routes::add(const std::string& method, const std::string& pattern, Handler handler, RouteOptions options)
{
    // The pattern is compiled here, so a malformed one throws at registration and not on a
    // request.
    routes_.push_back(Route { std::regex(pattern), method, std::move(handler), std::move(options) });
}

const Route* Routes::find(Request& req, std::vector<std::string>& allowed) const
{
    allowed.clear();
    // HEAD runs the GET route; HttpService::frame then leaves the body out.
    const std::string& method = req.method == "HEAD" ? std::string("GET") : req.method;
    const Route* chosen = nullptr;
    std::smatch groups;
    // The loop goes on after a match so that `allowed` gets the method of every matching route.
    // Among routes for the same method, the one registered first is chosen.
    for (const auto& route : routes_) {
        if (!std::regex_match(req.path, groups, route.pattern))
            continue;
        allowed.push_back(route.method);
        if (!chosen && route.method == method) {
            chosen = &route;
            // Copied as strings, so they do not depend on the match object. A group that took no
            // part in the match becomes an empty string.
            req.matches.assign(groups.begin(), groups.end());
        }
    }
    return chosen;
}

void sendJson(Response& res, int status, const Json& body)
{
    res.status = status;
    // dump throws when a string in the body is not valid UTF-8.
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendError(Response& res, int status, const std::string& code, const std::string& message, const Json& errors)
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
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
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
            // Stray closing brackets can take the depth below zero; the text is invalid from there
            // on, and the parser stops at that point.
            --depth;
        }
    }
    return true;
}

} // namespace

Json parseBoundedJson(std::string_view text)
{
    // Tested before parsing, so that a value nested too deep is never built.
    if (!nestsAtMost(text, maxJsonDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

Json readJsonObject(const Request& req)
{
    // Size comes first, then depth, so an oversized body is not even scanned.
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
    // A body that is not an object finds no member either and fails the same way. The empty text
    // returned on failure only fills the place: call check before using it.
    if (found == body_.end() || !found->is_string() || trimmed(found->get<std::string>()).empty()) {
        fail(key, "The " + key + " field is required.");
        return {};
    }
    return trimmed(found->get<std::string>());
}

std::string Fields::optionalText(const std::string& key)
{
    const auto found = body_.find(key);
    // An explicit null counts as absent.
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

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string htmlEscape(const std::string& text)
{
    std::string out;
    // One pass over the input, so the & of an escape just written is not escaped again.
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

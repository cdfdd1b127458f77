/*
 * Takes a request from its raw target to the bytes of its answer. readTarget splits and decodes
 * the address, decideOnHeaders picks the route and refuses what the headers alone rule out,
 * decideOnData runs the token's check and the route's own, answer runs the handler and turns
 * exceptions into error answers, and frame lays out head and body. The deciding steps fill the
 * response when they refuse. Beside that path, pools and shares count the memory that bodies hold,
 * and what is taken from a pool must be given back to it.
 */
#include "server/http_service.h"

#include "server/database.h"
#include "server/input_limits.h"
#include "server/server_context.h"
#include "server/server_log.h"

#include <algorithm>
#include <charconv>

namespace server {

bool MemoryBound::take(std::size_t bytes)
{
    std::size_t used = used_.load();
    do {
        // Subtracting from the bound cannot overflow as used + bytes could, and the first test
        // keeps the subtraction from wrapping. With a bound of 100 and 70 used, a request for 40
        // fails because 70 > 60.
        if (bytes > bound_ || used > bound_ - bytes)
            return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
}

// Takes the bytes from the whole pool and from the client's share together, or from neither. The
// lock covers both counts, so they cannot drift apart.
bool BodyPool::take(const std::string& client, std::size_t bytes)
{
    const std::lock_guard lock(mutex_);
    // The lookup creates an entry for a new client. A refusal removes it again when it is zero, so
    // refused clients do not make the map grow.
    std::size_t& mine = clients_[client];
    if (used_ + bytes > bound_ || mine + bytes > perClient_) {
        if (mine == 0)
            clients_.erase(client);
        return false;
    }
    used_ += bytes;
    mine += bytes;
    return true;
}

// The client and the bytes must be those of an earlier take: nothing here stops the unsigned
// counts from wrapping.
void BodyPool::giveBack(const std::string& client, std::size_t bytes)
{
    const std::lock_guard lock(mutex_);
    used_ -= bytes;
    const auto mine = clients_.find(client);
    // The assignment inside the condition lowers the client's count; a client that holds nothing
    // more is dropped from the map.
    if (mine != clients_.end() && (mine->second -= bytes) == 0)
        clients_.erase(mine);
}

std::size_t BodyPool::used() const
{
    const std::lock_guard lock(mutex_);
    return used_;
}

void BodyShare::start(BodyPool& pool, std::string client)
{
    // Bytes still held go back first, while the old pool and client name are known.
    release();
    pool_ = &pool;
    client_ = std::move(client);
}

// Raises the share to `total` bytes in all, not by `total`. With 4096 held, hold(10000) takes 5904
// more; a smaller total changes nothing, since only release gives bytes back. On refusal the share
// keeps what it had.
bool BodyShare::hold(std::size_t total)
{
    if (total <= held_)
        return true;
    // Without a pool the amount is noted but counted nowhere.
    if (pool_ && !pool_->take(client_, total - held_))
        return false;
    held_ = total;
    return true;
}

void BodyShare::release()
{
    if (pool_ && held_ > 0)
        pool_->giveBack(client_, held_);
    held_ = 0;
    // Forgetting the pool makes a second release harmless; start must be called before the share
    // counts against a pool again.
    pool_ = nullptr;
}

BodyBudget::BodyBudget(const HttpLimits& limits)
    : openSmall_(limits.openSmallBodies, limits.openSmallPerClient)
    , openLarge_(limits.openLargeBodies, limits.openLargePerClient)
    , json_(limits.jsonBodies, limits.jsonPerClient)
    , large_(limits.largeBodies, limits.largePerClient)
{
}

BodyPool& BodyBudget::poolFor(bool signedIn, bool large)
{
    if (signedIn)
        return large ? large_ : json_;
    return large ? openLarge_ : openSmall_;
}

std::size_t BodyBudget::used() const
{
    // Each pool is locked in turn, so the sum may mix moments and suits reporting better than a
    // decision.
    return openSmall_.used() + openLarge_.used() + json_.used() + large_.used();
}

namespace {

// %XX escapes decoded, and in a query '+' as a space; a broken escape stays as it is.
std::string percentDecoded(std::string_view text, bool query)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there: "%2" at the end and "%4G" stay as they are. The output is not
        // decoded again, so "%2541" gives "%41" and not "A".
        if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else if (query && text[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool sameName(const std::string& a, const std::string& b)
{
    // Two names are the same when neither sorts before the other, which keeps this in step with
    // the order of Headers.
    return !CaseLess()(a, b) && !CaseLess()(b, a);
}

const char* reasonOf(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 507: return "Insufficient Storage";
    // A status without its own line gets a general phrase for its class.
    default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Server Error";
    }
}

struct ByteRange {
    std::uint64_t first;
    std::uint64_t last; // inclusive
};

// None means that the header is ignored and the whole body is sent. The last two both end as a 416
// answer in frame.
enum class RangeRequest { None, Satisfiable, Unsatisfiable, TooMany };

// The ranges of a "bytes=" Range header over a body of `size` bytes, sorted and with
// overlapping and adjacent ones merged. A header of another form is not a range request
// (the whole body is answered).
RangeRequest readRanges(const std::string& header, std::uint64_t size, std::size_t maxRanges, std::vector<ByteRange>& ranges)
{
    static const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0)
        return RangeRequest::None;
    std::string_view rest = std::string_view(header).substr(prefix.size());
    std::size_t asked = 0;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        // Empty items between commas are skipped and not counted.
        if (item.empty())
            continue;
        // The count is bounded on what was asked, before any range is made of it.
        if (++asked > maxRanges)
            return RangeRequest::TooMany;
        const size_t dash = item.find('-');
        if (dash == std::string_view::npos)
            return RangeRequest::None;
        const std::string_view from = item.substr(0, dash);
        const std::string_view to = item.substr(dash + 1);
        auto number = [](std::string_view digits, std::uint64_t& value) {
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // The whole text must be digits and fit in 64 bits; from_chars alone would accept
            // "12x" and stop at the x.
            return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
        };
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        // A range without a start asks for the last bytes: "-500" of 1000 gives 500 to 999. When
        // more is asked than there is, min makes it the whole body instead of letting the
        // subtraction wrap.
        if (from.empty()) {
            if (!number(to, last) || last == 0)
                return to.empty() ? RangeRequest::None : RangeRequest::Unsatisfiable;
            first = size - std::min(size, last);
            last = size;
        } else {
            // One malformed range, such as "9-5", makes the whole header count as none. Ranges
            // already gathered stay in `ranges`, so the caller has to clear them.
            if (!number(from, first) || (!to.empty() && (!number(to, last) || last < first)))
                return RangeRequest::None;
            // From here to the push, `last` is one past the end, cut to the size: "0-99" of 50
            // bytes gives 50 and is stored as 0 to 49.
            last = to.empty() ? size : std::min(size, last + 1);
        }
        if (first >= size || first >= last)
            continue; // this one is unsatisfiable; the others may not be
        ranges.push_back({ first, last - 1 });
    }
    if (asked == 0)
        return RangeRequest::None;
    if (ranges.empty())
        return RangeRequest::Unsatisfiable;
    // Merging compares each range only with the one before it, so they must be sorted by start.
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.first < b.first; });
    std::vector<ByteRange> merged;
    for (const auto& range : ranges) {
        // The + 1 joins ranges that merely touch: 0-99 and 100-199 become 0-199.
        if (!merged.empty() && range.first <= merged.back().last + 1)
            merged.back().last = std::max(merged.back().last, range.last);
        else
            merged.push_back(range);
    }
    ranges = std::move(merged);
    return RangeRequest::Satisfiable;
}

} // namespace

// Gives a status its standard text. Headers already on the response stay, apart from Content-Type
// and, for 503, Retry-After, which are replaced.
void sendRefusal(Response& res, int status)
{
    switch (status) {
    case 404: sendError(res, 404, "not_found", "There is nothing at this address."); break;
    case 413: sendError(res, 413, "payload_too_large", "The request is too large."); break;
    case 414: sendError(res, 414, "uri_too_long", "The request's address is too long."); break;
    case 431: sendError(res, 431, "headers_too_large", "The request's headers are too large."); break;
    case 507:
        sendError(res, 507, "insufficient_storage",
                  "The server's disk is full, so nothing of this request was stored. Try again once space has been freed.");
        break;
    case 503:
        res.set_header("Retry-After", "1");
        sendError(res, 503, "busy", "The server is busy. Try again shortly.");
        break;
    default:
        if (status >= 500)
            sendError(res, status, "server_error", "The server could not handle that request.");
        else
            sendError(res, status, "bad_request", "The server could not read that request.");
    }
}

std::string authorizationIn(std::string_view head)
{
    // The leading line end ties the match to the start of a header line, so the word inside
    // another header's value is not taken. The name must stay in lower case, because only the
    // head's characters are lowered.
    static constexpr std::string_view name = "\r\nauthorization:";
    const auto found = std::search(head.begin(), head.end(), name.begin(), name.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    if (found == head.end())
        return {};
    const size_t from = static_cast<size_t>(found - head.begin()) + name.size();
    const size_t end = head.find("\r\n", from);
    // A value whose line end is not in `head` counts as absent, so half a token is never returned.
    return end == std::string_view::npos ? std::string() : trimmed(std::string(head.substr(from, end - from)));
}

HttpService::HttpService(const Routes& routes, ServerContext& context, std::filesystem::path incoming, HttpLimits limits)
    : routes_(routes)
    , context_(context)
    , incoming_(std::move(incoming))
    , limits_(limits)
    , budget_(limits_)
    , headerBudget_(limits.headerBudget)
{
    std::error_code ignored;
    // Deletes everything in this directory, including bodies left from an earlier run, so it must
    // hold nothing else. A failure to delete is ignored, but a failure to create the directory
    // throws.
    std::filesystem::remove_all(incoming_, ignored);
    std::filesystem::create_directories(incoming_);
}

bool HttpService::readTarget(Request& req)
{
    if (req.target.empty() || req.target.front() != '/')
        return false;
    const size_t question = req.target.find('?');
    // Decoding comes after the split at '?', so an escaped %3F stays part of the path. For
    // "/a%20b?x=1%262&y" the path is "/a b", x is "1&2" and y is empty.
    req.path = percentDecoded(std::string_view(req.target).substr(0, question), false);
    if (question == std::string::npos)
        return true;
    std::string_view query = std::string_view(req.target).substr(question + 1);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (item.empty())
            continue;
        // Name and value are split before they are decoded, so an escaped = or & stays in the
        // text. Repeated names are all kept.
        const size_t equals = item.find('=');
        req.params.emplace(percentDecoded(item.substr(0, equals), true),
                           equals == std::string_view::npos ? std::string() : percentDecoded(item.substr(equals + 1), true));
    }
    return true;
}

HeaderDecision HttpService::decideOnHeaders(Request& req, std::optional<std::uint64_t> declaredLength, Response& res)
{
    std::vector<std::string> allowed;
    const Route* route = routes_.find(req, allowed);
    if (!route) {
        // A path that matches under another method gives 405 with those methods in Allow; one that
        // matches nothing gives 404.
        if (allowed.empty()) {
            sendRefusal(res, 404);
        } else {
            std::string allow;
            for (const auto& method : allowed)
                allow += (allow.empty() ? "" : ", ") + method;
            res.set_header("Allow", allow);
            sendError(res, 405, "method_not_allowed", "That method is not allowed here.");
        }
        return {};
    }
    // Tests only that a token is present; whether it is valid is left to decideOnData. It comes
    // before the size test, so a caller without a token gets 401 and not 413.
    if (route->options.auth && bearerToken(req).empty()) {
        sendError(res, 401, "unauthenticated", "Your session has ended. Sign in again.");
        return {};
    }
    // Without a declared length nothing is refused here, so the size of such a body has to be
    // watched while it is read.
    if (declaredLength && *declaredLength > route->options.maxBody) {
        sendRefusal(res, 413);
        return {};
    }
    // The second value is true when the route has a token or a check of its own to test, which is
    // the work of decideOnData.
    return { route, route->options.auth || static_cast<bool>(route->options.check) };
}

bool HttpService::decideOnData(const Route& route, Request& req, Response& res, std::string& client)
{
    try {
        // The address stands for the caller until a token is accepted; then the user's uuid
        // replaces it, so one user's devices share the same client name.
        client = req.remote_addr;
        if (route.options.auth) {
            const Principal caller = authenticate(context_, req);
            client = caller.userUuid;
            req.device = caller.deviceUuid;
        }
        // Runs after the token's check, so a caller without a valid token never reaches it. It may
        // refuse by throwing HttpError, as authenticate may.
        if (route.options.check)
            route.options.check(req);
        return true;
    } catch (const HttpError& error) {
        sendError(res, error.status, error.code, error.what(), error.errors);
    } catch (...) {
        sendRefusal(res, 500);
    }
    return false;
}

bool HttpService::authorizes(const std::string& authorization)
{
    // A bare request with this one header is enough for authenticate. Any exception, also one from
    // a failure inside it, counts as not authorized.
    Request req;
    req.headers.emplace("Authorization", authorization);
    try {
        authenticate(context_, req);
        return true;
    } catch (...) {
        return false;
    }
}

void HttpService::answer(const Route& route, Request& req, Response& res)
{
    try {
        const std::string type = req.get_header_value("Content-Type");
        const std::string marker = "multipart/form-data";
        // A body that went to a file is not parsed here; its route gets it as it came.
        if (type.compare(0, marker.size(), marker) == 0 && !route.options.bodyToFile) {
            const size_t at = type.find("boundary=");
            std::string boundary = at == std::string::npos ? std::string() : type.substr(at + 9);
            // Cuts off parameters that follow the boundary, then the quotes around it: "abc" in
            // quotes becomes abc.
            boundary = boundary.substr(0, boundary.find(';'));
            if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
                boundary = boundary.substr(1, boundary.size() - 2);
            if (boundary.empty() || !readMultipart(req.body, boundary, req.files))
                throw HttpError(400, "bad_request", "The multipart body could not be read.");
            // The parts hold copies of the content, so the body is freed before the handler runs
            // instead of being kept twice.
            req.body.clear();
            req.body.shrink_to_fit();
        } else if (type.compare(0, 33, "application/x-www-form-urlencoded") == 0) {
            // A form's fields are read as the query's are.
            Request form;
            // The "/?" in front makes the body a target that readTarget accepts.
            form.target = "/?" + req.body;
            readTarget(form);
            req.params.merge(form.params);
        }
        route.handler(req, res);
        // A handler that sets no status has succeeded.
        if (res.status == -1)
            res.status = 200;
        // A handler may set just an error status; the client still gets the usual JSON error.
        if (res.status >= 400 && res.body.empty())
            sendRefusal(res, res.status);
    } catch (const HttpError& error) {
        // Headers the route set before it refused (Retry-After, Allow) stay.
        sendError(res, error.status, error.code, error.what(), error.errors);
    } catch (const StorageFull& full) {
        // The log line is written only when noteFull returns true.
        if (context_.db.noteFull())
            context_.log.write("The disk is full: " + req.method + " " + ServerLog::shortened(req.path) + " was not stored ("
                               + full.what() + ").");
        // Whatever the handler had built is dropped, headers included, so nothing of a half-made
        // answer is sent.
        res = Response();
        sendRefusal(res, 507);
    } catch (...) {
        res = Response();
        sendRefusal(res, 500);
    }
}

// Lays out the answer without copying the body: pieces point into `res` or name ranges of its
// source. The response must therefore stay alive and unchanged until the bytes are sent.
AnswerBytes HttpService::frame(const Request& req, Response& res, bool close) const
{
    AnswerBytes bytes;
    int status = res.status < 0 ? 200 : res.status;
    std::vector<ByteRange> ranges;
    std::string contentRange;
    const std::string boundary = "drelk-byteranges-5b1f0c";
    std::uint64_t size = res.source ? res.source->size() : res.body.size();
    // Ranges apply only to a successful GET that allows them; otherwise the header is ignored.
    if (res.ranges && status == 200 && req.method == "GET" && req.has_header("Range")) {
        switch (readRanges(req.get_header_value("Range"), size, limits_.maxRanges, ranges)) {
        case RangeRequest::None:
            ranges.clear();
            break;
        case RangeRequest::Satisfiable:
            status = 206;
            break;
        case RangeRequest::Unsatisfiable:
        case RangeRequest::TooMany:
            ranges.clear();
            contentRange = "bytes */" + std::to_string(size);
            // The reset drops the file's headers and source, so the size must be read again from
            // the JSON error that takes their place. Content-Range still gives the size of the
            // file, kept just before.
            res = Response();
            sendError(res, 416, "range_not_satisfiable", "The file holds none of those ranges, or more are asked than are served.");
            size = res.body.size();
            status = 416;
            break;
        }
    }
    // Set only now, because a 416 has removed the source by this point.
    bytes.source = res.source;
    // `count` bytes of the body from `first`, pointing into it or naming the source's range.
    auto slice = [&res](std::uint64_t first, std::uint64_t count) {
        return res.source ? AnswerBytes::Piece { {}, first, count }
                          : AnswerBytes::Piece { std::string_view(res.body).substr(first, count), 0, 0 };
    };
    std::uint64_t length = size;
    std::string type = res.headers.count("Content-Type") ? res.headers.find("Content-Type")->second : std::string();
    // A single range is sent as plain content: 0-99 of 1000 gives "bytes 0-99/1000" and a length
    // of 100.
    if (status == 206 && ranges.size() == 1) {
        contentRange = "bytes " + std::to_string(ranges[0].first) + "-" + std::to_string(ranges[0].last) + "/" + std::to_string(size);
        length = ranges[0].last - ranges[0].first + 1;
        bytes.body.push_back(slice(ranges[0].first, length));
    } else if (status == 206) {
        length = 0;
        for (const auto& range : ranges) {
            bytes.parts.push_back("\r\n--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Range: bytes "
                                  + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(size)
                                  + "\r\n\r\n");
            // Content-Length must count the part headers and the closing boundary as well as the
            // data, or the client would misjudge where the answer ends.
            length += bytes.parts.back().size() + range.last - range.first + 1;
        }
        bytes.parts.push_back("\r\n--" + boundary + "--\r\n");
        length += bytes.parts.back().size();
        // The pieces are made only once every part header is in place: they point into those
        // strings, and a growing vector could move them.
        for (size_t i = 0; i < ranges.size(); ++i) {
            bytes.body.push_back({ bytes.parts[i], 0, 0 });
            bytes.body.push_back(slice(ranges[i].first, ranges[i].last - ranges[i].first + 1));
        }
        bytes.body.push_back({ bytes.parts.back(), 0, 0 });
        type = "multipart/byteranges; boundary=" + boundary;
    } else if (req.method != "HEAD") {
        // Content-Length still gives the full size when the body is cut, so the client can tell
        // that bytes are missing.
        bytes.cut = !res.source && res.cutAfter < size;
        bytes.body.push_back(slice(0, bytes.cut ? res.cutAfter : size));
    }
    std::string& head = bytes.head;
    head = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
    for (const auto& [name, value] : res.headers) {
        // Written below from `type` instead, since an answer of several ranges replaces it.
        if (sameName(name, "Content-Type"))
            continue;
        head += name + ": " + value + "\r\n";
    }
    if (!type.empty())
        head += "Content-Type: " + type + "\r\n";
    if (res.ranges && status != 416)
        head += "Accept-Ranges: bytes\r\n";
    if (!contentRange.empty())
        head += "Content-Range: " + contentRange + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    if (close || bytes.cut)
        head += "Connection: close\r\n";
    head += "\r\n";
    return bytes;
}

std::filesystem::path HttpService::incomingFile()
{
    // Gives a new name on each call but does not create the file.
    return incoming_ / ("body-" + std::to_string(++files_));
}

void HttpService::logHandshakeFailure(const std::string& remote, const std::string& reason)
{
    context_.log.handshakeFailed(remote, reason);
}

void HttpService::logAnswer(const Request& req, const Response& res)
{
    // The path only: queries and headers may carry codes and tokens.
    context_.log.request(req.remote_addr, req.method, req.path.empty() ? req.target : req.path, res.status, req.device);
}

// Splits a multipart body at its boundary and adds the parts under their names. False means a
// malformed body, and `parts` may then already hold the parts before the fault.
bool readMultipart(std::string_view body, std::string_view boundary, std::multimap<std::string, MultipartFormData>& parts)
{
    const std::string dashes = "--" + std::string(boundary);
    // The line end before a later boundary belongs to the boundary and not to the content, so a
    // part's text does not gain one.
    const std::string separator = "\r\n" + dashes;
    size_t at = body.find(dashes);
    if (at == std::string_view::npos)
        return false;
    at += dashes.size();
    for (;;) {
        // Two dashes after a boundary mark the last one; otherwise a line end must follow and a
        // new part begins.
        if (body.substr(at, 2) == "--")
            return true;
        if (body.substr(at, 2) != "\r\n")
            return false;
        at += 2;
        const size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string_view::npos)
            return false;
        MultipartFormData part;
        for (size_t line = at; line < headEnd;) {
            // The last header line ends where the blank line begins; adding 2 then takes `line`
            // past headEnd and ends the loop.
            const size_t end = std::min(body.find("\r\n", line), headEnd);
            const std::string_view header = body.substr(line, end - line);
            const size_t colon = header.find(':');
            if (colon != std::string_view::npos) {
                std::string name(header.substr(0, colon));
                std::string value(header.substr(colon + 1));
                value.erase(0, value.find_first_not_of(' '));
                if (sameName(name, "Content-Type")) {
                    part.content_type = value;
                } else if (sameName(name, "Content-Disposition")) {
                    auto quoted = [&value](const std::string& key) {
                        size_t start = value.find(key + "=\"");
                        // The key must stand at the start or after a space or semicolon. Otherwise
                        // a search for name=" would also hit the end of filename=" and return the
                        // file's name.
                        while (start != std::string::npos && start > 0 && value[start - 1] != ' ' && value[start - 1] != ';')
                            start = value.find(key + "=\"", start + 1);
                        if (start == std::string::npos)
                            return std::string();
                        const size_t from = start + key.size() + 2;
                        return value.substr(from, value.find('"', from) - from);
                    };
                    part.name = quoted("name");
                    part.filename = quoted("filename");
                }
            }
            line = end + 2;
        }
        // The search starts right after the blank line, so a part with empty content is found too.
        const size_t contentEnd = body.find(separator, headEnd + 4);
        if (contentEnd == std::string_view::npos)
            return false;
        part.content = std::string(body.substr(headEnd + 4, contentEnd - headEnd - 4));
        // Tested before the part is added, and thrown so that the answer is 413 and not the 400
        // for a malformed body.
        if (parts.size() == maxMultipartParts)
            throw HttpError(413, "payload_too_large",
                            "A form holds at most " + std::to_string(maxMultipartParts) + " parts.");
        parts.emplace(part.name, std::move(part));
        // Moves past the boundary just found, which is also the opening boundary of the next part.
        at = contentEnd + separator.size();
    }
}

} // namespace server

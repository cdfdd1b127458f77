#include "server/ags_routes.h"

#include "server/ags_check.h"
#include "server/ags_dictionary.h"
#include "server/http.h"
#include "server/media_routes.h"
#include "server/server_context.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <optional>
#include <string>

namespace server {

namespace {

bool readHex4(std::string_view s, size_t at, unsigned& value)
{
    if (at + 4 > s.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const int digit = hexDigit(s[i]);
        if (digit < 0)
            return false;
        value = value * 16 + unsigned(digit);
    }
    return true;
}

// Writes the code point as UTF-8 at `to`; past its end.
char* writeUtf8(char* to, unsigned code)
{
    if (code < 0x80) {
        *to++ = char(code);
    } else if (code < 0x800) {
        *to++ = char(0xC0 | (code >> 6));
        *to++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *to++ = char(0xE0 | (code >> 12));
        *to++ = char(0x80 | ((code >> 6) & 0x3F));
        *to++ = char(0x80 | (code & 0x3F));
    } else {
        *to++ = char(0xF0 | (code >> 18));
        *to++ = char(0x80 | ((code >> 12) & 0x3F));
        *to++ = char(0x80 | ((code >> 6) & 0x3F));
        *to++ = char(0x80 | (code & 0x3F));
    }
    return to;
}

// The length of the UTF-8 sequence that starts at `at` (with a byte of 0x80 or more), as
// RFC 3629 has it: no overlong forms, no surrogates, nothing past U+10FFFF; 0 when the
// bytes are not one.
size_t utf8Length(std::string_view s, size_t at)
{
    const auto byte = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    const unsigned lead = byte(at);
    const auto follows = [&](size_t i, unsigned low, unsigned high) { return byte(i) >= low && byte(i) <= high; };
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(at + 1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return follows(at + 1, low, high) && follows(at + 2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(at + 1, low, high) && follows(at + 2, 0x80, 0xBF) && follows(at + 3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// The bytes of a word that end a run of plain characters in a JSON string: a quote, a
// backslash, a control character or the first byte of a UTF-8 sequence, each marked by
// the top bit of its byte. Only the lowest mark is exact (a borrow may mark bytes above
// it), which is the one read.
std::uint64_t specialBytes(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    const auto zeroByte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t control = (word - ones * 0x20) & ~word & highs;
    return control | (word & highs) | zeroByte(word ^ (ones * '"')) | zeroByte(word ^ (ones * '\\'));
}

struct DecodedString {
    size_t length; // of the decoded text at the buffer's start
    size_t end;    // the place of the string's closing quote
};

// Decodes a JSON string whose text starts at `from`, up to its closing quote, into the
// start of the same buffer: a decoded text is never longer than its JSON, so each byte is
// written where one has already been read. Runs of plain characters move a word at a time.
// None for a string that a JSON reader would refuse (bytes that are not UTF-8 among them)
// or that is not closed.
std::optional<DecodedString> decodeInPlace(std::string& buffer, size_t from)
{
    const std::string_view s(buffer);
    char* const begin = buffer.data();
    char* to = begin;
    size_t pos = from;
    while (true) {
        // Eight plain bytes at once; a store of the whole word is safe when it cannot reach
        // bytes not read yet.
        while (pos + 8 <= s.size()) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + pos, 8);
            const std::uint64_t special = specialBytes(word);
            const size_t plain = special ? size_t(std::countr_zero(special)) / 8 : 8;
            if (plain == 8 || size_t(begin + pos - to) >= 8)
                std::memcpy(to, &word, 8);
            else
                std::memmove(to, s.data() + pos, plain);
            to += plain;
            pos += plain;
            if (plain < 8)
                break;
        }
        if (pos >= s.size())
            return std::nullopt;
        const auto c = static_cast<unsigned char>(s[pos]);
        if (c == '"')
            return DecodedString { size_t(to - begin), pos };
        if (c >= 0x20 && c < 0x80 && c != '\\') {
            *to++ = char(c);
            ++pos;
            continue;
        }
        if (c < 0x20)
            return std::nullopt;
        if (c >= 0x80) {
            const size_t length = utf8Length(s, pos);
            if (length == 0)
                return std::nullopt;
            std::memmove(to, s.data() + pos, length);
            to += length;
            pos += length;
            continue;
        }
        if (++pos >= s.size())
            return std::nullopt;
        const char e = s[pos++];
        switch (e) {
        case '"': *to++ = '"'; break;
        case '\\': *to++ = '\\'; break;
        case '/': *to++ = '/'; break;
        case 'b': *to++ = '\b'; break;
        case 'f': *to++ = '\f'; break;
        case 'n': *to++ = '\n'; break;
        case 'r': *to++ = '\r'; break;
        case 't': *to++ = '\t'; break;
        case 'u': {
            unsigned code = 0;
            if (!readHex4(s, pos, code))
                return std::nullopt;
            pos += 4;
            if (code >= 0xD800 && code < 0xDC00) {
                unsigned low = 0;
                if (pos + 2 > s.size() || s[pos] != '\\' || s[pos + 1] != 'u' || !readHex4(s, pos + 2, low) || low < 0xDC00
                    || low >= 0xE000)
                    return std::nullopt;
                pos += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code < 0xE000) {
                return std::nullopt;
            }
            // Six characters read give at most three bytes, twelve at most four.
            to = writeUtf8(to, code);
            break;
        }
        default:
            return std::nullopt;
        }
    }
}

size_t skipSpace(std::string_view s, size_t pos)
{
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
        ++pos;
    return pos;
}

} // namespace

std::optional<std::string> agsTextOfBody(std::string body)
{
    // The usual body, {"text": "…"}, is read without a whole JSON document made of it: the
    // text is most of the body, and is decoded in one pass in the body's own buffer, so that
    // it is held once and no new memory is taken for it. Members after the text are read as
    // a document of their own.
    const auto invalid = [] { return HttpError(400, "invalid_json", "The request body must be a JSON object."); };
    size_t pos = skipSpace(body, 0);
    static constexpr std::string_view key = "\"text\"";
    if (pos < body.size() && body[pos] == '{') {
        pos = skipSpace(body, pos + 1);
        if (std::string_view(body).substr(pos, key.size()) == key) {
            pos = skipSpace(body, pos + key.size());
            if (pos < body.size() && body[pos] == ':') {
                pos = skipSpace(body, pos + 1);
                if (pos < body.size() && body[pos] == '"') {
                    const std::optional<DecodedString> decoded = decodeInPlace(body, pos + 1);
                    if (!decoded)
                        throw invalid();
                    const size_t after = skipSpace(body, decoded->end + 1);
                    if (after < body.size() && body[after] == '}' && skipSpace(body, after + 1) == body.size()) {
                        body.resize(decoded->length);
                        return body;
                    }
                    if (after >= body.size() || body[after] != ',' || skipSpace(body, after + 1) >= body.size()
                        || body[skipSpace(body, after + 1)] != '"')
                        throw invalid();
                    // Later members, of which a later "text" is the one that counts.
                    const Json rest = parseBoundedJson("{" + body.substr(after + 1));
                    if (rest.is_discarded() || !rest.is_object())
                        throw invalid();
                    if (const auto later = rest.find("text"); later != rest.end())
                        return later->is_string() ? std::optional(later->get<std::string>()) : std::nullopt;
                    body.resize(decoded->length);
                    return body;
                }
            }
        }
    }
    // Any other form: the whole document read, and its "text" when it is a text.
    Json document = parseBoundedJson(body);
    if (document.is_discarded() || !document.is_object())
        throw invalid();
    const auto text = document.find("text");
    if (text == document.end() || !text->is_string())
        return std::nullopt;
    return std::move(text->get_ref<std::string&>());
}

void registerAgsRoutes(Routes& routes, ServerContext&)
{
    // The standard dictionaries are read once, as the server starts, not in a first check.
    standardAgsDictionary(fallbackAgsVersion);
    // The text is far larger than other JSON bodies: it is held to the upload bound, and its
    // token is checked before any of it is read.
    routes.add(
        "POST", "/api/v1/ags/check",
        [](Request& req, Response& res) {
            Json answer;
            {
                const std::optional<std::string> text = agsTextOfBody(std::move(req.body));
                if (!text) {
                    Fields fields(Json::object());
                    fields.fail("text", "The text field is required.");
                    fields.check();
                }
                answer = checkAgsText(*text);
            }
            // The text and the check's tables, tens of MB for a large file, are given back to
            // the system now: freed, they would stay with this thread's heap, and the next
            // large check on another thread would take as much again.
            malloc_trim(0);
            sendJson(res, 200, answer);
        },
        lengthyWork(maxStorageBody));
}

} // namespace server

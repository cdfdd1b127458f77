#include "server/ags_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace server {

bool AgsLines::next(std::string_view& line, AgsLine& number, bool& properEnd)
{
    if (pos_ >= text_.size())
        return false;
    const char* begin = text_.data() + pos_;
    const size_t left = text_.size() - pos_;
    const void* lf = std::memchr(begin, '\n', left);
    size_t end = lf ? size_t(static_cast<const char*>(lf) - text_.data()) : text_.size();
    // A lone "\r" before the line feed (or the end) also ends the line.
    if (const void* cr = std::memchr(begin, '\r', end - pos_); cr)
        end = size_t(static_cast<const char*>(cr) - text_.data());
    line = text_.substr(pos_, end - pos_);
    number = ++number_;
    if (end >= text_.size()) {
        properEnd = true; // the last line needs no end
        pos_ = end;
    } else if (text_[end] == '\r' && end + 1 < text_.size() && text_[end + 1] == '\n') {
        properEnd = true;
        pos_ = end + 2;
    } else {
        properEnd = false;
        pos_ = end + 1;
    }
    return true;
}

namespace {

// The place of the next double quote from `pos`, or the line's size: eight bytes at a
// time, since most fields are short and a call per field would cost more than the field.
size_t nextQuote(std::string_view line, size_t pos)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t quotes = ones * '"';
        while (pos + 8 <= line.size()) {
            std::uint64_t word;
            std::memcpy(&word, line.data() + pos, sizeof word);
            const std::uint64_t x = word ^ quotes; // a zero byte where a quote stands
            // The lowest byte marked is the first zero byte (marks above it may be false).
            const std::uint64_t zero = (x - ones) & ~x & (ones << 7);
            if (zero)
                return pos + size_t(std::countr_zero(zero) / 8);
            pos += 8;
        }
    }
    while (pos < line.size() && line[pos] != '"')
        ++pos;
    return pos;
}

} // namespace

AgsSplitFault splitAgsFields(std::string_view line, std::vector<std::string_view>& fields, std::deque<std::string>& store)
{
    fields.clear();
    if (!store.empty())
        store.clear();
    const auto separator = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '|'; };
    size_t pos = 0;
    while (true) {
        if (pos >= line.size() || line[pos] != '"')
            return pos < line.size() && separator(line[pos]) ? AgsSplitFault::separators : AgsSplitFault::quotes;
        const size_t start = ++pos;
        bool doubled = false;
        while (true) {
            const size_t quote = nextQuote(line, pos);
            if (quote == line.size())
                return AgsSplitFault::quotes;
            if (quote + 1 < line.size() && line[quote + 1] == '"') {
                doubled = true;
                pos = quote + 2;
                continue;
            }
            pos = quote;
            break;
        }
        std::string_view field = line.substr(start, pos - start);
        if (doubled) {
            std::string plain;
            plain.reserve(field.size());
            for (size_t i = 0; i < field.size(); ++i) {
                plain += field[i];
                if (field[i] == '"')
                    ++i;
            }
            store.push_back(std::move(plain));
            field = store.back();
        }
        fields.push_back(field);
        ++pos; // the closing quote
        if (pos == line.size())
            return AgsSplitFault::none;
        if (line[pos] != ',')
            return separator(line[pos]) ? AgsSplitFault::separators : AgsSplitFault::quotes;
        ++pos;
        if (pos == line.size())
            return AgsSplitFault::separators; // a trailing comma
    }
}

bool tabOutsideQuotes(std::string_view line)
{
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted; // a doubled quote inside a field turns it back at once
        else if (c == '\t' && !quoted)
            return true;
    }
    return false;
}

int columnOf(const std::vector<std::string>& headings, std::string_view name)
{
    const auto found = std::find(headings.begin(), headings.end(), name);
    return found == headings.end() ? -1 : int(found - headings.begin());
}

} // namespace server

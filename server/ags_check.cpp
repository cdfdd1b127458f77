#include "server/ags_check.h"

#include "server/ags_dictionary.h"

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <deque>
#include <optional>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace server {

namespace {

using Json = nlohmann::ordered_json;
using Line = std::uint32_t;

const char* const label = "AGS 4 format rules and the AGS 4 dictionary of the groups the program reads";
constexpr char keyJoin = '\x1f';

// A text of the file inside a message: quoted, and cut short (on a character boundary)
// when long.
std::string inQuotes(std::string_view text)
{
    constexpr size_t most = 60;
    if (text.size() <= most)
        return "\"" + std::string(text) + "\"";
    size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return "\"" + std::string(text.substr(0, end)) + "…\"";
}

std::string shortName(std::string_view text)
{
    const std::string q = inQuotes(text);
    return q.substr(1, q.size() - 2);
}

// ---------------------------------------------------------------------------------
// Breaches: all counted; up to the listing bound kept per rule, in the order found.

struct Breach {
    std::uint64_t order;
    Line line;
    std::string group;
    std::string desc;
};

class Findings {
public:
    // `desc` is only asked for when the breach is kept.
    template <typename Desc>
    void add(std::string_view rule, Line line, std::string_view group, Desc&& desc)
    {
        ++count_;
        std::vector<Breach>& kept = keptOf(rule);
        if (kept.size() < maxListedAgsBreaches)
            kept.push_back(Breach { order_, line, group.size() > 60 ? shortName(group) : std::string(group), desc() });
        ++order_;
    }

    Json answer() const
    {
        // One from each rule in turn, until the bound; then back in the order found.
        std::vector<std::pair<const Breach*, const std::string*>> chosen;
        for (size_t round = 0; chosen.size() < maxListedAgsBreaches; ++round) {
            bool any = false;
            for (const auto& [rule, kept] : rules_) {
                if (round < kept.size() && chosen.size() < maxListedAgsBreaches) {
                    chosen.emplace_back(&kept[round], &rule);
                    any = true;
                }
            }
            if (!any)
                break;
        }
        std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) { return a.first->order < b.first->order; });
        Json breaches = Json::array();
        for (const auto& [breach, rule] : chosen)
            breaches.push_back(Json { { "desc", breach->desc },
                                      { "group", breach->group },
                                      { "line", std::to_string(breach->line) },
                                      { "rule", "AGS Format Rule " + *rule } });
        return Json { { "label", label }, { "count", count_ }, { "breaches", std::move(breaches) } };
    }

private:
    std::vector<Breach>& keptOf(std::string_view rule)
    {
        for (auto& [name, kept] : rules_)
            if (name == rule)
                return kept;
        rules_.emplace_back(std::string(rule), std::vector<Breach>());
        return rules_.back().second;
    }

    std::vector<std::pair<std::string, std::vector<Breach>>> rules_;
    std::uint64_t count_ = 0;
    std::uint64_t order_ = 0;
};

// ---------------------------------------------------------------------------------
// Lines and fields.

// Walks the text line by line; a line ends at "\r\n", or at a lone "\n" or "\r" (which
// rule 2a does not allow).
class Lines {
public:
    explicit Lines(std::string_view text)
        : text_(text)
    {
    }
    bool next(std::string_view& line, Line& number, bool& properEnd)
    {
        if (pos_ >= text_.size())
            return false;
        size_t end = pos_;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r')
            ++end;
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

private:
    std::string_view text_;
    size_t pos_ = 0;
    Line number_ = 0;
};

enum class SplitFault { none, quotes, separators };

// Splits a line of fields, each in double quotes ("" inside one stands for a quote),
// separated by single commas. Fields that hold a doubled quote are kept in `store`.
SplitFault splitFields(std::string_view line, std::vector<std::string_view>& fields, std::deque<std::string>& store)
{
    fields.clear();
    store.clear();
    size_t pos = 0;
    while (true) {
        if (pos >= line.size() || line[pos] != '"')
            return (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ',')) ? SplitFault::separators
                                                                                                   : SplitFault::quotes;
        const size_t start = ++pos;
        bool doubled = false;
        while (true) {
            const size_t quote = line.find('"', pos);
            if (quote == std::string_view::npos)
                return SplitFault::quotes;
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
            return SplitFault::none;
        if (line[pos] != ',') {
            const char c = line[pos];
            return (c == ' ' || c == '\t' || c == ';' || c == '|') ? SplitFault::separators : SplitFault::quotes;
        }
        ++pos;
        if (pos == line.size())
            return SplitFault::separators; // a trailing comma
    }
}

// ---------------------------------------------------------------------------------
// Values against their TYPE (rule 8).

enum class Kind { text, decimals, figures, scientific, number, dateTime, elapsed, yesNo, dms, abbreviation, unit, type, link };

struct ValueCheck {
    Kind kind = Kind::text;
    int digits = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "<n>DP", "<n>SF", "<n>SCI": the number n, or -1.
int leadingCount(std::string_view type, std::string_view suffix)
{
    if (type.size() <= suffix.size() || type.substr(type.size() - suffix.size()) != suffix || type.size() - suffix.size() > 2)
        return -1;
    int n = 0;
    for (char c : type.substr(0, type.size() - suffix.size())) {
        if (!isDigit(c))
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

ValueCheck checkOf(std::string_view type)
{
    static const std::pair<std::string_view, Kind> named[] = {
        { "PA", Kind::abbreviation }, { "PU", Kind::unit },      { "PT", Kind::type },    { "RL", Kind::link },
        { "DT", Kind::dateTime },     { "T", Kind::elapsed },    { "YN", Kind::yesNo },   { "U", Kind::number },
        { "MC", Kind::number },       { "DMS", Kind::dms },
    };
    for (const auto& [name, kind] : named)
        if (type == name)
            return { kind };
    if (int n = leadingCount(type, "DP"); n >= 0)
        return { Kind::decimals, n };
    if (int n = leadingCount(type, "SCI"); n >= 0)
        return { Kind::scientific, n };
    if (int n = leadingCount(type, "SF"); n > 0)
        return { Kind::figures, n };
    return { Kind::text };
}

// Optional sign, digits, and a point with `decimals` digits after it (none for 0).
bool isDecimal(std::string_view v, int decimals)
{
    size_t i = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
    const size_t start = i;
    while (i < v.size() && isDigit(v[i]))
        ++i;
    if (i == start)
        return false;
    if (decimals == 0)
        return i == v.size();
    if (i >= v.size() || v[i] != '.')
        return false;
    ++i;
    const size_t after = i;
    while (i < v.size() && isDigit(v[i]))
        ++i;
    return i == v.size() && int(i - after) == decimals;
}

// "E" or "e", an optional sign and digits, from `i` to the end of the value.
bool exponentToEnd(std::string_view v, size_t i)
{
    if (i >= v.size() || (v[i] != 'e' && v[i] != 'E'))
        return false;
    ++i;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        ++i;
    const size_t start = i;
    while (i < v.size() && isDigit(v[i]))
        ++i;
    return i > start && i == v.size();
}

// Any decimal or scientific number.
bool isNumber(std::string_view v)
{
    size_t i = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
    size_t digits = 0;
    while (i < v.size() && isDigit(v[i]))
        ++i, ++digits;
    if (i < v.size() && v[i] == '.') {
        ++i;
        while (i < v.size() && isDigit(v[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    return i == v.size() || exponentToEnd(v, i);
}

// A number given to `figures` significant figures; trailing zeros of a whole number
// may or may not count.
bool hasFigures(std::string_view v, int figures)
{
    if (!isNumber(v) || v.find_first_of("eE") != std::string_view::npos)
        return false;
    std::string digits;
    for (char c : v)
        if (isDigit(c))
            digits += c;
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return true; // zero
    digits.erase(0, first);
    if (v.find('.') != std::string_view::npos)
        return int(digits.size()) == figures;
    const size_t last = digits.find_last_not_of('0');
    return int(last + 1) <= figures && figures <= int(digits.size());
}

// One digit, a point and `decimals` digits (no point for 0), "E" and a signed exponent.
bool isScientific(std::string_view v, int decimals)
{
    size_t i = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
    if (i >= v.size() || !isDigit(v[i]))
        return false;
    ++i;
    if (decimals > 0) {
        if (i >= v.size() || v[i] != '.')
            return false;
        ++i;
        for (int d = 0; d < decimals; ++d, ++i)
            if (i >= v.size() || !isDigit(v[i]))
                return false;
    }
    return exponentToEnd(v, i);
}

bool isPatternLetter(char c) { return c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's'; }

// A time zone after a date and time: "Z", an offset (+hh or +hh:mm), or both.
bool isZone(std::string_view v)
{
    size_t i = 0;
    if (i < v.size() && v[i] == 'Z')
        ++i;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) {
        ++i;
        if (i + 2 > v.size() || !isDigit(v[i]) || !isDigit(v[i + 1]))
            return false;
        i += 2;
        if (i < v.size() && v[i] == ':') {
            if (i + 3 > v.size() || !isDigit(v[i + 1]) || !isDigit(v[i + 2]))
                return false;
            i += 3;
        }
    }
    return i == v.size();
}

// The value against a pattern of its UNIT such as "yyyy-mm-ddThh:mm": each letter stands
// for a digit (the first run takes more digits when `elastic`, for elapsed hours), other
// characters for themselves; a "Z" in the pattern allows a time zone at the end. True
// for a pattern that holds other letters (one this check cannot read).
bool matchesPattern(std::string_view v, std::string_view pattern, bool elastic)
{
    const size_t zone = pattern.find('Z');
    const std::string_view base = pattern.substr(0, zone);
    for (char c : base)
        if (!isPatternLetter(c) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && c != 'T')
            return true;
    size_t i = 0;
    size_t p = 0;
    bool firstRun = true;
    while (p < base.size()) {
        if (isPatternLetter(base[p])) {
            size_t run = 0;
            while (p < base.size() && isPatternLetter(base[p]))
                ++p, ++run;
            size_t digits = 0;
            while (i < v.size() && isDigit(v[i]))
                ++i, ++digits;
            if (elastic && firstRun ? digits < 1 : digits != run)
                return false;
            firstRun = false;
        } else {
            if (i >= v.size() || v[i] != base[p])
                return false;
            ++i, ++p;
        }
    }
    const std::string_view rest = v.substr(i);
    return rest.empty() || (zone != std::string_view::npos && isZone(rest));
}

bool isDateTime(std::string_view v, std::string_view unit)
{
    if (!unit.empty())
        return matchesPattern(v, unit, false);
    for (const char* pattern : { "yyyy-mm-ddThh:mm:ssZ", "yyyy-mm-ddThh:mmZ", "yyyy-mm-dd", "yyyy-mm", "yyyy", "hh:mm:ss", "hh:mm" })
        if (matchesPattern(v, pattern, false))
            return true;
    return false;
}

bool isElapsed(std::string_view v, std::string_view unit)
{
    if (!unit.empty())
        return matchesPattern(v, unit, true);
    return matchesPattern(v, "hh:mm:ss", true) || matchesPattern(v, "hh:mm", true);
}

bool isYesNo(std::string_view v)
{
    std::string upper(v);
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper == "Y" || upper == "N" || upper == "YES" || upper == "NO";
}

// Degrees, minutes and seconds: "51:30:15.5".
bool isDms(std::string_view v)
{
    size_t i = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
    for (int part = 0; part < 3; ++part) {
        const size_t start = i;
        while (i < v.size() && isDigit(v[i]))
            ++i;
        if (i == start || (part > 0 && i - start > 2))
            return false;
        if (part < 2) {
            if (i >= v.size() || v[i] != ':')
                return false;
            ++i;
        }
    }
    if (i < v.size() && v[i] == '.') {
        const size_t start = ++i;
        while (i < v.size() && isDigit(v[i]))
            ++i;
        if (i == start)
            return false;
    }
    return i == v.size();
}

bool valueFits(std::string_view v, const ValueCheck& check, std::string_view unit)
{
    switch (check.kind) {
    case Kind::decimals:
        return isDecimal(v, check.digits);
    case Kind::figures:
        return hasFigures(v, check.digits);
    case Kind::scientific:
        return isScientific(v, check.digits);
    case Kind::number:
        return isNumber(v);
    case Kind::dateTime:
        return isDateTime(v, unit);
    case Kind::elapsed:
        return isElapsed(v, unit);
    case Kind::yesNo:
        return isYesNo(v);
    case Kind::dms:
        return isDms(v);
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------------
// What the file says of itself: its DICT group and its record link characters, read in
// a first pass because headings are judged against the DICT wherever it stands.

struct UserHeading {
    std::string name;
    bool key = false;
    bool required = false;
};

struct UserGroup {
    bool defined = false; // a DICT row of type GROUP names it
    std::string parent;
    std::vector<UserHeading> headings;
    std::unordered_map<std::string, int> places; // heading → its place in `headings`

    int indexOf(const std::string& heading) const
    {
        const auto found = places.find(heading);
        return found == places.end() ? -1 : found->second;
    }
    void add(UserHeading heading)
    {
        if (places.emplace(heading.name, int(headings.size())).second)
            headings.push_back(std::move(heading));
    }
};

struct FileDefinitions {
    bool hasDict = false;
    std::unordered_set<std::string> groupNames; // every group the file names
    std::unordered_map<std::string, UserGroup> groups;
    std::string delimiter;
    std::string concatenator;
};

int columnOf(const std::vector<std::string>& headings, std::string_view name)
{
    for (size_t i = 0; i < headings.size(); ++i)
        if (headings[i] == name)
            return int(i);
    return -1;
}

std::string_view fieldAt(const std::vector<std::string_view>& fields, int column)
{
    return column >= 0 && size_t(column) + 1 < fields.size() ? fields[size_t(column) + 1] : std::string_view();
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

FileDefinitions readDefinitions(std::string_view text)
{
    FileDefinitions defs;
    Lines lines(text);
    std::string_view line;
    Line number = 0;
    bool properEnd = true;
    std::vector<std::string_view> fields;
    std::deque<std::string> store;
    std::string group;
    std::vector<std::string> headings;
    bool tranRead = false;
    while (lines.next(line, number, properEnd)) {
        const bool groupLine = startsWith(line, "\"GROUP\"");
        if (!groupLine && group != "DICT" && group != "TRAN")
            continue;
        if (splitFields(line, fields, store) != SplitFault::none || fields.empty())
            continue;
        if (fields[0] == "GROUP") {
            group = fields.size() > 1 ? std::string(fields[1]) : std::string();
            headings.clear();
            defs.groupNames.insert(group);
            defs.hasDict = defs.hasDict || group == "DICT";
        } else if (fields[0] == "HEADING") {
            headings.assign(fields.begin() + 1, fields.end());
        } else if (fields[0] == "DATA" && fields.size() == headings.size() + 1) {
            if (group == "TRAN" && !tranRead) {
                tranRead = true;
                defs.delimiter = std::string(fieldAt(fields, columnOf(headings, "TRAN_DLIM")));
                defs.concatenator = std::string(fieldAt(fields, columnOf(headings, "TRAN_RCON")));
            } else if (group == "DICT") {
                const std::string_view type = fieldAt(fields, columnOf(headings, "DICT_TYPE"));
                const std::string name(fieldAt(fields, columnOf(headings, "DICT_GRP")));
                if (name.empty())
                    continue;
                UserGroup& user = defs.groups[name];
                if (type == "GROUP") {
                    user.defined = true;
                    user.parent = std::string(fieldAt(fields, columnOf(headings, "DICT_PGRP")));
                } else if (type == "HEADING") {
                    const std::string heading(fieldAt(fields, columnOf(headings, "DICT_HDNG")));
                    const std::string_view status = fieldAt(fields, columnOf(headings, "DICT_STAT"));
                    if (!heading.empty())
                        user.add(UserHeading { heading, status.find("KEY") != std::string_view::npos,
                                               status.find("REQUIRED") != std::string_view::npos });
                }
            }
        }
    }
    return defs;
}

// ---------------------------------------------------------------------------------
// Things named in the file and looked up once it has all been read.

struct Place {
    Line line;
    std::uint32_t group; // index into the checker's group names
};

// Insertion-ordered map from a text to the places it is used.
class Uses {
public:
    void add(std::string_view key, Place place)
    {
        const auto found = index_.find(std::string(key));
        if (found != index_.end()) {
            entries_[found->second].second.push_back(place);
            return;
        }
        index_.emplace(std::string(key), entries_.size());
        entries_.emplace_back(std::string(key), std::vector<Place> { place });
    }
    const std::vector<std::pair<std::string, std::vector<Place>>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::unordered_map<std::string, size_t> index_;
    std::vector<std::pair<std::string, std::vector<Place>>> entries_;
};

// Per group name over the whole file.
struct GroupRecord {
    std::string name;
    Line firstLine = 0;
    size_t rows = 0;
    const AgsGroupEntry* standard = nullptr;
    const UserGroup* user = nullptr;
    std::vector<std::string> keys; // the KEY headings, standard ones first
    std::vector<std::string> required;
    std::string parent;
    std::unordered_map<std::string, Line> keyRows; // key fields of each row → its line
};

// The current GROUP block.
struct Block {
    std::uint32_t group = 0;
    Line line = 0;
    bool headed = false;
    bool unitSeen = false;
    bool typeSeen = false;
    size_t dataRows = 0;
    std::vector<std::string> headings;
    std::vector<std::string> units;
    std::vector<std::string> types;
    std::vector<ValueCheck> checks;
    std::vector<int> keyColumns;      // empty unless every key heading is there
    std::vector<int> requiredColumns; // of the required headings that are there
    std::vector<int> parentColumns;   // the parent's key headings here; empty when one lacks
    int fileSetColumn = -1;
    // The defining columns of the groups that the last lookups read.
    int firstColumn = -1;
    int secondColumn = -1;
};

class Checker {
public:
    explicit Checker(std::string_view text)
        : text_(text)
        , defs_(readDefinitions(text))
    {
    }

    Json run()
    {
        Lines lines(text_);
        std::string_view line;
        Line number = 0;
        bool properEnd = true;
        while (lines.next(line, number, properEnd))
            checkLine(line, number, properEnd);
        endBlock();
        checkWholeFile();
        return findings_.answer();
    }

private:
    std::string_view nameOf(std::uint32_t group) const { return records_[group].name; }

    void breach(const char* rule, Line line, std::string_view group, std::string desc)
    {
        findings_.add(rule, line, group, [&] { return std::move(desc); });
    }
    template <typename Desc>
    void breachLazy(const char* rule, Line line, std::string_view group, Desc&& desc)
    {
        findings_.add(rule, line, group, std::forward<Desc>(desc));
    }

    std::string_view currentGroup() const { return inBlock_ ? nameOf(block_.group) : std::string_view(); }

    void checkLine(std::string_view line, Line number, bool properEnd)
    {
        if (!properEnd)
            breach("2a", number, currentGroup(), "The line does not end with a carriage return and line feed.");
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            return;
        for (char c : line) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                breach("1", number, currentGroup(), "The line holds characters that are not ASCII.");
                break;
            }
        }
        const SplitFault fault = splitFields(line, fields_, store_);
        if (fault != SplitFault::none && inBlock_ && startsWith(line, "\"DATA\""))
            ++block_.dataRows; // a DATA row all the same, for the group's count
        if (fault == SplitFault::quotes) {
            breach("5", number, currentGroup(), "Not every field is enclosed in double quotes.");
            return;
        }
        if (fault == SplitFault::separators) {
            breach("6", number, currentGroup(), "The fields are not separated by single commas.");
            return;
        }
        const std::string_view kind = fields_[0];
        if (kind == "GROUP")
            groupLine(number);
        else if (kind == "HEADING")
            headingLine(number);
        else if (kind == "UNIT" || kind == "TYPE")
            unitOrTypeLine(number, kind == "UNIT");
        else if (kind == "DATA")
            dataLine(number);
        else
            breachLazy("3", number, currentGroup(), [&] {
                return "The line starts with " + inQuotes(kind) + ", not GROUP, HEADING, UNIT, TYPE or DATA.";
            });
    }

    std::uint32_t recordOf(std::string_view name, Line line)
    {
        const auto found = groupIndex_.find(std::string(name));
        if (found != groupIndex_.end())
            return found->second;
        GroupRecord record;
        record.name = std::string(name);
        record.firstLine = line;
        record.standard = standardAgsGroup(name);
        const auto user = defs_.groups.find(record.name);
        record.user = user == defs_.groups.end() ? nullptr : &user->second;
        if (record.standard) {
            record.parent = std::string(record.standard->parent);
            for (const AgsHeadingEntry& heading : record.standard->headings) {
                if (heading.key)
                    record.keys.emplace_back(heading.name);
                if (heading.required)
                    record.required.emplace_back(heading.name);
            }
        }
        if (record.user) {
            if (record.parent.empty())
                record.parent = record.user->parent;
            for (const UserHeading& heading : record.user->headings) {
                if (record.standard && record.standard->indexOf(heading.name) >= 0)
                    continue;
                if (heading.key)
                    record.keys.push_back(heading.name);
                if (heading.required)
                    record.required.push_back(heading.name);
            }
        }
        const auto index = std::uint32_t(records_.size());
        groupIndex_.emplace(record.name, index);
        records_.push_back(std::move(record));
        return index;
    }

    void endBlock()
    {
        if (inBlock_ && block_.dataRows == 0)
            breach("2", block_.line, nameOf(block_.group), "The group has no DATA rows.");
        inBlock_ = false;
    }

    void groupLine(Line number)
    {
        endBlock();
        const std::string_view name = fields_.size() > 1 ? fields_[1] : std::string_view();
        if (fields_.size() != 2)
            breachLazy("4", number, shortName(name), [&] {
                return "The GROUP row holds " + std::to_string(fields_.size() - 1) + " fields after GROUP; it takes the group name alone.";
            });
        const bool validName = !name.empty() && name.size() <= 4
            && std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || isDigit(c); });
        if (!validName)
            breach("19", number, shortName(name), "A group name is at most four characters, upper-case letters and digits only.");
        const bool seen = groupIndex_.count(std::string(name)) > 0;
        block_ = Block();
        block_.group = recordOf(name, number);
        block_.line = number;
        inBlock_ = true;
        if (seen)
            breach("2", number, nameOf(block_.group), "The group appears more than once.");
    }

    bool knownGroupName(std::string_view name) const
    {
        const std::string text(name);
        return standardAgsGroup(name) || defs_.groups.count(text) > 0 || defs_.groupNames.count(text) > 0;
    }

    void headingLine(Line number)
    {
        if (!inBlock_)
            return breach("2b", number, "", "HEADING comes before any GROUP row.");
        const std::string_view group = nameOf(block_.group);
        if (block_.headed)
            return breach("2b", number, group, "The group has more than one HEADING row.");
        if (block_.unitSeen || block_.typeSeen || block_.dataRows > 0)
            breach("2b", number, group, "HEADING comes after the group's other rows.");
        block_.headed = true;
        block_.headings.assign(fields_.begin() + 1, fields_.end());
        const GroupRecord& record = records_[block_.group];
        const auto& headings = block_.headings;

        std::unordered_set<std::string_view> seen;
        std::unordered_set<std::string_view> repeated;
        int lastStandard = -1;
        size_t lastStandardAt = 0; // where the heading of `lastStandard` stands
        std::optional<size_t> finalStandardAt; // where the last standard heading stands
        int lastUser = -1;
        for (size_t i = 0; i < headings.size(); ++i) {
            const std::string& heading = headings[i];
            const bool validForm = !heading.empty() && heading.size() <= 9
                && std::all_of(heading.begin(), heading.end(), [](char c) { return (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_'; });
            if (!validForm)
                breachLazy("19a", number, group, [&] {
                    return "Heading " + inQuotes(heading) + " is more than nine characters long or holds other than upper-case letters, digits and the underscore.";
                });
            const int standard = record.standard ? record.standard->indexOf(heading) : -1;
            const int user = record.user ? record.user->indexOf(heading) : -1;
            if (standard < 0) {
                const size_t underscore = heading.find('_');
                const bool prefixed = underscore != std::string::npos && underscore > 0 && underscore + 1 < heading.size()
                    && (heading.compare(0, underscore, group) == 0 || knownGroupName(std::string_view(heading).substr(0, underscore)));
                if (validForm && !prefixed)
                    breachLazy("19b", number, group, [&] {
                        return "Heading " + inQuotes(heading) + " does not start with the name of its group, or of another group, and an underscore.";
                    });
            }
            if (!seen.insert(heading).second && repeated.insert(heading).second)
                breachLazy("19b", number, group, [&] { return "Heading " + inQuotes(heading) + " appears more than once."; });

            if (standard >= 0) {
                finalStandardAt = i;
                if (standard < lastStandard)
                    breachLazy("7", number, group, [&] {
                        return "Heading " + inQuotes(heading) + " comes after " + inQuotes(headings[lastStandardAt]) + "; the AGS dictionary puts it before.";
                    });
                else {
                    lastStandard = standard;
                    lastStandardAt = i;
                }
            } else if (user >= 0) {
                if (user < lastUser)
                    breachLazy("18a", number, group, [&] {
                        return "Heading " + inQuotes(heading) + " comes after a heading that the DICT group lists after it.";
                    });
                lastUser = std::max(lastUser, user);
            } else if (record.standard) {
                breachLazy("9", number, group, [&] {
                    return "Heading " + inQuotes(heading) + " is neither in the AGS dictionary of the group nor in the file's DICT group.";
                });
                unknownHeadings_ = true;
            } else if (record.user) {
                breachLazy("9", number, group, [&] { return "Heading " + inQuotes(heading) + " of a user-defined group is not in the file's DICT group."; });
            }
        }
        // User-defined headings go after every standard heading.
        if (record.standard && record.user && finalStandardAt) {
            for (size_t i = 0; i < *finalStandardAt; ++i)
                if (record.standard->indexOf(headings[i]) < 0 && record.user->indexOf(headings[i]) >= 0)
                    breachLazy("9", number, group, [&] {
                        return "User-defined heading " + inQuotes(headings[i]) + " comes before the standard heading "
                            + inQuotes(headings[*finalStandardAt]) + ".";
                    });
        }

        bool keysThere = true;
        for (const std::string& key : record.keys) {
            const int column = columnOf(headings, key);
            if (column < 0) {
                keysThere = false;
                breachLazy("10a", number, group, [&] { return "The key heading " + inQuotes(key) + " is missing."; });
            }
            block_.keyColumns.push_back(column);
        }
        if (!keysThere)
            block_.keyColumns.clear();
        for (const std::string& required : record.required) {
            const int column = columnOf(headings, required);
            if (column < 0)
                breachLazy("10b", number, group, [&] { return "The required heading " + inQuotes(required) + " is missing."; });
            else
                block_.requiredColumns.push_back(column);
        }
        if (!record.parent.empty()) {
            const auto parent = groupIndex_.find(record.parent);
            std::vector<std::string> parentKeys;
            if (parent != groupIndex_.end())
                parentKeys = records_[parent->second].keys;
            else if (const AgsGroupEntry* standard = standardAgsGroup(record.parent))
                for (const AgsHeadingEntry& heading : standard->headings)
                    if (heading.key)
                        parentKeys.emplace_back(heading.name);
            for (const std::string& key : parentKeys) {
                const int column = columnOf(headings, key);
                if (column < 0) {
                    block_.parentColumns.clear();
                    break;
                }
                block_.parentColumns.push_back(column);
            }
        }
        if (group != "FILE")
            block_.fileSetColumn = columnOf(headings, "FILE_FSET");
        const auto lookup = [&](const char* first, const char* second) {
            block_.firstColumn = columnOf(headings, first);
            block_.secondColumn = second ? columnOf(headings, second) : -1;
        };
        if (group == "ABBR")
            lookup("ABBR_HDNG", "ABBR_CODE");
        else if (group == "UNIT")
            lookup("UNIT_UNIT", nullptr);
        else if (group == "TYPE")
            lookup("TYPE_TYPE", nullptr);
        else if (group == "FILE")
            lookup("FILE_FSET", nullptr);
    }

    bool countFits(Line number, std::string_view kind)
    {
        const size_t values = fields_.size() - 1;
        if (values == block_.headings.size())
            return true;
        breachLazy("4", number, nameOf(block_.group), [&] {
            return std::string(kind) + " has " + std::to_string(values) + " fields for " + std::to_string(block_.headings.size()) + " headings.";
        });
        return false;
    }

    void unitOrTypeLine(Line number, bool unit)
    {
        const std::string_view kind = unit ? "UNIT" : "TYPE";
        if (!inBlock_ || !block_.headed)
            return breachLazy("2b", number, currentGroup(), [&] { return std::string(kind) + " comes before the group's HEADING row."; });
        const std::string_view group = nameOf(block_.group);
        bool& seen = unit ? block_.unitSeen : block_.typeSeen;
        if (seen)
            return breachLazy("2b", number, group, [&] { return "The group has more than one " + std::string(kind) + " row."; });
        seen = true;
        if (!unit && !block_.unitSeen)
            breach("2b", number, group, "TYPE comes before the group's UNIT row.");
        if (block_.dataRows > 0)
            breachLazy("2b", number, group, [&] { return std::string(kind) + " comes after the group's DATA rows."; });
        if (!countFits(number, kind))
            return;
        std::vector<std::string>& into = unit ? block_.units : block_.types;
        into.assign(fields_.begin() + 1, fields_.end());
        for (const std::string& value : into)
            if (!value.empty())
                (unit ? unitUses_ : typeUses_).add(value, Place { number, block_.group });
        if (!unit) {
            block_.checks.clear();
            for (const std::string& type : into)
                block_.checks.push_back(checkOf(type));
        }
    }

    void dataLine(Line number)
    {
        if (!inBlock_ || !block_.headed)
            return breach("2b", number, currentGroup(), "DATA comes before the group's HEADING row.");
        GroupRecord& record = records_[block_.group];
        const std::string_view group = record.name;
        if (!block_.unitSeen || !block_.typeSeen)
            breach("2b", number, group, "DATA comes before the group's UNIT and TYPE rows.");
        ++block_.dataRows;
        ++record.rows;
        if (!countFits(number, "DATA"))
            return;
        const Place place { number, block_.group };
        const auto value = [&](int column) { return fieldAt(fields_, column); };

        for (size_t i = 0; i < block_.checks.size(); ++i) {
            const std::string_view v = fields_[i + 1];
            if (v.empty())
                continue;
            const ValueCheck& check = block_.checks[i];
            const std::string_view unit = i < block_.units.size() ? std::string_view(block_.units[i]) : std::string_view();
            switch (check.kind) {
            case Kind::text:
                break;
            case Kind::abbreviation:
                abbreviationUse(block_.headings[i], v, place);
                break;
            case Kind::unit:
                unitUses_.add(v, place);
                break;
            case Kind::type:
                typeUses_.add(v, place);
                break;
            case Kind::link:
                linkUse(v, place);
                break;
            default:
                if (!valueFits(v, check, unit))
                    breachLazy("8", number, group, [&] {
                        const bool timed = check.kind == Kind::dateTime || check.kind == Kind::elapsed;
                        return "The value " + inQuotes(v) + " under " + inQuotes(block_.headings[i]) + " does not follow its TYPE "
                            + block_.types[i] + (timed && !unit.empty() ? " and UNIT " + shortName(unit) : std::string()) + ".";
                    });
            }
        }
        for (int column : block_.requiredColumns)
            if (value(column).empty())
                breachLazy("10b", number, group, [&] { return "The required heading " + inQuotes(block_.headings[size_t(column)]) + " is empty."; });
        if (!block_.keyColumns.empty()) {
            std::string key = keyOf(block_.keyColumns);
            const auto inserted = record.keyRows.emplace(std::move(key), number);
            if (!inserted.second) {
                const Line earlier = inserted.first->second;
                breachLazy("10a", number, group, [&] { return "The key fields repeat those of line " + std::to_string(earlier) + "."; });
            }
        }
        const bool parentNamed = std::none_of(block_.parentColumns.begin(), block_.parentColumns.end(),
                                              [&](int column) { return value(column).empty(); });
        if (!block_.parentColumns.empty() && parentNamed)
            parentUses_.add(record.parent + keyJoin + keyOf(block_.parentColumns), place);
        if (block_.fileSetColumn >= 0 && !value(block_.fileSetColumn).empty())
            fileSetUses_.add(value(block_.fileSetColumn), place);

        if (group == "ABBR")
            abbreviations_.insert(std::string(value(block_.firstColumn)) + keyJoin + std::string(value(block_.secondColumn)));
        else if (group == "UNIT")
            units_.insert(std::string(value(block_.firstColumn)));
        else if (group == "TYPE")
            types_.insert(std::string(value(block_.firstColumn)));
        else if (group == "FILE")
            fileSets_.insert(std::string(value(block_.firstColumn)));
    }

    std::string keyOf(const std::vector<int>& columns) const
    {
        std::string key;
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                key += keyJoin;
            key += fieldAt(fields_, columns[i]);
        }
        return key;
    }

    void abbreviationUse(std::string_view heading, std::string_view code, Place place)
    {
        abbreviationUses_.add(std::string(heading) + keyJoin + std::string(code), place);
    }

    void linkUse(std::string_view value, Place place)
    {
        if (defs_.delimiter.empty()) {
            if (!linkDelimiterReported_)
                breach("11a", place.line, nameOf(place.group), "TRAN_DLIM does not give the delimiter, so the record link cannot be read.");
            linkDelimiterReported_ = true;
            return;
        }
        if (defs_.concatenator.empty() && !linkConcatenatorReported_) {
            breach("11b", place.line, nameOf(place.group), "TRAN_RCON does not give the concatenation character of record links.");
            linkConcatenatorReported_ = true;
        }
        size_t start = 0;
        while (start <= value.size()) {
            const size_t end = defs_.concatenator.empty() ? std::string_view::npos : value.find(defs_.concatenator, start);
            const std::string_view link = value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (!link.empty())
                linkUses_.add(link, place);
            if (end == std::string_view::npos)
                break;
            start = end + defs_.concatenator.size();
        }
    }

    // Whether `key` names a row: the whole text, or the parts between the concatenation
    // character, each in `defined`.
    bool partsDefined(const std::unordered_set<std::string>& defined, std::string_view heading, std::string_view code) const
    {
        const auto known = [&](std::string_view part) {
            return defined.count(std::string(heading) + keyJoin + std::string(part)) > 0;
        };
        if (known(code))
            return true;
        if (defs_.concatenator.empty())
            return false;
        size_t start = 0;
        while (true) {
            const size_t end = code.find(defs_.concatenator, start);
            if (!known(code.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)))
                return false;
            if (end == std::string_view::npos)
                return true;
            start = end + defs_.concatenator.size();
        }
    }

    bool linkDefined(std::string_view link) const
    {
        const size_t split = link.find(defs_.delimiter);
        const std::string group(link.substr(0, split));
        const auto record = groupIndex_.find(group);
        if (record == groupIndex_.end())
            return false;
        std::string key;
        if (split != std::string_view::npos) {
            std::string_view rest = link.substr(split + defs_.delimiter.size());
            while (true) {
                const size_t next = rest.find(defs_.delimiter);
                key += rest.substr(0, next);
                if (next == std::string_view::npos)
                    break;
                key += keyJoin;
                rest = rest.substr(next + defs_.delimiter.size());
            }
        }
        return records_[record->second].keyRows.count(key) > 0;
    }

    bool present(std::string_view group) const { return groupIndex_.count(std::string(group)) > 0; }

    template <typename Desc>
    void eachUse(const Uses& uses, const char* rule, const std::function<bool(const std::string&)>& defined, Desc&& desc)
    {
        for (const auto& entry : uses.entries())
            if (!defined(entry.first))
                for (const Place& place : entry.second)
                    breachLazy(rule, place.line, nameOf(place.group), [&] { return desc(entry.first); });
    }

    void checkWholeFile()
    {
        for (const auto& [group, rule] : { std::pair { "PROJ", "13" }, { "TRAN", "14" }, { "UNIT", "15" }, { "TYPE", "17" } })
            if (!present(group))
                breach(rule, 0, group, "The " + std::string(group) + " group is missing.");
        for (const auto& [group, rule] : { std::pair { "PROJ", "13" }, { "TRAN", "14" } }) {
            const auto found = groupIndex_.find(group);
            if (found != groupIndex_.end() && records_[found->second].rows > 1)
                breach(rule, records_[found->second].firstLine, group,
                       "The " + std::string(group) + " group has " + std::to_string(records_[found->second].rows) + " DATA rows; it takes one.");
        }
        if (unknownHeadings_ && !defs_.hasDict)
            breach("18", 0, "DICT", "The DICT group is missing, and the file uses headings that are not in the AGS dictionary.");

        if (present("UNIT"))
            eachUse(unitUses_, "15", [&](const std::string& unit) { return units_.count(unit) > 0; },
                    [](const std::string& unit) { return "The unit " + inQuotes(unit) + " is not in the UNIT group."; });
        if (present("TYPE"))
            eachUse(typeUses_, "17", [&](const std::string& type) { return types_.count(type) > 0; },
                    [](const std::string& type) { return "The type " + inQuotes(type) + " is not in the TYPE group."; });
        if (!abbreviationUses_.empty() && !present("ABBR")) {
            breach("16", 0, "ABBR", "The ABBR group is missing, and the file uses abbreviations.");
        } else {
            eachUse(abbreviationUses_, "16",
                    [&](const std::string& key) {
                        const size_t split = key.find(keyJoin);
                        return partsDefined(abbreviations_, std::string_view(key).substr(0, split), std::string_view(key).substr(split + 1));
                    },
                    [](const std::string& key) {
                        const size_t split = key.find(keyJoin);
                        return "The abbreviation " + inQuotes(std::string_view(key).substr(split + 1)) + " under "
                            + inQuotes(std::string_view(key).substr(0, split)) + " is not in the ABBR group.";
                    });
        }
        eachUse(fileSetUses_, "20", [&](const std::string& set) { return fileSets_.count(set) > 0; },
                [](const std::string& set) { return "The file set " + inQuotes(set) + " is not in the FILE group."; });

        std::unordered_set<std::string> missingParents;
        for (const auto& [key, places] : parentUses_.entries()) {
            const size_t split = key.find(keyJoin);
            const std::string parent = key.substr(0, split);
            const auto found = groupIndex_.find(parent);
            if (found == groupIndex_.end()) {
                for (const Place& place : places)
                    if (missingParents.insert(std::string(nameOf(place.group))).second)
                        breach("10c", records_[place.group].firstLine, nameOf(place.group), "The parent group " + parent + " is missing.");
                continue;
            }
            if (records_[found->second].keyRows.count(key.substr(split + 1)) == 0)
                for (const Place& place : places)
                    breachLazy("10c", place.line, nameOf(place.group), [&] { return "No " + parent + " row has the key fields of this row."; });
        }
        if (!defs_.delimiter.empty())
            eachUse(linkUses_, "11c", [&](const std::string& link) { return linkDefined(link); },
                    [](const std::string& link) { return "The record link " + inQuotes(link) + " names no row of the file."; });
    }

    std::string_view text_;
    FileDefinitions defs_;
    Findings findings_;
    std::vector<GroupRecord> records_;
    std::unordered_map<std::string, std::uint32_t> groupIndex_;
    Block block_;
    bool inBlock_ = false;
    bool unknownHeadings_ = false;
    bool linkDelimiterReported_ = false;
    bool linkConcatenatorReported_ = false;
    std::vector<std::string_view> fields_;
    std::deque<std::string> store_;

    Uses unitUses_, typeUses_, abbreviationUses_, fileSetUses_, parentUses_, linkUses_;
    std::unordered_set<std::string> units_, types_, abbreviations_, fileSets_;
};

} // namespace

Json checkAgsText(std::string_view text)
{
    return Checker(text).run();
}

} // namespace server

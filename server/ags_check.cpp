#include "server/ags_check.h"

#include "server/ags_dictionary.h"
#include "server/ags_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cctype>
#include <deque>
#include <limits>
#include <memory>
#include <cstring>
#include <optional>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace server {

namespace {

using Json = nlohmann::ordered_json;
using Line = AgsLine;
using Lines = AgsLines;
using SplitFault = AgsSplitFault;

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
    bool wholeFile = false; // one line for a rule broken on every line alike
};

class Findings {
public:
    // `desc` is only asked for when the breach is kept.
    template <typename Desc>
    void add(std::string_view rule, Line line, std::string_view group, Desc&& desc)
    {
        ++count_;
        Rule& entry = ruleOf(rule);
        ++entry.count;
        if (entry.kept.size() < maxListedAgsBreaches)
            entry.kept.push_back(Breach { order_, line, group.size() > 60 ? shortName(group) : std::string(group), desc() });
        ++order_;
    }

    // The breaches of the rule, all alike, become one that leads the list: a fault of the
    // whole file is said once, with its count in `desc`, not once a line.
    void foldIntoOne(std::string_view rule, std::string desc)
    {
        Rule& entry = ruleOf(rule);
        count_ = count_ - entry.count + 1;
        entry.count = 1;
        entry.kept.assign(1, Breach { 0, 0, std::string(), std::move(desc), true });
    }

    size_t countOf(std::string_view rule) const
    {
        for (const Rule& entry : rules_)
            if (entry.name == rule)
                return entry.count;
        return 0;
    }

    Json answer(std::string label) const
    {
        // One from each rule in turn, until the bound; then back in the order found, a
        // fault of the whole file first.
        std::vector<std::pair<const Breach*, const std::string*>> chosen;
        for (size_t round = 0; chosen.size() < maxListedAgsBreaches; ++round) {
            bool any = false;
            for (const Rule& entry : rules_) {
                if (round < entry.kept.size() && chosen.size() < maxListedAgsBreaches) {
                    chosen.emplace_back(&entry.kept[round], &entry.name);
                    any = true;
                }
            }
            if (!any)
                break;
        }
        std::sort(chosen.begin(), chosen.end(), [](const auto& a, const auto& b) {
            return a.first->wholeFile != b.first->wholeFile ? a.first->wholeFile : a.first->order < b.first->order;
        });
        Json breaches = Json::array();
        for (const auto& [breach, rule] : chosen)
            breaches.push_back(Json { { "desc", breach->desc },
                                      { "group", breach->group },
                                      { "line", breach->wholeFile ? std::string("-") : std::to_string(breach->line) },
                                      { "rule", "AGS Format Rule " + *rule } });
        return Json { { "label", std::move(label) }, { "count", count_ }, { "breaches", std::move(breaches) } };
    }

private:
    struct Rule {
        std::string name;
        std::vector<Breach> kept;
        size_t count = 0;
    };

    Rule& ruleOf(std::string_view rule)
    {
        for (Rule& entry : rules_)
            if (entry.name == rule)
                return entry;
        rules_.push_back(Rule { std::string(rule), {}, 0 });
        return rules_.back();
    }

    std::vector<Rule> rules_;
    std::uint64_t count_ = 0;
    std::uint64_t order_ = 0;
};

// ---------------------------------------------------------------------------------
// Lines and fields.

// ---------------------------------------------------------------------------------
// Values against their TYPE (rule 8).

enum class Kind { text, id, decimals, figures, scientific, number, moisture, dateTime, elapsed, yesNo, dms, abbreviation, unit, type, link };

struct ValueCheck {
    Kind kind = Kind::text;
    int digits = 0;
    bool unique = false; // an ID of the group's own heading: no value twice in the group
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
        { "MC", Kind::moisture },     { "DMS", Kind::dms },      { "ID", Kind::id },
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

// A moisture content as BS 1377 reports it: two significant figures below 10 %, a whole
// number from there.
bool isMoisture(std::string_view v)
{
    if (!isNumber(v) || v.find_first_of("eE") != std::string_view::npos)
        return false;
    const double value = std::strtod(std::string(v).c_str(), nullptr);
    return std::abs(value) < 10 ? hasFigures(v, 2) : isDecimal(v, 0);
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
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int month, int year)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && (year < 0 || isLeap(year)) ? 29 : days[month - 1];
}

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
    // "mm" after "hh", "T" or ":", or in a pattern without a date, is minutes, else the month.
    bool timePart = base.find_first_of("yd") == std::string_view::npos;
    int year = -1, month = -1, day = -1, hour = -1, minute = -1, second = -1;
    while (p < base.size()) {
        if (isPatternLetter(base[p])) {
            const char letter = base[p];
            size_t run = 0;
            while (p < base.size() && base[p] == letter)
                ++p, ++run;
            const bool elasticRun = elastic && firstRun;
            size_t digits = 0;
            int value = 0;
            while (i < v.size() && isDigit(v[i]) && (elasticRun || digits < run)) {
                value = digits < 9 ? value * 10 + (v[i] - '0') : value;
                ++i, ++digits;
            }
            if (elasticRun ? digits < 1 : digits != run)
                return false;
            if (elasticRun)
                timePart = true; // elapsed hours (or minutes) may run past a day
            else if (letter == 'y')
                year = value;
            else if (letter == 'd')
                day = value;
            else if (letter == 'h')
                hour = value, timePart = true;
            else if (letter == 's')
                second = value;
            else if (letter == 'm')
                (timePart ? minute : month) = value;
            firstRun = false;
        } else {
            if (i >= v.size() || v[i] != base[p])
                return false;
            timePart = timePart || base[p] == 'T' || base[p] == ':';
            ++i, ++p;
        }
    }
    if (month == 0 || month > 12 || hour > 23 || minute > 59 || second > 59)
        return false;
    if (day >= 0 && (day == 0 || day > daysIn(month > 0 ? month : 1, month > 0 ? year : -1)))
        return false;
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

bool isYesNo(std::string_view v) { return v == "Y" || v == "N"; }

// Degrees, minutes and seconds: "51:30:15.5".
bool isDms(std::string_view v)
{
    size_t i = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
    for (int part = 0; part < 3; ++part) {
        const size_t start = i;
        while (i < v.size() && isDigit(v[i]))
            ++i;
        if (i == start || (part > 0 && (i - start != 2 || v[start] >= '6')))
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
    case Kind::moisture:
        return isMoisture(v);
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

struct FileDefinitions {
    AgsDictionary dict; // the file's DICT group
    bool hasDict = false;
    std::unordered_set<std::string> groupNames; // every group the file names
    // The lines under each group name's GROUP rows: at least as many as its DATA rows,
    // so that the tables of its rows are made at their size at once.
    std::unordered_map<std::string, size_t> groupLines;
    std::string version; // TRAN_AGS
    std::string delimiter;
    std::string concatenator;
};

// Whether no byte of the text has its top bit set, read eight bytes at a time.
bool allAscii(std::string_view text)
{
    std::uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        any |= word;
    }
    for (; i < text.size(); ++i)
        any |= static_cast<unsigned char>(text[i]);
    return (any & 0x8080808080808080ull) == 0;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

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
    size_t* groupLines = nullptr;
    while (lines.next(line, number, properEnd)) {
        const bool groupLine = startsWith(line, "\"GROUP\"");
        if (!groupLine && groupLines)
            ++*groupLines;
        if (!groupLine && (group != "TRAN" || tranRead))
            continue;
        if (splitAgsFields(line, fields, store) != SplitFault::none || fields.empty())
            continue;
        if (fields[0] == "GROUP") {
            group = fields.size() > 1 ? std::string(fields[1]) : std::string();
            headings.clear();
            defs.groupNames.insert(group);
            groupLines = &defs.groupLines[group];
            defs.hasDict = defs.hasDict || group == "DICT";
        } else if (fields[0] == "HEADING") {
            headings.assign(fields.begin() + 1, fields.end());
        } else if (fields[0] == "DATA" && fields.size() == headings.size() + 1) {
            tranRead = true;
            defs.version = trimmed(fieldAt(fields, columnOf(headings, "TRAN_AGS")));
            defs.delimiter = std::string(fieldAt(fields, columnOf(headings, "TRAN_DLIM")));
            defs.concatenator = std::string(fieldAt(fields, columnOf(headings, "TRAN_RCON")));
        }
    }
    if (defs.hasDict)
        defs.dict = AgsDictionary::fromDictGroup(text);
    return defs;
}

// ---------------------------------------------------------------------------------
// Things named in the file and looked up once it has all been read.

struct Place {
    Line line;
    std::uint32_t group; // index into the checker's group names
};

// Hashes texts so that a set of them is looked up by a view, with no copy made.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Copies of texts in blocks that never move, so that views of them stay good.
class TextArena {
public:
    std::string_view copy(std::string_view text)
    {
        if (text.size() > room_) {
            const size_t size = std::max(text.size(), nextBlock_);
            nextBlock_ = std::min<size_t>(nextBlock_ * 2, 1 << 20);
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
            next_ = blocks_.back().get();
            room_ = size;
        }
        if (!text.empty())
            std::memcpy(next_, text.data(), text.size());
        const std::string_view kept(next_, text.size());
        next_ += text.size();
        room_ -= text.size();
        return kept;
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    size_t room_ = 0;
    size_t nextBlock_ = 4096;
};

// Whether a text is kept as the view it is given (a view of the checked text, which
// outlives the check) or copied (a key made of several fields, a text of a row
// already gone).
enum class Keep { view, copy };

// Texts numbered in the order first added, each a view of the checked text or of a copy
// made here. The table holds a part of each hash and the number, so that the hundreds of
// thousands of keys of a large file cost no allocation each and a lookup seldom leaves
// the table.
class TextIndex {
public:
    static constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();

    // Room for `count` texts in all, made at once.
    void reserve(size_t count)
    {
        texts_.reserve(count);
        const size_t slots = std::bit_ceil(std::max<size_t>(16, count * 4 / 3 + 1));
        if (slots > slots_.size())
            rehash(slots);
    }

    // The number of the text, given the next one when the text is new; and whether it was.
    std::pair<std::uint32_t, bool> add(std::string_view text, Keep keep)
    {
        if ((size() + 1) * 4 > slots_.size() * 3)
            rehash(std::max<size_t>(16, slots_.size() * 2));
        const std::uint32_t tag = tagOf(text);
        for (size_t at = home(tag);; at = (at + 1) & mask_) {
            Slot& slot = slots_[at];
            if (slot.number == none) {
                slot = Slot { tag, std::uint32_t(size()) };
                texts_.push_back(keep == Keep::view ? text : copies_.copy(text));
                return { slot.number, true };
            }
            if (slot.tag == tag && texts_[slot.number] == text)
                return { slot.number, false };
        }
    }

    // The number of the text; `none` when it was never added.
    std::uint32_t find(std::string_view text) const
    {
        if (slots_.empty())
            return none;
        const std::uint32_t tag = tagOf(text);
        for (size_t at = home(tag);; at = (at + 1) & mask_) {
            const Slot& slot = slots_[at];
            if (slot.number == none)
                return none;
            if (slot.tag == tag && texts_[slot.number] == text)
                return slot.number;
        }
    }
    bool contains(std::string_view text) const { return find(text) != none; }
    // Asks for the text's place in the table ahead of a lookup, which then seldom waits.
    void prefetch(std::string_view text) const
    {
        if (!slots_.empty())
            __builtin_prefetch(&slots_[home(tagOf(text))]);
    }

    std::string_view text(std::uint32_t number) const { return texts_[number]; }
    size_t size() const { return texts_.size(); }

private:
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t number = none;
    };

    static std::uint32_t tagOf(std::string_view text) { return std::uint32_t(std::hash<std::string_view>()(text)); }
    // Where a tag's search starts: the top bits of its product with the golden ratio, so
    // that the place and the tag compared along the way depend on all of its bits.
    size_t home(std::uint32_t tag) const { return size_t((std::uint64_t(tag) * 0x9E3779B97F4A7C15ull) >> shift_); }

    // A table of `count` slots (a power of two) with the texts added so far.
    void rehash(size_t count)
    {
        std::vector<Slot> old(count);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        shift_ = 64 - unsigned(std::countr_zero(slots_.size()));
        for (const Slot& slot : old) {
            if (slot.number == none)
                continue;
            size_t at = home(slot.tag);
            while (slots_[at].number != none)
                at = (at + 1) & mask_;
            slots_[at] = slot;
        }
    }

    std::vector<Slot> slots_; // a power of two of them, at most three quarters taken
    size_t mask_ = 0;
    unsigned shift_ = 64;
    std::vector<std::string_view> texts_;
    TextArena copies_;
};

// Texts each with the line it was first seen on.
class TextLines {
public:
    // The line of the text: `line` when the text is new, else the earlier one; and
    // whether it was new.
    std::pair<Line, bool> add(std::string_view text, Line line, Keep keep)
    {
        const auto [number, added] = texts_.add(text, keep);
        if (added)
            lines_.push_back(line);
        return { lines_[number], added };
    }
    bool contains(std::string_view text) const { return texts_.contains(text); }
    void prefetch(std::string_view text) const { texts_.prefetch(text); }
    void reserve(size_t count)
    {
        texts_.reserve(count);
        lines_.reserve(count);
    }

private:
    TextIndex texts_;
    std::vector<Line> lines_;
};

// Insertion-ordered map from a text to the places it is used, in the order added. The
// places of every text are kept in one list, each linked to the next of its text.
class Uses {
public:
    void add(std::string_view key, Place place, Keep keep)
    {
        const auto [entry, added] = keys_.add(key, keep);
        const auto at = std::uint32_t(places_.size());
        places_.push_back(Linked { place, TextIndex::none });
        if (added) {
            spans_.push_back(Span { at, at });
        } else {
            places_[spans_[entry].last].next = at;
            spans_[entry].last = at;
        }
    }
    size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.size() == 0; }
    std::string_view key(size_t entry) const { return keys_.text(std::uint32_t(entry)); }
    template <typename Visit>
    void eachPlace(size_t entry, Visit&& visit) const
    {
        for (std::uint32_t at = spans_[entry].first; at != TextIndex::none; at = places_[at].next)
            visit(places_[at].place);
    }

private:
    struct Linked {
        Place place;
        std::uint32_t next;
    };
    struct Span {
        std::uint32_t first;
        std::uint32_t last;
    };
    TextIndex keys_;
    std::vector<Span> spans_;
    std::vector<Linked> places_;
};

// Per group name over the whole file.
struct GroupRecord {
    std::string name;
    Line firstLine = 0;
    size_t rows = 0;
    const AgsGroupEntry* standard = nullptr;
    const AgsGroupEntry* user = nullptr; // of the file's DICT group
    std::vector<std::string> keys; // the KEY headings, standard ones first
    std::vector<std::string> required;
    std::string parent;
    TextLines keyRows; // key fields of each row → its line
    bool keyed = false; // every key heading is there, so that `keyRows` holds each row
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
    std::vector<TextLines> ids; // values of the unique ID columns → their line
    std::vector<size_t> idColumns; // the unique ID columns
    std::vector<int> keyColumns;      // empty unless every key heading is there
    std::vector<int> requiredColumns; // of the required headings that are there
    std::vector<int> parentColumns;   // the parent's key headings here; empty when one lacks
    int fileSetColumn = -1;
    // The parent group's record when the file has named it before this block.
    std::optional<std::uint32_t> parentRecord;
    // The defining columns of the groups that the last lookups read.
    int firstColumn = -1;
    int secondColumn = -1;
};

class Checker {
public:
    explicit Checker(std::string_view text)
        : text_(text)
        , defs_(readDefinitions(text))
        , standard_(standardAgsDictionary(defs_.version))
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
        foldLineEnds(number);
        return findings_.answer(label());
    }

private:
    std::string_view nameOf(std::uint32_t group) const { return records_[group].name; }

    // A file whose every line ends in a bare line feed (or carriage return) has one fault,
    // not one a line: it is said once with the count of lines.
    void foldLineEnds(Line lines)
    {
        const bool lastEnded = !text_.empty() && (text_.back() == '\n' || text_.back() == '\r');
        const size_t ended = lines - (lastEnded || lines == 0 ? 0 : 1);
        if (ended > 1 && findings_.countOf("2a") == ended)
            findings_.foldIntoOne("2a", "None of the file's " + std::to_string(ended) + " lines ends with a carriage return and line feed.");
    }

    // What the text was checked against: the dictionary of its version, or the fallback
    // and why.
    std::string label() const
    {
        std::string text = "AGS 4 format rules and the AGS " + standard_.version + " standard dictionary";
        if (standard_.known)
            return text;
        if (defs_.version.empty())
            return text + " (the file gives no TRAN_AGS version)";
        return text + " (TRAN_AGS " + inQuotes(defs_.version) + " is not a version of the standard)";
    }

    void breach(const char* rule, Line line, std::string_view group, std::string desc)
    {
        findings_.add(rule, line, group, [&] { return std::move(desc); });
    }
    template <typename Desc>
    void breachLazy(const char* rule, Line line, std::string_view group, Desc&& desc)
    {
        findings_.add(rule, line, group, std::forward<Desc>(desc));
    }

    // At least the DATA rows under the group's name.
    size_t linesOf(std::string_view group) const
    {
        const auto found = defs_.groupLines.find(std::string(group));
        return found == defs_.groupLines.end() ? 0 : found->second;
    }

    // A text standing in the checked text is kept as a view of it; another is copied.
    Keep keepOf(std::string_view text) const
    {
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        const auto begin = reinterpret_cast<std::uintptr_t>(text_.data());
        return at >= begin && at + text.size() <= begin + text_.size() ? Keep::view : Keep::copy;
    }

    std::string_view currentGroup() const { return inBlock_ ? nameOf(block_.group) : std::string_view(); }

    void checkLine(std::string_view line, Line number, bool properEnd)
    {
        if (!properEnd)
            breach("2a", number, currentGroup(), "The line does not end with a carriage return and line feed.");
        if (line.empty())
            return;
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            // Spaces alone make a line, not a blank one between groups.
            breach("5", number, currentGroup(), "Not every field is enclosed in double quotes.");
            return;
        }
        if (!allAscii(line))
            breach("1", number, currentGroup(), "The line holds characters that are not ASCII.");
        const SplitFault fault = splitAgsFields(line, fields_, store_);
        if (fault != SplitFault::none && inBlock_ && startsWith(line, "\"DATA\""))
            ++block_.dataRows; // a DATA row all the same, for the group's count
        if (fault == SplitFault::quotes) {
            breach("5", number, currentGroup(), "Not every field is enclosed in double quotes.");
            // Fields without their quotes may still be separated by tabs, not commas.
            if (tabOutsideQuotes(line))
                breach("6", number, currentGroup(), "The fields are not separated by single commas.");
            return;
        }
        if (fault == SplitFault::separators) {
            breach("6", number, currentGroup(), "The fields are not separated by single commas.");
            return;
        }
        const std::string_view kind = fields_[0];
        if (kind == "DATA") // most lines
            dataLine(number);
        else if (kind == "GROUP")
            groupLine(number);
        else if (kind == "HEADING")
            headingLine(number);
        else if (kind == "UNIT" || kind == "TYPE")
            unitOrTypeLine(number, kind == "UNIT");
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
        record.standard = standard_.dictionary.group(name);
        record.user = defs_.dict.group(name);
        record.parent = parentOf(name);
        record.keys = keysOf(name);
        if (record.standard)
            for (const AgsHeadingEntry& heading : record.standard->headings)
                if (heading.required)
                    record.required.emplace_back(heading.name);
        if (record.user)
            for (const AgsHeadingEntry& heading : record.user->headings)
                if (heading.required && !(record.standard && record.standard->indexOf(heading.name) >= 0))
                    record.required.push_back(heading.name);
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
        const bool validName = validGroupName(name);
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

    static bool validGroupName(std::string_view name)
    {
        return !name.empty() && name.size() <= 4
            && std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'A' && c <= 'Z') || isDigit(c); });
    }

    bool knownGroupName(std::string_view name) const
    {
        const std::string text(name);
        return standard_.dictionary.group(name) || defs_.dict.group(name) || defs_.groupNames.count(text) > 0;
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
            const bool validCharacters
                = std::all_of(heading.begin(), heading.end(), [](char c) { return (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_'; });
            const bool validForm = !heading.empty() && heading.size() <= 9 && validCharacters;
            if (!validForm)
                breachLazy("19a", number, group, [&] {
                    return "Heading " + inQuotes(heading) + " is more than nine characters long or holds other than upper-case letters, digits and the underscore.";
                });
            const int standard = record.standard ? record.standard->indexOf(heading) : -1;
            const int user = record.user ? record.user->indexOf(heading) : -1;
            // A heading the dictionary does not name starts with a group's name and an
            // underscore; every heading, standard or not, has at most four characters
            // after the underscore.
            if (validCharacters && !heading.empty()) {
                const size_t underscore = heading.find('_');
                const bool prefixed = underscore != std::string::npos && underscore > 0 && underscore + 1 < heading.size()
                    && (heading.compare(0, underscore, group) == 0 || knownGroupName(std::string_view(heading).substr(0, underscore)));
                if (!prefixed && standard < 0)
                    breachLazy("19b", number, group, [&] {
                        return "Heading " + inQuotes(heading) + " does not start with the name of its group, or of another group, and an underscore.";
                    });
                else if (underscore != std::string::npos && heading.size() - underscore - 1 > 4)
                    breachLazy("19b", number, group, [&] {
                        return "Heading " + inQuotes(heading) + " has more than four characters after its group's name and the underscore.";
                    });
            }
            if (!seen.insert(heading).second && repeated.insert(heading).second)
                breachLazy("7", number, group, [&] { return "Heading " + inQuotes(heading) + " appears more than once."; });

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
            } else if (record.user && record.user->defined) {
                breachLazy("9", number, group, [&] { return "Heading " + inQuotes(heading) + " of a user-defined group is not in the file's DICT group."; });
            } else {
                // A group that no dictionary defines: each of its headings is unknown (a
                // name that is no group name is rule 19 alone).
                if (validGroupName(group))
                    breachLazy("9", number, group, [&] {
                        return "Heading " + inQuotes(heading) + " not found in DICT group or the standard AGS4 dictionary.";
                    });
                unknownHeadings_ = true;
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
        records_[block_.group].keyed = keysThere && !record.keys.empty();
        for (const std::string& required : record.required) {
            const int column = columnOf(headings, required);
            if (column < 0)
                breachLazy("10b", number, group, [&] { return "The required heading " + inQuotes(required) + " is missing."; });
            else
                block_.requiredColumns.push_back(column);
        }
        if (!record.parent.empty()) {
            for (const std::string& key : keysOf(record.parent)) {
                const int column = columnOf(headings, key);
                if (column < 0) {
                    block_.parentColumns.clear();
                    break;
                }
                block_.parentColumns.push_back(column);
            }
            if (const auto parent = groupIndex_.find(record.parent); parent != groupIndex_.end())
                block_.parentRecord = parent->second;
        }
        if (!block_.keyColumns.empty())
            records_[block_.group].keyRows.reserve(linesOf(group));
        // The TRAN group names the concatenation character of record links whether or not
        // the file holds any.
        if (group == "TRAN" && columnOf(headings, "TRAN_RCON") < 0)
            breach("11b", block_.line, group, "TRAN_RCON missing.");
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
                (unit ? unitUses_ : typeUses_).add(value, Place { number, block_.group }, Keep::copy);
        if (!unit) {
            block_.checks.clear();
            const std::string own = std::string(group) + "_";
            for (size_t i = 0; i < into.size(); ++i) {
                ValueCheck check = checkOf(into[i]);
                check.unique = check.kind == Kind::id && startsWith(block_.headings[i], own);
                block_.checks.push_back(check);
            }
            block_.ids.clear();
            block_.ids.resize(into.size());
            block_.idColumns.clear();
            for (size_t i = 0; i < into.size(); ++i)
                if (block_.checks[i].unique) {
                    block_.ids[i].reserve(linesOf(group));
                    block_.idColumns.push_back(i);
                }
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
        // An empty TRAN_RCON gives no concatenation character, as a missing one does.
        if (group == "TRAN" && record.rows == 1) {
            const int concatenator = columnOf(block_.headings, "TRAN_RCON");
            if (concatenator >= 0 && value(concatenator).empty())
                breach("11b", block_.line, group, "TRAN_RCON missing.");
        }

        // The row's key and its parent's, made first so that their places in the tables are
        // fetched while the values are checked.
        const bool keyed = !block_.keyColumns.empty();
        const bool single = block_.keyColumns.size() == 1; // a key of one field is that field itself
        if (keyed && !single) {
            rowKey_.clear();
            appendKey(rowKey_, block_.keyColumns);
        }
        const std::string_view key = !keyed ? std::string_view() : single ? value(block_.keyColumns[0]) : std::string_view(rowKey_);
        if (keyed)
            record.keyRows.prefetch(key);
        // A row whose parent key fields are all empty names no parent (a sample known by its
        // SAMP_ID alone); one with some of them given has its parent row with the same
        // values, empty ones included.
        const bool namesParent = std::any_of(block_.parentColumns.begin(), block_.parentColumns.end(),
                                             [&](int column) { return !value(column).empty(); });
        const GroupRecord* parent = block_.parentRecord && records_[*block_.parentRecord].keyed ? &records_[*block_.parentRecord] : nullptr;
        if (namesParent) {
            parentKey_.clear();
            appendKey(parentKey_, block_.parentColumns);
            if (parent)
                parent->keyRows.prefetch(parentKey_);
        }
        for (size_t column : block_.idColumns)
            block_.ids[column].prefetch(fields_[column + 1]);

        for (size_t i = 0; i < block_.checks.size(); ++i) {
            const std::string_view v = fields_[i + 1];
            if (v.empty())
                continue;
            const ValueCheck& check = block_.checks[i];
            const std::string_view unit = i < block_.units.size() ? std::string_view(block_.units[i]) : std::string_view();
            switch (check.kind) {
            case Kind::text:
                break;
            case Kind::id:
                if (check.unique) {
                    // A pair, not a structured binding, which clang 14 (the fuzzers' compiler)
                    // cannot capture in the message's lambda.
                    const std::pair<Line, bool> seen = block_.ids[i].add(v, number, keepOf(v));
                    const Line earlier = seen.first;
                    if (!seen.second) {
                        breachLazy("8", number, group, [&] {
                            return "The ID " + inQuotes(v) + " under " + inQuotes(block_.headings[i]) + " is also on line "
                                + std::to_string(earlier) + "; an ID is unique in its group.";
                        });
                    }
                }
                break;
            case Kind::abbreviation:
                abbreviationUse(block_.headings[i], v, place);
                break;
            case Kind::unit:
                unitUses_.add(v, place, keepOf(v));
                break;
            case Kind::type:
                typeUses_.add(v, place, keepOf(v));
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
        if (keyed) {
            const std::pair<Line, bool> seen = record.keyRows.add(key, number, single ? keepOf(key) : Keep::copy);
            const Line earlier = seen.first;
            if (!seen.second) {
                breachLazy("10a", number, group, [&] { return "The key fields repeat those of line " + std::to_string(earlier) + "."; });
            }
        }
        // A parent row already read stays there: only the other keys wait for the end of
        // the file, so that a file whose parents come first keeps none.
        if (namesParent && !(parent && parent->keyRows.contains(parentKey_))) {
            parentKey_.insert(0, 1, keyJoin);
            parentKey_.insert(0, record.parent);
            parentUses_.add(parentKey_, place, Keep::copy);
        }
        if (block_.fileSetColumn >= 0 && !value(block_.fileSetColumn).empty())
            fileSetUses_.add(value(block_.fileSetColumn), place, keepOf(value(block_.fileSetColumn)));

        if (group == "ABBR")
            abbreviations_.insert(std::string(value(block_.firstColumn)) + keyJoin + std::string(value(block_.secondColumn)));
        else if (group == "UNIT")
            units_.insert(std::string(value(block_.firstColumn)));
        else if (group == "TYPE")
            types_.insert(std::string(value(block_.firstColumn)));
        else if (group == "FILE")
            fileSets_.insert(std::string(value(block_.firstColumn)));
    }

    // The fields of the columns, joined.
    void appendKey(std::string& key, const std::vector<int>& columns) const
    {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                key += keyJoin;
            key += fieldAt(fields_, columns[i]);
        }
    }

    void abbreviationUse(std::string_view heading, std::string_view code, Place place)
    {
        // A code already listed stays listed: only the others wait for the end of the file.
        if (!abbreviations_.empty() && partsDefined(abbreviations_, heading, code))
            return;
        scratch_.assign(heading);
        scratch_ += keyJoin;
        scratch_ += code;
        abbreviationUses_.add(scratch_, place, Keep::copy);
    }

    // A record link: the linked group's name and its key values, joined by TRAN_DLIM;
    // several links joined by TRAN_RCON. Without TRAN_DLIM no link can be read; without
    // TRAN_RCON (the TRAN group breaks rule 11b) the value is one link.
    void linkUse(std::string_view value, Place place)
    {
        if (defs_.delimiter.empty() && !linkDelimiterReported_) {
            breach("11a", place.line, nameOf(place.group), "TRAN_DLIM does not give the delimiter, so the record link cannot be read.");
            linkDelimiterReported_ = true;
        }
        if (defs_.delimiter.empty())
            return;
        size_t start = 0;
        while (start <= value.size()) {
            const size_t end = defs_.concatenator.empty() ? std::string_view::npos : value.find(defs_.concatenator, start);
            const std::string_view link = value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            if (!link.empty())
                linkUses_.add(link, place, keepOf(link));
            if (end == std::string_view::npos)
                break;
            start = end + defs_.concatenator.size();
        }
    }

    // Whether the code is listed under the heading: a code alone as it stands, a
    // combination made with the concatenation character by each of its parts listed on
    // its own.
    bool partsDefined(const TextSet& defined, std::string_view heading, std::string_view code) const
    {
        const auto known = [&](std::string_view part) {
            return defined.count(std::string(heading) + keyJoin + std::string(part)) > 0;
        };
        if (defs_.concatenator.empty() || code.find(defs_.concatenator) == std::string_view::npos)
            return known(code);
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
        return records_[record->second].keyRows.contains(key);
    }

    bool present(std::string_view group) const { return groupIndex_.count(std::string(group)) > 0; }

    // The KEY headings of a group: the standard dictionary's, then those the file's DICT
    // adds. Read from the dictionaries alone, so that the answer is the same wherever the
    // group and the DICT stand in the file.
    std::vector<std::string> keysOf(std::string_view group) const
    {
        std::vector<std::string> keys;
        const AgsGroupEntry* standard = standard_.dictionary.group(group);
        if (standard)
            for (const AgsHeadingEntry& heading : standard->headings)
                if (heading.key)
                    keys.push_back(heading.name);
        if (const AgsGroupEntry* user = defs_.dict.group(group))
            for (const AgsHeadingEntry& heading : user->headings)
                if (heading.key && !(standard && standard->indexOf(heading.name) >= 0))
                    keys.push_back(heading.name);
        return keys;
    }

    // The parent group the dictionary gives (the standard one before the file's DICT).
    std::string parentOf(std::string_view group) const
    {
        if (const AgsGroupEntry* standard = standard_.dictionary.group(group))
            return standard->parent;
        if (const AgsGroupEntry* user = defs_.dict.group(group))
            return user->parent;
        return std::string();
    }

    // A group that the file's DICT gives a parent carries the parent's key headings as
    // keys of its own.
    void checkDictFamilies()
    {
        for (const auto& group : defs_.dict.groups()) {
            if (!group->defined || group->parent.empty() || standard_.dictionary.group(group->name))
                continue;
            if (!standard_.dictionary.group(group->parent) && !defs_.dict.group(group->parent)) {
                breachLazy("10c", group->line, group->name, [&] {
                    return "The DICT group gives the parent group " + group->parent
                        + ", which neither the AGS dictionary nor the DICT group defines.";
                });
                continue;
            }
            const std::vector<std::string> own = keysOf(group->name);
            for (const std::string& key : keysOf(group->parent))
                if (std::find(own.begin(), own.end(), key) == own.end())
                    breachLazy("10c", group->line, group->name, [&] {
                        return "The DICT group does not make the key heading " + inQuotes(key) + " of the parent group "
                            + group->parent + " a key of this group.";
                    });
        }
    }

    // Each group the dictionary gives a parent: the parent is in the file, has key
    // fields, and has a row with the key values of each of the group's rows.
    void checkParents()
    {
        for (const GroupRecord& record : records_) {
            if (record.parent.empty())
                continue;
            // A missing PROJ is rule 13 alone: no row of its children could name a project.
            if (!present(record.parent) && record.parent != "PROJ")
                breach("10c", record.firstLine, record.name, "Could not find parent group " + record.parent + ".");
            else if (keysOf(record.parent).empty())
                breach("10c", record.firstLine, record.name,
                       "The parent group " + record.parent + " has no key fields in the DICT group or the AGS dictionary.");
        }
        for (size_t entry = 0; entry < parentUses_.size(); ++entry) {
            const std::string_view key = parentUses_.key(entry);
            const size_t split = key.find(keyJoin);
            const std::string parent(key.substr(0, split));
            const auto found = groupIndex_.find(parent);
            // A parent without a row's keys (a key heading missing there, rule 10a) cannot be looked in.
            if (found == groupIndex_.end() || !records_[found->second].keyed)
                continue;
            if (!records_[found->second].keyRows.contains(key.substr(split + 1)))
                parentUses_.eachPlace(entry, [&](const Place& place) {
                    breachLazy("10c", place.line, nameOf(place.group), [&] { return "No " + parent + " row has the key fields of this row."; });
                });
        }
    }

    template <typename Defined, typename Desc>
    void eachUse(const Uses& uses, const char* rule, Defined&& defined, Desc&& desc)
    {
        for (size_t entry = 0; entry < uses.size(); ++entry) {
            const std::string_view key = uses.key(entry);
            if (!defined(key))
                uses.eachPlace(entry, [&](const Place& place) { breachLazy(rule, place.line, nameOf(place.group), [&] { return desc(key); }); });
        }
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
            eachUse(unitUses_, "15", [&](std::string_view unit) { return units_.count(unit) > 0; },
                    [](std::string_view unit) { return "The unit " + inQuotes(unit) + " is not in the UNIT group."; });
        if (present("TYPE"))
            eachUse(typeUses_, "17", [&](std::string_view type) { return types_.count(type) > 0; },
                    [](std::string_view type) { return "The type " + inQuotes(type) + " is not in the TYPE group."; });
        if (!abbreviationUses_.empty() && !present("ABBR")) {
            breach("16", 0, "ABBR", "The ABBR group is missing, and the file uses abbreviations.");
        } else {
            eachUse(abbreviationUses_, "16",
                    [&](std::string_view key) {
                        const size_t split = key.find(keyJoin);
                        return partsDefined(abbreviations_, key.substr(0, split), key.substr(split + 1));
                    },
                    [](std::string_view key) {
                        const size_t split = key.find(keyJoin);
                        return "The abbreviation " + inQuotes(key.substr(split + 1)) + " under " + inQuotes(key.substr(0, split))
                            + " is not in the ABBR group.";
                    });
        }
        eachUse(fileSetUses_, "20", [&](std::string_view set) { return fileSets_.count(set) > 0; },
                [](std::string_view set) { return "The file set " + inQuotes(set) + " is not in the FILE group."; });

        checkDictFamilies();

        checkParents();
        if (!defs_.delimiter.empty())
            eachUse(linkUses_, "11c", [&](std::string_view link) { return linkDefined(link); },
                    [](std::string_view link) { return "The record link " + inQuotes(link) + " names no row of the file."; });
    }

    std::string_view text_;
    FileDefinitions defs_;
    StandardAgsDictionary standard_;
    Findings findings_;
    std::vector<GroupRecord> records_;
    std::unordered_map<std::string, std::uint32_t> groupIndex_;
    Block block_;
    bool inBlock_ = false;
    bool unknownHeadings_ = false;
    bool linkDelimiterReported_ = false;
    std::vector<std::string_view> fields_;
    std::deque<std::string> store_;
    std::string scratch_; // a key being made, kept to spare an allocation a row
    std::string rowKey_, parentKey_; // the same for a row's key and its parent's

    Uses unitUses_, typeUses_, abbreviationUses_, fileSetUses_, parentUses_, linkUses_;
    TextSet units_, types_, abbreviations_, fileSets_;
};

} // namespace

Json checkAgsText(std::string_view text)
{
    return Checker(text).run();
}

} // namespace server

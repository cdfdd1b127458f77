#pragma once
// AGS 4 data dictionaries: the standard dictionary of each version (4.0.3, 4.0.4, 4.1,
// 4.1.1, 4.2, shipped in assets/ags and built into the server), read once into a
// compact form, and the DICT group of a file, read the same way to extend it.
//
// Each group has its parent ("-" in a dictionary reads as none) and its headings in the
// dictionary's order with their status (KEY, REQUIRED, both or OTHER), type and unit.
#include "server/ags_text.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

struct AgsHeadingEntry {
    std::string name;
    bool key = false;
    bool required = false;
    std::string type;
    std::string unit;
    bool operator==(const AgsHeadingEntry&) const = default;
};

struct AgsGroupEntry {
    std::string name;
    std::string parent; // empty for a group without one
    bool defined = false; // a GROUP row of the dictionary names it
    AgsLine line = 0;     // of that row in a file's DICT group; 0 otherwise
    std::vector<AgsHeadingEntry> headings;

    // The place of the heading in the dictionary's order; -1 when it is not there.
    int indexOf(std::string_view heading) const;
    // Adds the heading at the end; a heading already there is kept as it was.
    void add(AgsHeadingEntry heading);

private:
    std::unordered_map<std::string, int> places_;
};

class AgsDictionary {
public:
    AgsDictionary() = default;
    AgsDictionary(const AgsDictionary&) = delete;
    AgsDictionary& operator=(const AgsDictionary&) = delete;
    AgsDictionary(AgsDictionary&&) = default;
    AgsDictionary& operator=(AgsDictionary&&) = default;

    // The rows of the DICT group of an AGS text (DICT_TYPE GROUP or HEADING, with
    // DICT_GRP, DICT_HDNG, DICT_STAT, DICT_DTYP, DICT_UNIT and DICT_PGRP), in order.
    // Rows that do not split or name no group are passed over; nothing fails.
    static AgsDictionary fromDictGroup(std::string_view text);

    const AgsGroupEntry* group(std::string_view name) const;
    const std::vector<std::unique_ptr<AgsGroupEntry>>& groups() const { return groups_; }
    bool empty() const { return groups_.empty(); }

private:
    AgsGroupEntry& entry(std::string_view name);

    std::vector<std::unique_ptr<AgsGroupEntry>> groups_;
    std::unordered_map<std::string_view, AgsGroupEntry*> byName_;
};

// The versions of the standard dictionaries, oldest first.
const std::vector<std::string>& standardAgsVersions();
inline constexpr std::string_view fallbackAgsVersion = "4.1.1";

struct StandardAgsDictionary {
    const AgsDictionary& dictionary;
    std::string version; // the one used
    bool known = true;   // false when `version` is the fallback for another or no version
};

// The standard dictionary of a TRAN_AGS version ("4.0" is 4.0.3's); that of
// `fallbackAgsVersion` for one that is missing or not among `standardAgsVersions`. The dictionaries are read on the
// first call (the server makes it when it starts) and kept.
StandardAgsDictionary standardAgsDictionary(std::string_view version);

// The compact DICT text of a version that the server carries (the standard dictionary's
// DICT rows without descriptions, examples and remarks); empty for an unknown version.
std::string_view builtInAgsDictionaryText(std::string_view version);

} // namespace server

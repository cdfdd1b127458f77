/*
 * Turns the DICT group of an AGS text into a lookup of groups and their headings, and keeps one
 * such dictionary for each standard version. The reader walks the text row by row: a GROUP row
 * switches reading on or off, a HEADING row fixes the columns, and DATA rows add entries. Standard
 * dictionaries go through the same reader, once, and are then shared by later lookups.
 */
#include "server/ags_dictionary.h"

#include "server/ags_text.h"

#include <algorithm>
#include <array>

namespace server {

namespace {

// "KEY", "REQUIRED", "KEY+REQUIRED" (or with a space or comma), "OTHER".
bool marks(std::string_view status, std::string_view word)
{
    return status.find(word) != std::string_view::npos;
}

} // namespace

int AgsGroupEntry::indexOf(std::string_view heading) const
{
    const auto found = places_.find(std::string(heading));
    return found == places_.end() ? -1 : found->second;
}

void AgsGroupEntry::add(AgsHeadingEntry heading)
{
    // The size is taken before the push, so it is the index the heading is about to get: the third
    // one is stored as 2. A repeated name fails to emplace and is dropped, so the first definition
    // stands.
    if (places_.emplace(heading.name, int(headings.size())).second)
        headings.push_back(std::move(heading));
}

const AgsGroupEntry* AgsDictionary::group(std::string_view name) const
{
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : found->second;
}

AgsGroupEntry& AgsDictionary::entry(std::string_view name)
{
    const auto found = byName_.find(name);
    if (found != byName_.end())
        return *found->second;
    auto made = std::make_unique<AgsGroupEntry>();
    made->name = std::string(name);
    AgsGroupEntry& added = *made;
    groups_.push_back(std::move(made));
    // The key is a view of the entry's own name, so the name must be set before this and never
    // changed after. The entry lives on the heap, which keeps key and pointer valid when groups_
    // grows or the dictionary is moved.
    byName_.emplace(std::string_view(added.name), &added);
    return added;
}

AgsDictionary AgsDictionary::fromDictGroup(std::string_view text)
{
    AgsDictionary dictionary;
    AgsLines lines(text);
    std::string_view line;
    AgsLine number = 0;
    bool properEnd = true;
    std::vector<std::string_view> fields;
    std::deque<std::string> store;
    bool inDict = false;
    std::vector<std::string> headings;
    std::array<int, 7> at {};
    while (lines.next(line, number, properEnd)) {
        if (line.starts_with("\"GROUP\"")) {
            if (splitAgsFields(line, fields, store) == AgsSplitFault::none)
                inDict = fields.size() > 1 && fields[1] == "DICT";
            headings.clear();
            continue;
        }
        if (!inDict || splitAgsFields(line, fields, store) != AgsSplitFault::none || fields.empty())
            continue;
        if (fields[0] == "HEADING") {
            // Copied as strings because later rows refill the fields; the leading "HEADING" is
            // left out.
            headings.assign(fields.begin() + 1, fields.end());
            at = { columnOf(headings, "DICT_TYPE"), columnOf(headings, "DICT_GRP"),  columnOf(headings, "DICT_HDNG"),
                   columnOf(headings, "DICT_STAT"), columnOf(headings, "DICT_DTYP"), columnOf(headings, "DICT_UNIT"),
                   columnOf(headings, "DICT_PGRP") };
            continue;
        }
        // The extra field is the leading "DATA": under 7 headings a row needs 8 fields, or it is
        // skipped.
        if (fields[0] != "DATA" || fields.size() != headings.size() + 1)
            continue;
        const std::string_view type = fieldAt(fields, at[0]);
        const std::string_view name = fieldAt(fields, at[1]);
        if (name.empty())
            continue;
        if (type == "GROUP") {
            // The entry may already exist, since a heading row can create its group first; only a
            // GROUP row sets defined. A repeated one overwrites line and parent, so the last wins.
            AgsGroupEntry& group = dictionary.entry(name);
            group.defined = true;
            group.line = number;
            const std::string_view parent = fieldAt(fields, at[6]);
            group.parent = parent == "-" ? std::string() : std::string(parent);
        } else if (type == "HEADING") {
            const std::string_view heading = fieldAt(fields, at[2]);
            if (heading.empty())
                continue;
            const std::string_view status = fieldAt(fields, at[3]);
            dictionary.entry(name).add(AgsHeadingEntry { std::string(heading), marks(status, "KEY"), marks(status, "REQUIRED"),
                                                         std::string(fieldAt(fields, at[4])), std::string(fieldAt(fields, at[5])) });
        }
    }
    return dictionary;
}

const std::vector<std::string>& standardAgsVersions()
{
    static const std::vector<std::string> versions { "4.0.3", "4.0.4", "4.1", "4.1.1", "4.2" };
    return versions;
}

StandardAgsDictionary standardAgsDictionary(std::string_view version)
{
    // Built on the first call, in the order of standardAgsVersions(), so one index serves both
    // lists.
    static const std::vector<AgsDictionary> dictionaries = [] {
        std::vector<AgsDictionary> read;
        for (const std::string& v : standardAgsVersions())
            read.push_back(AgsDictionary::fromDictGroup(builtInAgsDictionaryText(v)));
        return read;
    }();
    // TRAN_AGS "4.0" names the first edition of AGS 4, whose dictionary is the 4.0.3 one.
    if (version == "4.0")
        version = "4.0.3";
    const auto& versions = standardAgsVersions();
    auto found = std::find(versions.begin(), versions.end(), version);
    const bool known = found != versions.end();
    // The fallback must itself be in the list, as the result is dereferenced unchecked. "4.1"
    // gives index 2 and known true; an unlisted "4.9" gives the fallback's dictionary and known
    // false.
    if (!known)
        found = std::find(versions.begin(), versions.end(), fallbackAgsVersion);
    return { dictionaries[size_t(found - versions.begin())], *found, known };
}

} // namespace server

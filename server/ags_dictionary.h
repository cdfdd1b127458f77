#pragma once
// The part of the AGS 4 data dictionary that the AGS check knows: the groups the
// program reads and the groups every file carries, each with its parent group and its
// headings in the dictionary's order, marked KEY and REQUIRED as the dictionary marks
// them.
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct AgsHeadingEntry {
    std::string_view name;
    bool key = false;
    bool required = false;
};

struct AgsGroupEntry {
    std::string_view name;
    std::string_view parent; // empty for a group without one
    std::vector<AgsHeadingEntry> headings;

    // The place of the heading in the dictionary's order; -1 when it is not there.
    int indexOf(std::string_view heading) const;
};

// The group of the standard dictionary of that name; null when it holds no such group.
const AgsGroupEntry* standardAgsGroup(std::string_view name);

} // namespace server

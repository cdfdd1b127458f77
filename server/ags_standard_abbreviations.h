#pragma once
// What the AGS 4 standard's ABBR list says a code of a pick-list heading stands for, in
// the list of one version (4.0.4 and 4.1.1, the versions the server writes).
#include <optional>
#include <string_view>

namespace server {

// None when that version's standard list does not hold the code under the heading.
std::optional<std::string_view> standardAbbreviation(std::string_view version, std::string_view heading,
                                                     std::string_view code);

} // namespace server

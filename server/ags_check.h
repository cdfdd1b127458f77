#pragma once
// The server's check of AGS 4 text: every AGS format rule (1 to 20 and their lettered
// parts) over the standard dictionary of the file's version (TRAN_AGS; 4.1.1 when it
// names none that is known, which the label then says), extended by the groups and
// headings the file defines in its own DICT group.
//
// The answer: {"label": what was checked, "count": every breach found, "breaches":
// [{"desc", "group", "line", "rule"}]} with at most `maxListedAgsBreaches` listed, taken
// in turn from each rule broken so that one rule broken on every line leaves room for
// the others, and listed in the order found. "rule" is "AGS Format Rule " and its
// number; "line" counts the lines of the text from 1, "0" for a breach of the whole
// file, "-" for a rule broken alike on every line (line ends), which is then one breach
// that leads the list and names the count of lines. Every text is checked to the end
// without failing.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>

namespace server {

inline constexpr std::size_t maxListedAgsBreaches = 100;

// Reads the text where it stands (a request body, a mapped file): rows and fields are
// views of it, and only keys joined from several fields are copied.
nlohmann::ordered_json checkAgsText(std::string_view text);

} // namespace server

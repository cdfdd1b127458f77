#pragma once
// Reading AGS 4 text: its lines and the quoted fields of a line, shared by the check and
// by the reader of DICT groups (the standard dictionaries and a file's own).
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace server {

using AgsLine = std::uint32_t;

// Walks the text line by line; a line ends at "\r\n", or at a lone "\n" or "\r" (which
// rule 2a does not allow).
class AgsLines {
public:
    explicit AgsLines(std::string_view text)
        : text_(text)
    {
    }
    bool next(std::string_view& line, AgsLine& number, bool& properEnd);

private:
    std::string_view text_;
    size_t pos_ = 0;
    AgsLine number_ = 0;
};

enum class AgsSplitFault { none, quotes, separators };

// Splits a line of fields, each in double quotes ("" inside one stands for a quote),
// separated by single commas. Fields that hold a doubled quote are kept in `store`.
// A space, a tab or another separator between fields is `separators` (rule 6); anything
// else out of quotes is `quotes` (rule 5).
AgsSplitFault splitAgsFields(std::string_view line, std::vector<std::string_view>& fields, std::deque<std::string>& store);

// Whether a tab stands outside the line's double quotes.
bool tabOutsideQuotes(std::string_view line);

// The position of a heading among a group's headings; -1 when it has none.
int columnOf(const std::vector<std::string>& headings, std::string_view name);
// The field under heading `column` of a DATA line's fields (the first field is "DATA");
// empty when the line has none there.
inline std::string_view fieldAt(const std::vector<std::string_view>& fields, int column)
{
    return column >= 0 && size_t(column) + 1 < fields.size() ? fields[size_t(column) + 1] : std::string_view();
}

} // namespace server

#pragma once
// The title block of PDF figures: five texts under "Title", "Drawn", "Checked", "Figure"
// and "Revision", kept by the charts page from one export to the next.

#include <QString>

#include <array>

namespace drelk {

struct TitleBlock {
    static constexpr int title = 0, drawn = 1, checked = 2, figure = 3, revision = 4;
    static const std::array<QString, 5>& labels();

    std::array<QString, 5> texts;

    // The text of an entry trimmed at both ends.
    QString trimmed(int entry) const { return texts[static_cast<std::size_t>(entry)].trimmed(); }
};

} // namespace drelk

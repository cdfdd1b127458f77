#pragma once
// The typed-up field sheet of a DCP test: the blows for each 100 mm read from one text,
// the ordinals that name a 100 mm, the line that sums them up, and the materials.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct DcpBlows {
    // Exactly one is present.
    std::optional<std::vector<int>> blows{};
    std::optional<QString> message{};
};

// Pieces split at runs of white space, commas and semicolons, one per 100 mm; the first
// piece that is not a whole number of at least one blow decides the message.
DcpBlows readDcpBlows(const QString& text);

// 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 101st, 111th.
QString ordinal(long long n);

// "3 × 100 mm, 1.20–1.50 m, 12 blows"; the example line while the blows do not read.
QString dcpSummary(const QString& startText, const QString& blowsText);

// The materials as key and label, in the order offered.
const std::vector<std::pair<QString, QString>>& dcpMaterials();

} // namespace drelk

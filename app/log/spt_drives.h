#pragma once
// Readers of the three drives of SPT result data (seating, test drive 1, test drive 2),
// shared by the derivation and the reported result.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace drelk::spt_drives {

using Blows = std::array<int, 3>;
using Penetrations = std::array<double, 3>;

// A blow count cut toward zero (and bounded) to an integer.
int blowCount(double value);
// "blows" as integers when it is a list of exactly three numbers.
std::optional<Blows> blows(const kit::Json& resultData);
// "penetrations_mm" when it is a list of three entries (0 where one gives no number),
// else three times 150.
Penetrations penetrations(const kit::Json& resultData);
// "observations" as texts when it is a list of three entries, else three times "normal".
QStringList observations(const kit::Json& resultData);
// The first drive whose observation is not "normal".
std::optional<int> stop(const QStringList& observations);
// A whole value as an integer ("150"), any other with one decimal ("92.5").
QString shortDecimal(double value);

} // namespace drelk::spt_drives

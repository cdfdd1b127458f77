#pragma once
// The number format of the quick section sheet and its fields: two decimals, then
// trailing zeros and a bare point dropped (12.5, 100, 0.05, 1234.57); no separators.

#include <QString>

namespace drelk {

QString quickSectionLabel(double value);

} // namespace drelk

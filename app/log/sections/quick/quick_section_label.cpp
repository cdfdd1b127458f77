/*
 * Hands the number as a JSON value to the general formatter.
 */
#include "app/log/sections/quick/quick_section_label.h"

#include "app/log/format_number.h"

#include <nlohmann/json.hpp>

namespace drelk {

QString quickSectionLabel(double value) { return formatNumber(kit::Json(value), 2); }

} // namespace drelk

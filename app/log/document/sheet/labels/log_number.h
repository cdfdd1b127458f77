#pragma once
// The number reader of the log sheets: a JSON number as a real, anything else read from
// its text as a decimal number (white space around it and exponents allowed); nothing
// when absent, unreadable or not finite. And the plain way the sheets print one.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

namespace drelk {

std::optional<double> logNumber(const kit::Json& value);

// A whole number without decimals, another in its shortest form, "" for no number.
QString logNumberText(const kit::Json& value);

// A depth with two decimals, then trailing zeros and a bare point dropped: "10", "1.5".
QString depthText(double depth);

} // namespace drelk

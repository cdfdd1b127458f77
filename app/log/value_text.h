#pragma once
// The text form of a record value: a string as it is, null (absent) the empty text,
// anything else its standard text form (integers as digits, reals with a fraction).

#include "core/src/json_fwd.h"

#include <QString>

namespace drelk {

QString valueText(const kit::Json& value);

} // namespace drelk

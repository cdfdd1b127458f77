#pragma once
// The number text of record summaries and field screens: the value read as a number
// and written with `decimals` decimals, then trailing zeros (and a point left bare by
// them) dropped: 1.50 gives "1.5", 2.00 "2", 100 with 0 decimals "100". Null gives the
// empty text; a value that reads as no number is returned as its text unchanged.

#include "core/src/json_fwd.h"

#include <QString>

namespace drelk {

QString formatNumber(const kit::Json& value, int decimals = 2);

} // namespace drelk

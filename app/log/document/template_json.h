#pragma once
// Small readers shared by the template code.

#include "core/src/json_fwd.h"

#include <QString>

namespace drelk {

// The value under `key` of an object; none when the key is absent or `map` is not an
// object. A null value is returned as it is.
const kit::Json* fieldOf(const kit::Json& map, const char* key);

// A text as it is; any other value in its standard text form (3 gives "3").
QString textOf(const kit::Json& value);

} // namespace drelk

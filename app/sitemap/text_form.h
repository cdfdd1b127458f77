#pragma once
// The text form of a document value as the site views show it: a text as it is, any
// other value printed (12 gives "12"), and a fallback for an absent key or null.

#include "core/src/json_fwd.h"

#include <QString>

namespace drelk {

QString textFormOr(const kit::Json& map, const char* key, const QString& fallback);

} // namespace drelk

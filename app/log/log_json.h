#pragma once
// Strict readers shared by the parsers of the log's documents (schema, reference data,
// log options): they throw kit::JsonFormatError, naming the key, so the whole parse fails.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>

namespace drelk {

// The text under `key`; missing, null or another type throws.
QString requiredText(const kit::Json& map, const char* key);
// The entries of `list` as texts; an entry that is not a text throws, naming `key`.
QStringList textEntries(const kit::Json& list, const char* key);

} // namespace drelk

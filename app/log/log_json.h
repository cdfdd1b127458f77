#pragma once
// Readers shared by the log's code. The strict ones, used by the parsers of the log's
// documents (schema, reference data), throw kit::JsonFormatError naming the key, so the
// whole parse fails.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

namespace drelk {

// The text under `key`; missing, null or another type throws.
QString requiredText(const kit::Json& map, const char* key);
// The entries of `list` as texts; an entry that is not a text throws, naming `key`.
QStringList textEntries(const kit::Json& list, const char* key);

// The value under `key` of a map; null when absent or when `map` is not a map.
const kit::Json& valueAt(const kit::Json& map, std::string_view key);
// The map has the key with a value other than null.
bool hasValue(const kit::Json& map, std::string_view key);
// The text form of the value under `key`; nothing when absent or null.
std::optional<QString> textAt(const kit::Json& map, std::string_view key);
// The text form of the value under `key`, trimmed; empty when absent or null.
QString trimmedTextAt(const kit::Json& map, std::string_view key);

} // namespace drelk

/*
 * Reads JSON in two manners: the strict readers throw on a wrong type, while the lenient ones all
 * go through `valueAt` and treat a missing key, a null and a non-map alike.
 */
#include "app/log/log_json.h"

#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

QString requiredText(const kit::Json& map, const char* key)
{
    auto text = kit::strictString(map, key);
    if (!text)
        throw kit::JsonFormatError(key, "a text");
    return *text;
}

QStringList textEntries(const kit::Json& list, const char* key)
{
    QStringList out;
    for (const auto& item : list) {
        if (!item.is_string())
            throw kit::JsonFormatError(key, "a list of texts");
        out << kit::toQString(item.get_ref<const std::string&>());
    }
    return out;
}

const kit::Json& valueAt(const kit::Json& map, std::string_view key)
{
    // One shared null serves the misses, so a reference can be returned for them too. A hit points
    // into `map`, so it must not be kept after `map` is gone or changed.
    static const kit::Json none;
    if (!map.is_object())
        return none;
    // A plain scan of the entries: no key string is built for the lookup.
    for (const auto& entry : map.get_ref<const kit::Json::object_t&>())
        if (entry.first == key)
            return entry.second;
    return none;
}

bool hasValue(const kit::Json& map, std::string_view key) { return !valueAt(map, key).is_null(); }

std::optional<QString> textAt(const kit::Json& map, std::string_view key)
{
    const kit::Json& value = valueAt(map, key);
    return value.is_null() ? std::nullopt : std::optional<QString>(valueText(value));
}

QString trimmedTextAt(const kit::Json& map, std::string_view key) { return valueText(valueAt(map, key)).trimmed(); }

} // namespace drelk

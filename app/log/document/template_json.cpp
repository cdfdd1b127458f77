/*
 * Readers that test a JSON value's type before using it; the pointer fieldOf returns points into
 * the caller's map and lasts no longer than it does.
 */
#include "app/log/document/template_json.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

const kit::Json* fieldOf(const kit::Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

QString textOf(const kit::Json& value)
{
    return value.is_string() ? kit::toQString(value.get_ref<const std::string&>()) : kit::jsonText(value);
}

} // namespace drelk

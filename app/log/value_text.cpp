/*
 * Gives a string its own characters and null an empty text, leaving every other kind to
 * `kit::jsonText`.
 */
#include "app/log/value_text.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

QString valueText(const kit::Json& value)
{
    if (value.is_null())
        return {};
    if (value.is_string())
        return kit::toQString(value.get_ref<const std::string&>());
    return kit::jsonText(value);
}

} // namespace drelk

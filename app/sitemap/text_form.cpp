/*
 * Gives the fallback for a missing key or null; other values, 0 and false included, go through
 * kit::jsonText.
 */
#include "app/sitemap/text_form.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

QString textFormOr(const kit::Json& map, const char* key, const QString& fallback)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return fallback;
    return kit::jsonText(*it);
}

} // namespace drelk

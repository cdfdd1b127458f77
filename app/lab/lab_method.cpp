/*
 * Builds a catalogue entry from the server's JSON, tolerating absent keys, and tests it against
 * the search box's text.
 */
#include "app/lab/lab_method.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

LabMethod LabMethod::fromJson(const kit::Json& map)
{
    const auto id = map.find("id");
    return LabMethod {
        .id = id == map.end() ? QString() : kit::jsonText(*id),
        .label = map.contains("label") && !map.at("label").is_null() ? kit::jsonText(map.at("label")) : QString(),
        .test = kit::readString(map, "test"),
    };
}

bool LabMethod::matches(const QString& query) const
{
    const QString q = query.trimmed().toLower();
    // A method without a test falls back to an empty text, which no non-empty query can match, so
    // its label alone decides.
    return q.isEmpty() || label.toLower().contains(q) || test.value_or(QString()).toLower().contains(q);
}

} // namespace drelk

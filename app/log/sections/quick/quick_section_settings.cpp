/*
 * Turns a loosely typed JSON map into settings the sheet can use as they come. The getters share
 * one lookup that gives null for a missing key and then test type or range, so absent and mistyped
 * values take the same path to a default. The map is never written after construction.
 */
#include "app/log/sections/quick/quick_section_settings.h"

#include "core/src/json_values.h"

#include <cmath>

namespace drelk {

using kit::Json;

// The lookups need an object, so a list, a text or null is replaced by an empty map.
QuickSectionSettings::QuickSectionSettings(Json map)
    : map_(map.is_object() ? std::move(map) : Json::object())
{
}

const Json& QuickSectionSettings::at(const char* key) const
{
    // Static because it is returned by reference; null equals neither false nor a text.
    static const Json none;
    const auto found = map_.find(key);
    return found == map_.end() ? none : *found;
}

QString QuickSectionSettings::paper() const
{
    return at("paper") == "A4" ? QStringLiteral("A4") : QStringLiteral("A3");
}

QSizeF QuickSectionSettings::page() const
{
    return paper() == QLatin1String("A4") ? QSizeF(841.8897637795277, 595.2755905511812)
                                          : QSizeF(1190.5511811023623, 841.8897637795277);
}

double QuickSectionSettings::horizontal() const { return positive(at("horizontal_scale"), 500); }
double QuickSectionSettings::vertical() const { return positive(at("vertical_scale"), 100); }
std::optional<double> QuickSectionSettings::start() const { return finite(at("start")); }
std::optional<double> QuickSectionSettings::top() const { return finite(at("top")); }
// Only a stored false turns it off; null, 0 or the text "false" leaves it on.
bool QuickSectionSettings::grid() const { return at("grid") != Json(false); }
bool QuickSectionSettings::water() const { return at("water") != Json(false); }
QString QuickSectionSettings::notes() const
{
    const Json& notes = at("notes");
    return notes.is_string() ? kit::toQString(notes.get<std::string>()) : QString();
}
bool QuickSectionSettings::selectedOnly() const { return at("selection") == "selected"; }

std::optional<double> QuickSectionSettings::finite(const Json& value)
{
    if (!value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    return std::isfinite(number) ? std::optional(number) : std::nullopt;
}

double QuickSectionSettings::positive(const Json& value, double fallback)
{
    // 0.5 and 2,000,000 give the fallback, not the nearest limit, so a scale is never zero.
    const std::optional<double> number = finite(value);
    return number && *number >= 1 && *number <= 1'000'000 ? *number : fallback;
}

} // namespace drelk

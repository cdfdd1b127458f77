/*
 * Turns a JSON position into one line by collecting the parts that have values and joining them at
 * the end, so a separator stands only between two parts that are there. A key holding null counts
 * as missing.
 */
#include "app/survey/survey_position.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <QStringList>

namespace drelk {

namespace {

bool present(const kit::Json& map, const char* key) { return map.contains(key) && !map.at(key).is_null(); }

// A number with `decimals`; another value as its text; a missing one as null.
QString valueText(const kit::Json& map, const char* key, int decimals)
{
    if (!present(map, key))
        return QStringLiteral("null");
    const kit::Json& value = map.at(key);
    // Only JSON numbers are rounded: 12.3456 with 3 decimals gives "12.346", while a value sent as
    // a string skips the rounding.
    return value.is_number() ? QString::number(value.get<double>(), 'f', decimals) : kit::jsonText(value);
}

} // namespace

QString surveyPosition(const std::optional<kit::Json>& position)
{
    if (!position || !position->is_object())
        return QStringLiteral("Nothing read.");
    const kit::Json& p = *position;
    QStringList parts;
    // One coordinate is enough to show the pair; the missing one reads "null", as in "E null  N
    // 1234.500". The zone appears only inside this part.
    if (present(p, "easting") || present(p, "northing")) {
        QString grid = QStringLiteral("E ") + valueText(p, "easting", 3) + QStringLiteral("  N ") + valueText(p, "northing", 3);
        if (present(p, "utm_zone"))
            grid += QStringLiteral(" (zone ") + kit::jsonText(p.at("utm_zone")) + QLatin1Char(')');
        parts << grid;
    }
    if (present(p, "latitude") || present(p, "longitude"))
        parts << valueText(p, "latitude", 7) + QStringLiteral(", ") + valueText(p, "longitude", 7);
    if (present(p, "elevation"))
        parts << QStringLiteral("RL ") + valueText(p, "elevation", 3);
    if (present(p, "bearing"))
        parts << QStringLiteral("bearing ") + kit::jsonText(p.at("bearing"));
    return parts.join(QStringLiteral(" · "));
}

} // namespace drelk

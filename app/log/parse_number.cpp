/*
 * Turns text into a number with comma or point as decimal mark: "1,5" reads as "1.5".
 */
#include "app/log/parse_number.h"

#include "core/src/json_values.h"

namespace drelk {

std::optional<double> parseNumber(const QString& text)
{
    QString decimal = text.trimmed();
    decimal.replace(QLatin1Char(','), QLatin1Char('.'));
    return kit::parseDecimal(decimal);
}

} // namespace drelk

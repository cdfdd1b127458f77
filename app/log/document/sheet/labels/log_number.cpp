/*
 * Reads finite numbers from JSON values and formats them for labels without needless decimals.
 */
#include "app/log/document/sheet/labels/log_number.h"

#include "core/src/json_values.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

std::optional<double> logNumber(const kit::Json& value)
{
    const std::optional<double> number = kit::readNumber(value);
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

QString logNumberText(const kit::Json& value)
{
    const std::optional<double> number = logNumber(value);
    if (!number)
        return {};
    // Minus zero also equals 0 here, so it prints without its sign.
    if (*number == std::trunc(*number) && std::abs(*number) < 1e21)
        return *number == 0 ? QStringLiteral("0") : QString::number(*number, 'f', 0);
    return kit::formatDouble(*number);
}

QString depthText(double depth)
{
    QString text = QString::number(depth, 'f', 2);
    // The two decimals guarantee a point, which stops the loop before the whole part: "10.00"
    // becomes "10." and then "10". A depth of -0.001 ends as "-0", which is why the last line
    // tests for it.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace drelk

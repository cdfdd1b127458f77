/*
 * Writes a JSON value as a short number text, settling null first and leaving what is no number to
 * valueText.
 */
#include "app/log/format_number.h"

#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>

#include <algorithm>

namespace drelk {

QString formatNumber(const kit::Json& value, int decimals)
{
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    if (value.is_null())
        return {};
    const std::optional<double> number = kit::readNumber(value);
    if (!number)
        return valueText(value);
    QString text = QString::number(*number, 'f', std::max(decimals, 0));
    // Without a point the zeros belong to the number: trimming would turn "100" into "1".
    if (text.contains(QLatin1Char('.')))
        text.remove(trailingZeros);
    return text;
}

} // namespace drelk

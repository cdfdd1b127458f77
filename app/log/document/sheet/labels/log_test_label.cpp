/*
 * Picks the wording of a test label by the record's type. An SPT with result data tries its
 * reported result and then its field notation, a PP reported as "su" prints half its value, and
 * whatever gives no label there falls through to the type, value and unit.
 */
#include "app/log/document/sheet/labels/log_test_label.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"
#include "app/log/spt_calc.h"
#include "app/log/value_text.h"

#include <QStringList>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

QString logTestLabel(const kit::Json& record, const QString& ppReporting, const QString& refusalStyle)
{
    const QString type = valueText(valueAt(record, "test_type"));
    const kit::Json& data = valueAt(record, "result_data");
    if (type == QLatin1String("SPT") && data.is_object()) {
        const QString result = SptCalc::reportedResult(data, refusalStyle);
        if (!result.isEmpty())
            return QStringLiteral("SPT ") + result;
        const QString notation = valueText(valueAt(data, "field_notation"));
        if (!notation.isEmpty())
            return QStringLiteral("SPT ") + notation;
    }
    const std::optional<double> value = logNumber(valueAt(record, "result_value"));
    const QString unit = valueText(valueAt(record, "result_unit"));
    if (type == QLatin1String("PP") && ppReporting == QLatin1String("su") && value) {
        const double half = *value / 2;
        // Half of 150 prints as "75" and half of 75 as "37.5".
        const QString su = half == std::trunc(half) ? QString::number(half, 'f', 0) : QString::number(half, 'f', 1);
        // The default unit applies only when the record has none.
        return QStringLiteral("PP Su ") + su + QLatin1Char(' ')
               + (hasValue(record, "result_unit") ? unit : QStringLiteral("kPa"));
    }
    QStringList parts;
    // Empty parts are skipped so that the label has no doubled spaces.
    for (const QString& part : {type, value ? logNumberText(kit::Json(*value)) : QString(), unit})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QLatin1Char(' '));
}

} // namespace drelk

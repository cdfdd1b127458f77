/*
 * Turns single JSON records of tests, core runs, defects and progress readings into the short
 * strings written on the strip. Each function works from its arguments alone and draws nothing, so
 * the painter decides on place, size and colour. Optional parts are checked before they are added,
 * so a sparse record gives a shorter label rather than an error.
 */
#include "app/log/strip/strip_labels.h"

#include "app/log/iso_time.h"
#include "app/log/log_json.h"
#include "app/log/reference.h"
#include "app/log/strip/strip_data.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QHash>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Rounds before formatting, so that the formatting to no decimals has no fraction left to round by
// its own rule.
QString rounded(double value)
{
    return QString::number(kit::roundHalfAway(value), 'f', 0);
}

} // namespace

QString StripLabels::test(const kit::Json& test)
{
    const QString type = StripData::text(test, "test_type");
    const kit::Json& result = valueAt(test, "result_data");
    if (type == QStringLiteral("SPT")) {
        // A notation of spaces alone counts as none and falls through to the result value.
        const QString notation = StripData::text(result, "field_notation").trimmed();
        if (!notation.isEmpty())
            return notation;
        if (hasValue(test, "result_value"))
            return QStringLiteral("N=") + StripData::text(test, "result_value");
        return QStringLiteral("SPT");
    }
    if (type == QStringLiteral("VST")) {
        // The peak strength in result_data goes before the plain result value. Trimming leaves a
        // bare "VST" when both are empty.
        const QString peak = hasValue(result, "peak_strength_kpa") ? StripData::text(result, "peak_strength_kpa")
                                                                    : StripData::text(test, "result_value");
        return (QStringLiteral("VST ") + peak).trimmed();
    }
    // Value and unit are joined without a space. Trimming takes off the gap that an empty type or
    // an empty result would leave.
    return (type + QLatin1Char(' ') + StripData::text(test, "result_value") + StripData::text(test, "result_unit")).trimmed();
}

QString StripLabels::coreRun(const kit::Json& run)
{
    // Gathered in a list so that a missing part leaves no blank line: run 3 with a TCR of 95.4 and
    // no RQD gives "3" and "T95".
    QStringList lines;
    if (const QString number = StripData::text(run, "run_number"); !number.isEmpty())
        lines << number;
    if (hasValue(run, "tcr_percent"))
        lines << QStringLiteral("T") + rounded(StripData::number(run, "tcr_percent"));
    if (hasValue(run, "rqd_percent"))
        lines << QStringLiteral("R") + rounded(StripData::number(run, "rqd_percent"));
    return lines.join(QLatin1Char('\n'));
}

QString StripLabels::defect(const kit::Json& discontinuity, const Reference& reference)
{
    static const QHash<QString, QString> codes{
        {"joint", "Jt"},
        {"bedding", "Bd"},
        {"shear", "Sh"},
        {"fault", "Ft"},
        {"seam", "Sm"},
        {"core_loss", "CL"},
        {"fracture_zone", "FZ"},
        {"crushed_zone", "CZ"},
        {"extremely_weathered_zone", "XWZ"},
        {"extremely_weathered_seam", "XWS"},
        {"handling_break", "HB"},
        {"drilling_break", "DB"},
    };
    const QString type = StripData::text(discontinuity, "defect_type");
    QString label = codes.value(type);
    // The fixed codes go first, so a workspace type is only looked up for a key they lack and
    // cannot replace one of them.
    if (label.isEmpty())
        for (const auto& own : reference.workspaceDefectTypes)
            if (own.key == type) {
                label = own.code;
                break;
            }
    // A joint at 29.6 degrees becomes "Jt 30°".
    if (hasValue(discontinuity, "angle_deg"))
        label += QLatin1Char(' ') + rounded(StripData::number(discontinuity, "angle_deg")) + QStringLiteral("\u00B0");
    return label;
}

QString StripLabels::readingDay(const kit::Json& progress)
{
    const auto moment = parseIsoMoment(StripData::text(progress, "observed_at"));
    // The painter draws the water mark before it asks for this text, so a reading without a valid
    // time keeps its mark.
    if (!moment)
        return {};
    const QDate day = moment->date();
    return QStringLiteral("%1/%2").arg(day.day()).arg(day.month());
}

} // namespace drelk

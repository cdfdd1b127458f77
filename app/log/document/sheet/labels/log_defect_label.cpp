/*
 * Composes the text of one defect record in two steps. `DefectLabelStyle::of` turns the column's
 * options into a style, and `logDefectLabel` collects the parts of the record in a fixed order and
 * joins them as that style says. Parts without a value are left out, except the type code, which
 * is added even when empty. The code tables are looked up by name, and a missing table leaves the
 * record's own values in the label.
 */
#include "app/log/document/sheet/labels/log_defect_label.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <QStringList>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The result points into the caller's list and is valid only as long as that list is.
const LogCodeTable* table(const std::vector<LogCodeTable>& codes, const char* name)
{
    for (const LogCodeTable& each : codes)
        if (each.name == QLatin1String(name))
            return &each;
    return nullptr;
}

QString optionText(const kit::Json& options, const char* key, const QString& absent)
{
    return hasValue(options, key) ? valueText(valueAt(options, key)) : absent;
}

} // namespace

DefectLabelStyle DefectLabelStyle::of(const kit::Json& options)
{
    const QString label = valueText(valueAt(options, "label"));
    if (label == QLatin1String("codes"))
        return {.showDepth = false, .unit = {}, .separator = QStringLiteral(": "), .joiner = QStringLiteral(" ")};
    // Only this style reads the other options; the two fixed styles ignore them.
    if (label == QLatin1String("custom"))
        return {.showDepth = true,
                .plainDepth = valueAt(options, "depth") == "plain",
                .joinDip = valueAt(options, "dip") == "joined",
                .unit = optionText(options, "unit", {}),
                .separator = optionText(options, "separator", QStringLiteral(": ")),
                .joiner = optionText(options, "joiner", QStringLiteral(", "))};
    return {.showDepth = true, .unit = {}, .separator = QStringLiteral(": "), .joiner = QStringLiteral(", ")};
}

QString logDefectLabel(const kit::Json& record, const std::vector<LogCodeTable>& codes, const DefectLabelStyle& style)
{
    const auto depthText = [&](const kit::Json& value) {
        // A depth that is not a number is printed as zero, in the format of the style.
        if (style.plainDepth)
            return logNumberText(logNumber(value) ? value : kit::Json(0));
        return QString::number(logNumber(value).value_or(0), 'f', 2);
    };
    const kit::Json& depth = valueAt(record, "depth");
    const std::optional<double> end = logNumber(valueAt(record, "end_depth"));
    QString depths = depthText(depth);
    // An end depth equal to or above the start is ignored, so the label shows a single depth.
    if (end && *end > logNumber(depth).value_or(0))
        depths += QLatin1Char('-') + depthText(valueAt(record, "end_depth"));

    const QString type = valueText(valueAt(record, "defect_type"));
    const LogCodeTable* defects = table(codes, "defect");
    const QString typeCode = defects ? defects->code(type).value_or(type) : type;
    // The test is for a number and not for a value above zero, so a dip of 0 is printed as "0°".
    const QString dip = logNumber(valueAt(record, "angle_deg"))
                            ? logNumberText(valueAt(record, "angle_deg")) + QStringLiteral("°")
                            : QString();

    const LogCodeTable* descriptors = table(codes, "descriptor");
    const auto described = [&](const QString& value) {
        // Lower case is used only for the lookup; a descriptor that is not listed keeps its own
        // spelling.
        return descriptors ? descriptors->code(value.toLower()).value_or(value) : value;
    };
    QStringList parts;
    if (style.joinDip && !dip.isEmpty()) {
        parts << typeCode + dip;
    } else {
        parts << typeCode;
        if (!dip.isEmpty())
            parts << dip;
    }
    for (const char* key : {"infill", "coating", "shape", "roughness"}) {
        const QString value = valueText(valueAt(record, key)).trimmed();
        if (!value.isEmpty())
            parts << described(value);
    }
    if (logNumber(valueAt(record, "thickness_mm")))
        parts << logNumberText(valueAt(record, "thickness_mm")) + QStringLiteral(" mm");
    const QString remarks = valueText(valueAt(record, "remarks")).trimmed();
    if (!remarks.isEmpty())
        parts << described(remarks);

    const QString joined = parts.join(style.joiner);
    // For a type code of JT, depths 3.5 to 3.8 and a dip of 40, the depth style gives "3.50-3.80:
    // JT, 40°" and the codes style "JT 40°".
    return style.showDepth ? depths + style.unit + style.separator + joined : joined;
}

} // namespace drelk

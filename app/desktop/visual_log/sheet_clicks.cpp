/*
 * Decides what a click on a sheet means. regionAt finds an existing record under the point; for
 * blank space, blankClick turns the height into a depth and the column into a record type by way
 * of blankRecordType. draftValues then gives the values that a new record of that type starts
 * with. The functions keep no state and create no record themselves.
 */
#include "app/desktop/visual_log/sheet_clicks.h"

#include "app/log/record_schema.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

const LogHitRegion* regionAt(const std::vector<LogHitRegion>& regions, QPointF point)
{
    // Walked from the back, since a mark drawn later lies on top of the earlier ones.
    for (auto region = regions.rbegin(); region != regions.rend(); ++region)
        if (region->rect.adjusted(-1, -1, 1, 1).contains(point))
            return &*region;
    return nullptr;
}

std::optional<QString> blankRecordType(const std::optional<QString>& column)
{
    static const std::pair<const char*, const char*> types[] = {
        {"method", "boring_methods"},       {"water", "groundwater"},          {"samples", "samples"},
        {"recovered", "samples"},           {"tcr", "core_runs"},              {"rqd", "core_runs"},
        {"weathering", "weathering_bands"}, {"moisture", "moisture_bands"},    {"consistency", "consistency_bands"},
        {"strength", "strength_bands"},     {"spacing", "defect_spacings"},    {"defects", "discontinuities"},
        {"observations", "comments"},       {"resistance", "resistance_bands"},
    };
    // An absent column equals no text, so it passes this test and the table and ends up as
    // "strata".
    if (column == QLatin1String("ticks"))
        return std::nullopt;
    for (const auto& [key, type] : types)
        if (column == QLatin1String(key))
            return QString::fromLatin1(type);
    return QStringLiteral("strata");
}

std::optional<BlankClick> blankClick(const LogPageGeometry& geometry, QPointF point)
{
    const double depth = geometry.depthAt(point.y());
    if (depth < geometry.sheet().start || depth >= geometry.sheet().end)
        return std::nullopt;
    std::optional<QString> column;
    for (const auto& [key, x] : geometry.columns()) {
        // A point that no column contains leaves the column unset, which still gives a record
        // type.
        if (key != QLatin1String("end") && geometry.column(key).contains(point)) {
            column = key;
            break;
        }
    }
    const std::optional<QString> type = blankRecordType(column);
    if (!type)
        return std::nullopt;
    return BlankClick{*type, depth};
}

Json draftValues(const RecordSchema& schema, const QString& type, std::optional<double> depth)
{
    Json values = Json::object();
    if (!depth)
        return values;
    const RecordTypePtr layout = schema.type(type);
    // A type that the schema does not know also falls back on "depth".
    const char* key = layout && layout->field(QStringLiteral("top_depth")) ? "top_depth" : "depth";
    // Rounded by way of text, so 12.3456 becomes "12.35" and is stored as the number 12.35.
    values[key] = QString::number(*depth, 'f', 2).toDouble();
    return values;
}

} // namespace drelk

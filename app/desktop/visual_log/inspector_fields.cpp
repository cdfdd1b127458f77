#include "app/desktop/visual_log/inspector_fields.h"

#include <QStringList>
#include <algorithm>

namespace drelk {

std::vector<FieldSpec> orderedFields(const std::vector<FieldSpec>& fields)
{
    static const QStringList ranked{"top_depth",     "depth",           "bottom_depth", "end_depth", "ground_material_type_id",
                                    "graphic_pattern", "description", "defect_type",  "angle_deg", "run_number"};
    std::vector<std::pair<qsizetype, const FieldSpec*>> order;
    for (size_t i = 0; i < fields.size(); ++i) {
        const qsizetype rank = ranked.indexOf(fields[i].key);
        order.emplace_back(rank >= 0 ? rank : 10 + qsizetype(i), &fields[i]);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FieldSpec> sorted;
    sorted.reserve(order.size());
    for (const auto& [rank, field] : order)
        sorted.push_back(*field);
    return sorted;
}

QString inspectorTitle(const RecordTypeSchema* layout, bool dirty)
{
    return (layout ? layout->singular : QStringLiteral("Record")) + QStringLiteral(" · ")
           + (dirty ? QStringLiteral("Draft") : QStringLiteral("Saved"));
}

QString rowMessages(const GridRow& row)
{
    QStringList lines;
    for (const auto& [key, message] : row.validationErrors)
        lines << row.textErrors.value(key).value_or(message);
    for (const auto& [key, message] : row.textErrors)
        if (!row.validationErrors.value(key))
            lines << message;
    return lines.join(QLatin1Char('\n'));
}

int rowIndex(const GridRows& rows, const QString& key, const std::optional<QString>& uuid)
{
    if (const int found = rows.indexOf(key); found >= 0)
        return found;
    for (int i = 0; uuid && i < rows.size(); ++i)
        if (rows[i].uuid == uuid)
            return i;
    return -1;
}

} // namespace drelk

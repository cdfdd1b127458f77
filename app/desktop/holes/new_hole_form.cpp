#include "app/desktop/holes/new_hole_form.h"

#include "app/log/log_rules.h"
#include "core/src/json_values.h"

namespace drelk {

QString holeNoun(const QString& locationType)
{
    return locationType == QLatin1String("trial_pit") ? QStringLiteral("test pit") : QStringLiteral("borehole");
}

NewHoleCheck checkNewHole(const NewHoleEntry& entry, const QString& locationType, const QStringList& existing)
{
    const QString identifier = entry.identifier.trimmed();
    if (identifier.isEmpty()) {
        const QString example = locationType == QLatin1String("trial_pit") ? QStringLiteral("TP01") : QStringLiteral("BH01");
        return {.refusal = QStringLiteral("Give the ") + holeNoun(locationType) + QStringLiteral(" an identifier, such as ")
                           + example + QStringLiteral(".")};
    }
    double depth = 0;
    if (!entry.depth.trimmed().isEmpty()) {
        const std::optional<double> typed = kit::parseDecimal(entry.depth.trimmed());
        if (!typed || *typed < 0)
            return {.refusal = QStringLiteral("The final depth is in metres: a number, or blank if not yet drilled.")};
        depth = *typed;
    }
    for (const QString& other : existing)
        if (other.trimmed().toLower() == identifier.toLower())
            return {.refusal = identifier + QStringLiteral(" is already in this log.")};

    kit::Json hole = {{"identifier", kit::toStdString(identifier)},
                      {"location_type", kit::toStdString(locationType)},
                      {"status", "in_progress"},
                      {"final_depth", depth}};
    if (entry.started)
        hole["started_at"] = kit::toStdString(entry.started->toString(Qt::ISODate));
    const Problems problems = LogRules::location(hole, true);
    if (!problems.empty())
        return {.refusal = problems.entries().front().second};
    return {.hole = std::move(hole)};
}

} // namespace drelk

/*
 * Turns what was typed for a new hole into either one refusal sentence or the JSON row to write.
 * The typed values are checked first, then the finished row goes through the general hole rules,
 * and the first failure returns at once, so a result never carries both a refusal and a hole.
 */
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
    // A blank depth is a hole not yet drilled: it has no final depth until one is given.
    std::optional<double> depth;
    if (!entry.depth.trimmed().isEmpty()) {
        depth = kit::parseDecimal(entry.depth.trimmed());
        // Text that does not parse and a negative number get the same refusal; 0 passes.
        if (!depth || *depth < 0)
            return {.refusal = QStringLiteral("The final depth is in metres: a number, or blank if not yet drilled.")};
    }
    // Both sides are trimmed and lower-cased, so " bh01" in the log refuses a typed "BH01".
    for (const QString& other : existing)
        if (other.trimmed().toLower() == identifier.toLower())
            return {.refusal = identifier + QStringLiteral(" is already in this log.")};

    kit::Json hole = {{"identifier", kit::toStdString(identifier)},
                      {"location_type", kit::toStdString(locationType)},
                      {"status", "in_progress"}};
    if (depth)
        hole["final_depth"] = *depth;
    if (entry.started)
        hole["started_at"] = kit::toStdString(entry.started->toString(Qt::ISODate));
    // The rules ask a new hole for its depth; one not yet drilled has none to give.
    const Problems problems = LogRules::location(hole, true);
    // Without a typed depth only the "final_depth" problem is passed over and the loop goes on, so
    // a later problem still refuses; with one, the first entry refuses.
    for (const auto& [key, message] : problems.entries())
        if (depth || key != QLatin1String("final_depth"))
            return {.refusal = message};
    return {.hole = std::move(hole)};
}

} // namespace drelk

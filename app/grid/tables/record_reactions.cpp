// What else changes in a record row when one of its cells is set: a boring method's
// name follows its code, a stratum's description follows its parts, and a stratum's
// material follows its pattern.
#include "app/grid/boring_methods.h"
#include "app/grid/grid_row.h"
#include "app/grid/tables/record_table.h"
#include "app/log/reference.h"
#include "app/log/soil_description.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// A known code always sets its name, even over one the user typed. An unknown code clears the name
// only if it came from the previous code or is "Auger drilling"; without an earlier row, only the
// latter is cleared.
QStringList followCode(Json& working, const Json* before)
{
    const std::optional<QString> name = boringMethodName(textOfValue(valueAtPath(working, QStringLiteral("method_code"))));
    const QString current = textOfValue(valueAtPath(working, QStringLiteral("method_name")));
    if (!name && !current.isEmpty()) {
        const std::optional<QString> previous =
            before ? boringMethodName(textOfValue(valueAtPath(*before, QStringLiteral("method_code")))) : std::nullopt;
        // A name of the user's own stays.
        if (current != previous && current != QLatin1String("Auger drilling"))
            return {};
    }
    working["method_name"] = name ? Json(kit::toStdString(*name)) : Json();
    return {QStringLiteral("method_name")};
}

// Gives an empty text when the row has no parts.
QString composed(const Json& row)
{
    const Json& parts = kit::mapAt(row, "description_parts");
    if (!SoilDescription::hasParts(parts))
        return {};
    return SoilDescription::compose(parts, row.value("classification_code", Json()));
}

// Keeps the description, its override flag and the fields derived from the parts in step, and
// returns the keys it wrote. Other keys of a stratum change nothing here.
QStringList followParts(Json& working, const QString& key, const Json* before)
{
    QStringList changed;
    const bool hasParts = SoilDescription::hasParts(kit::mapAt(working, "description_parts"));
    const QString text = textOfValue(valueAtPath(working, QStringLiteral("description"))).trimmed();
    const bool fromParts = key.startsWith(QLatin1String("description_parts."));
    if (key == QLatin1String("description")) {
        // Clearing the text lifts the override. Over parts, text counts as the user's own only if
        // it differs from the composition, so typing the composed text exactly leaves the flag
        // false; without parts, any text sets it.
        working["description_overridden"] = text.isEmpty() ? false : hasParts ? text != composed(working) : true;
        changed << QStringLiteral("description_overridden");
        // A cleared description over parts takes the composed text again.
        if (!(text.isEmpty() && hasParts))
            return changed;
    } else if (key != QLatin1String("classification_code") && !fromParts) {
        return {};
    }
    if (!hasParts || working.value("description_overridden", Json()) == true)
        return changed;
    // The working row already holds the new part while its description is still the old text, so
    // the comparison must use the composition of the row before the change.
    if (before && fromParts && !text.isEmpty() && text != composed(*before)) {
        // The description was the user's own, not the parts' composition: it stays.
        working["description_overridden"] = true;
        changed << QStringLiteral("description_overridden");
        return changed;
    }
    working["description"] = kit::toStdString(composed(working));
    changed << QStringLiteral("description");
    // Reached only when the description follows the parts; the derived fields are then rewritten
    // too, and their keys reported as changed.
    const Json legacy = SoilDescription::legacyFields(working["description_parts"]);
    for (const auto& [legacyKey, value] : legacy.items()) {
        working[legacyKey] = value;
        changed << kit::toQString(legacyKey);
    }
    return changed;
}

QStringList followPattern(Json& working, const Reference& reference)
{
    const Json* code = valueAtPath(working, QStringLiteral("graphic_pattern"));
    const GroundPattern* pattern = reference.pattern(textOfValue(code));
    if (!pattern)
        return {};
    const QString category = pattern->category.value_or(QString()).toLower();
    // The order decides: the filling pattern is fill whatever its category, and a category naming
    // both rock and soil gives rock. The category was lowercased above, so case does not matter.
    const char* material = pattern->code == QLatin1String("filling") ? "fill"
                           : category.contains(QLatin1String("rock")) ? "rock"
                           : category.contains(QLatin1String("soil")) ? "soil"
                                                                      : nullptr;
    // A pattern that suggests no material leaves the present one, and an equal material is not
    // reported as a change.
    if (!material || working.value("material_type", Json()) == material)
        return {};
    working["material_type"] = material;
    return {QStringLiteral("material_type")};
}

} // namespace

QStringList RecordTable::afterSet(Json& working, const QString& key, bool, const Json* before,
                                  const Reference* reference) const
{
    if (type() == QLatin1String("boring_methods") && key == QLatin1String("method_code"))
        return followCode(working, before);
    if (type() != QLatin1String("strata"))
        return {};
    // Without a reference the pattern cannot be looked up; the key then falls through to
    // followParts, which ignores it.
    if (key == QLatin1String("graphic_pattern") && reference)
        return followPattern(working, *reference);
    return followParts(working, key, before);
}

} // namespace drelk

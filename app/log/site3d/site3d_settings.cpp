/*
 * Copies the settings of the 3D site view with changes, and turns them into JSON and back. Writing
 * and reading share the same keys and the same enum names, so a renamed key or name must change on
 * both sides or stored settings no longer load. Reading starts from the defaults and mostly passes
 * over missing or mistyped values, but a slice of the wrong type throws.
 */
#include "app/log/site3d/site3d_settings.h"

#include "core/src/json_values.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// A missing key, a null and a number held as text all give none, so callers can fall back with
// value_or.
std::optional<double> numberAt(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// Each element of a list in order, non-texts in their text form, each once; anything
// but a list gives none.
QStringList textSet(const Json& map, const char* key)
{
    QStringList texts;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_array())
        return texts;
    for (const Json& element : *it) {
        const QString text = kit::jsonText(element);
        if (!texts.contains(text))
            texts.append(text);
    }
    return texts;
}

Json textList(const QStringList& texts)
{
    // Starts as an array because a default Json is null, and an empty list would then be written
    // as null instead of [].
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(kit::toStdString(text));
    return list;
}

// Only a literal false hides; a missing key, null, 0 or the text "false" all count as shown.
bool shownUnlessFalse(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() || !(it->is_boolean() && !it->get<bool>());
}

} // namespace

QString colourByName(ColourBy value)
{
    switch (value) {
    case ColourBy::legend:
        return QStringLiteral("legend");
    case ColourBy::symbol:
        return QStringLiteral("symbol");
    // Leaves the switch for the return below, which also serves a value outside the enumerators.
    case ColourBy::unit:
        break;
    }
    return QStringLiteral("unit");
}

QString interpolationName(Interpolation value)
{
    return value == Interpolation::smooth ? QStringLiteral("smooth") : QStringLiteral("linear");
}

// Each field takes the change if there is one and otherwise keeps its present value. For cutAbove
// and slice the change is itself an optional inside an optional: an empty outer one keeps the
// present value, while a set outer one holding nothing clears it.
Site3dSettings Site3dSettings::copyWith(const Site3dSettingsChanges& changes) const
{
    return {.exaggeration = changes.exaggeration.value_or(exaggeration),
            .colourBy = changes.colourBy.value_or(colourBy),
            .interpolation = changes.interpolation.value_or(interpolation),
            .detail = changes.detail.value_or(detail),
            .hidden = changes.hidden.value_or(hidden),
            .faded = changes.faded.value_or(faded),
            .explode = changes.explode.value_or(explode),
            .cutAbove = changes.cutAbove.value_or(cutAbove),
            .slice = changes.slice.value_or(slice),
            .corridor = changes.corridor.value_or(corridor),
            .ground = changes.ground.value_or(ground),
            .water = changes.water.value_or(water),
            .holes = changes.holes.value_or(holes)};
}

int Site3dSettings::budget() const
{
    static constexpr int budgets[] = {10000, 30000, 80000};
    // The clamp keeps the index inside the table, since fromJson accepts a detail outside 0 to 2:
    // -1 gives 10000 and 7 gives 80000.
    return budgets[std::clamp(detail, 0, 2)];
}

Json Site3dSettings::toJson() const
{
    // Each entry is a pair starting with a text, so nlohmann builds an object from the braces and
    // not an array.
    return {{"exaggeration", exaggeration},
            {"colour_by", kit::toStdString(colourByName(colourBy))},
            {"interpolation", kit::toStdString(interpolationName(interpolation))},
            {"detail", detail},
            {"hidden", textList(hidden)},
            {"faded", textList(faded)},
            {"explode", explode},
            {"cut_above", cutAbove ? Json(*cutAbove) : Json(nullptr)},
            {"slice", slice ? Json(kit::toStdString(*slice)) : Json(nullptr)},
            {"corridor", corridor},
            {"ground", ground},
            {"water", water},
            {"holes", holes}};
}

Site3dSettings Site3dSettings::fromJson(const Json& value)
{
    Site3dSettings settings;
    if (!value.is_object())
        return settings;
    settings.exaggeration = numberAt(value, "exaggeration").value_or(settings.exaggeration);
    settings.explode = numberAt(value, "explode").value_or(settings.explode);
    settings.corridor = numberAt(value, "corridor").value_or(settings.corridor);
    // Takes no default: a missing key or the null that toJson writes both mean no cut.
    settings.cutAbove = numberAt(value, "cut_above");
    const auto named = [&](const char* key) {
        const auto it = value.find(key);
        return it != value.end() && it->is_string() ? kit::toQString(it->get<std::string>()) : QString();
    };
    // Compares with the names toJson writes; an unknown or missing name matches none and leaves
    // the default.
    for (ColourBy by : {ColourBy::unit, ColourBy::legend, ColourBy::symbol})
        if (named("colour_by") == colourByName(by)) {
            settings.colourBy = by;
            break;
        }
    if (named("interpolation") == interpolationName(Interpolation::smooth))
        settings.interpolation = Interpolation::smooth;
    // The range is tested before the cast because converting a double that does not fit an int is
    // undefined. 2.9 becomes 2, and 1e12 becomes 1.
    if (const auto detail = numberAt(value, "detail"))
        settings.detail = std::isfinite(*detail) && std::abs(*detail) < 1e9 ? static_cast<int>(std::trunc(*detail)) : 1;
    // Both lists are replaced even when their key is missing, which leaves them empty.
    settings.hidden = textSet(value, "hidden");
    settings.faded = textSet(value, "faded");
    // A missing or null slice keeps the default, but any other value that is not a text fails the
    // whole read.
    if (const auto slice = value.find("slice"); slice != value.end() && !slice->is_null()) {
        if (!slice->is_string())
            throw kit::JsonFormatError("slice", "a text");
        settings.slice = kit::toQString(slice->get<std::string>());
    }
    settings.ground = shownUnlessFalse(value, "ground");
    settings.water = shownUnlessFalse(value, "water");
    settings.holes = shownUnlessFalse(value, "holes");
    return settings;
}

} // namespace drelk

/*
 * Converts the view settings of a fence diagram to JSON and back and makes changed copies of them.
 * toJson and fromJson must use the same key names, or a stored setting would come back as its
 * default.
 */
#include "app/log/scene3d/fence_settings.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The texts of a list, non-texts in their text form, each once in first-seen order.
QStringList keySet(const kit::Json& map, const char* key)
{
    // Missing and null both give an empty list; another value that is not a list throws.
    QStringList keys;
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return keys;
    if (!it->is_array())
        throw kit::JsonFormatError(key, "a list");
    for (const auto& element : *it) {
        const QString text = kit::jsonText(element);
        if (!keys.contains(text))
            keys.append(text);
    }
    return keys;
}

kit::Json textList(const QStringList& texts)
{
    kit::Json list = kit::Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

} // namespace

// An empty change keeps the present value, so an empty cutAbove cannot remove a cut; clearCut does
// that. With a cut at 95, a change to 90 gives 90, and clearCut gives none. The lists are replaced
// as a whole, not merged.
FenceSettings FenceSettings::copyWith(const FenceSettingsChanges& changes) const
{
    return {.exaggeration = changes.exaggeration.value_or(exaggeration),
            .hidden = changes.hidden.value_or(hidden),
            .faded = changes.faded.value_or(faded),
            .explode = changes.explode.value_or(explode),
            .cutAbove = changes.clearCut ? std::nullopt : changes.cutAbove ? changes.cutAbove : cutAbove,
            .ground = changes.ground.value_or(ground),
            .water = changes.water.value_or(water),
            .allHoles = changes.allHoles.value_or(allHoles)};
}

kit::Json FenceSettings::toJson() const
{
    return {{"exaggeration", exaggeration},
            {"hidden", textList(hidden)},
            {"faded", textList(faded)},
            {"explode", explode},
            {"cut_above", cutAbove ? kit::Json(*cutAbove) : kit::Json(nullptr)},
            {"ground", ground},
            {"water", water},
            {"all_holes", allHoles}};
}

FenceSettings FenceSettings::fromJson(const kit::Json& value)
{
    FenceSettings settings;
    if (!value.is_object())
        return settings;
    settings.exaggeration = kit::strictNumber(value, "exaggeration").value_or(settings.exaggeration);
    settings.hidden = keySet(value, "hidden");
    settings.faded = keySet(value, "faded");
    settings.explode = kit::strictNumber(value, "explode").value_or(settings.explode);
    // Needs no value_or, unlike the numbers above: having no cut is itself the default.
    settings.cutAbove = kit::strictNumber(value, "cut_above");
    settings.ground = kit::strictBool(value, "ground").value_or(settings.ground);
    settings.water = kit::strictBool(value, "water").value_or(settings.water);
    settings.allHoles = kit::strictBool(value, "all_holes").value_or(settings.allHoles);
    return settings;
}

} // namespace drelk

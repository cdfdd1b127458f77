/*
 * Turns the "geology_units" list of a project document into GeologyUnit values, and a unit back
 * into a JSON object. The list reader filters the entries and hands each one that is left to the
 * single-unit reader. Blank optional texts become absent there, so writing the unit again leaves
 * their keys out.
 */
#include "app/log/geology_unit.h"

#include "app/log/log_json.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

std::optional<QString> optionalText(const Json& map, const char* key)
{
    QString text = trimmedTextAt(map, key);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

std::vector<GeologyUnit> GeologyUnit::of(const Json& projectDocument)
{
    std::vector<GeologyUnit> out;
    if (!projectDocument.is_object())
        return out;
    auto it = projectDocument.find("geology_units");
    // A missing or null list is a project without units; another type that is no list is an error.
    if (it == projectDocument.end() || it->is_null())
        return out;
    if (!it->is_array())
        throw kit::JsonFormatError("geology_units", "a list");
    // The code is checked here because fromJson accepts a blank one.
    for (const Json* entry : kit::objectsIn(*it))
        if (!trimmedTextAt(*entry, "code").isEmpty())
            out.push_back(fromJson(*entry));
    return out;
}

GeologyUnit GeologyUnit::fromJson(const Json& map)
{
    return {.code = trimmedTextAt(map, "code"),
            .name = optionalText(map, "name"),
            .colour = optionalText(map, "colour"),
            .notes = optionalText(map, "notes")};
}

Json GeologyUnit::toJson() const
{
    Json out{{"code", code.toStdString()}};
    if (name)
        out["name"] = name->toStdString();
    if (colour)
        out["colour"] = colour->toStdString();
    if (notes)
        out["notes"] = notes->toStdString();
    return out;
}

} // namespace drelk

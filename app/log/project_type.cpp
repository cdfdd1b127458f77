/*
 * Supplies the project types and applies the workspace's overrides to their hidden sets. A fixed
 * list is copied by all(), which overwrites the sets of each type found in the override object;
 * of() then picks from that result by the key in the log options. toJson writes the same three
 * keys that all() reads, so its output can be stored as an override under the type's key.
 */
#include "app/log/project_type.h"

#include "app/log/log_options.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// Built on first use and shared afterwards, so callers must copy it before changing a type, as
// all() does.
const std::vector<ProjectType>& builtIns()
{
    static const QStringList inclined = {"hole.fracture_spacing", "hole.survey", "holes.columns.inclined"};
    // Geotechnical must stay first: ProjectType::of falls back to the front of this list.
    static const std::vector<ProjectType> types = {
        {"geotechnical", "Geotechnical", "Everything shown.", {}, {}, {}},
        {"contamination", "Contamination",
         "Soil and water sampling: rock tables, rock tests and inclined-hole tools hidden.",
         {"discontinuities", "core_runs", "strength_bands", "weathering_bands", "defect_spacings", "return_bands"},
         {"IS50", "PACKER", "PMT"}, inclined},
        {"pavement", "Pavement",
         "Pavement and subgrade: rock tables, installations, progress and deep-hole tests hidden.",
         {"discontinuities", "strength_bands", "weathering_bands", "defect_spacings", "installations", "progress"},
         {"IS50", "PACKER", "PERM", "PMT"}, inclined},
        {"rock", "Rock", "Rock coring: the shear vane hidden.", {}, {"VST"}, {}},
        {"monitoring", "Monitoring", "Wells and piezometers: rock and soil condition tables and most tests hidden.",
         {"discontinuities", "core_runs", "strength_bands", "weathering_bands", "defect_spacings", "return_bands",
          "moisture_bands", "consistency_bands"},
         {"PP", "VST", "IS50", "PMT"}, inclined},
    };
    return types;
}

QStringList textSet(const Json& map, const char* key)
{
    QStringList out;
    for (const auto& item : kit::listAt(map, key))
        out << valueText(item);
    // Drops repeats but keeps the order of first appearance.
    out.removeDuplicates();
    return out;
}

Json textList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

} // namespace

std::vector<ProjectType> ProjectType::all(const Json& overrides)
{
    std::vector<ProjectType> out = builtIns();
    if (!overrides.is_object())
        return out;
    for (ProjectType& type : out) {
        auto it = overrides.find(type.key.toStdString());
        if (it == overrides.end() || !it->is_object())
            continue;
        // An override replaces all three hidden sets rather than adding to the built-in ones: a
        // pavement override that lists just "PMT" under "hidden_tests" shows IS50, PACKER and PERM
        // again. The key and label stay as built in.
        type.description = QStringLiteral("Set by your workspace.");
        type.hiddenTables = textSet(*it, "hidden_tables");
        type.hiddenTests = textSet(*it, "hidden_tests");
        type.hiddenTools = textSet(*it, "hidden_tools");
    }
    return out;
}

ProjectType ProjectType::of(const LogOptions& options, const Json& overrides)
{
    const auto types = all(overrides);
    const auto key = options.projectType();
    for (const auto& type : types)
        if (key == type.key)
            return type;
    // An override of the geotechnical type applies to this fallback as well, because the list
    // already holds the overrides.
    return types.front();
}

Json ProjectType::toJson() const
{
    return Json{{"hidden_tables", textList(hiddenTables)},
                {"hidden_tests", textList(hiddenTests)},
                {"hidden_tools", textList(hiddenTools)}};
}

} // namespace drelk

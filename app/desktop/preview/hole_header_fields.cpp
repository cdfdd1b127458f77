/*
 * Builds the editable header fields of a hole as named groups, from short table rows that are
 * turned into JSON maps and read by FieldSpec::fromJson. The hole type picks the rows and the
 * prefix of the keys kept in the nested sheet map, so a pit and a borehole share most groups but
 * store those values under different dotted keys. Workspace fields are read from the reference
 * separately and passed in by the caller, and they form a last group of their own. Nothing is kept
 * between calls.
 */
#include "app/desktop/preview/hole_header_fields.h"

#include "app/log/reference.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// One row of the tables below. The defaults mean "not given": a maxLength of 0 sets no limit, and
// a null unit or negative decimals let make() choose for numbers. The rows name the members they
// set, so the members must stay in this order for them to compile.
struct Def {
    QString key;
    const char* label;
    const char* kind = "text";
    int maxLength = 0;
    const char* unit = nullptr;
    int decimals = -1;
    bool required = false;
    std::vector<std::pair<const char*, const char*>> options = {};
};

// Unit and decimals are written just for numbers, falling back to "m" and three places. The
// "ground_level" row gives neither and gets both defaults, "final_depth" sets the places to 2, and
// "latitude" replaces both with the degree sign and 7.
FieldSpec make(const Def& def)
{
    Json map = {{"key", kit::toStdString(def.key)}, {"label", def.label}, {"kind", def.kind}};
    if (def.required)
        map["required"] = true;
    // Left out at 0, so that a row without a limit doesn't carry a limit of zero characters.
    if (def.maxLength > 0)
        map["max_length"] = def.maxLength;
    if (QLatin1String(def.kind) == QLatin1String("number")) {
        map["unit"] = def.unit ? def.unit : "m";
        map["decimals"] = def.decimals >= 0 ? def.decimals : 3;
    }
    if (!def.options.empty()) {
        // An array keeps the choices in the order of the row, each with its stored value and the
        // text shown for it.
        Json options = Json::array();
        for (const auto& [value, label] : def.options)
            options.push_back({{"value", value}, {"label", label}});
        map["options"] = std::move(options);
    }
    return FieldSpec::fromJson(map);
}

std::vector<FieldSpec> made(const std::vector<Def>& defs)
{
    std::vector<FieldSpec> fields;
    for (const Def& def : defs)
        fields.push_back(make(def));
    return fields;
}

} // namespace

QString sheetDataKey(const QString& holeType)
{
    return holeType == QLatin1String("trial_pit") ? QStringLiteral("test_pit_data") : QStringLiteral("borehole_data");
}

std::vector<HeaderGroup> holeHeaderGroups(const QString& holeType, const CustomHeaderFields& custom)
{
    const bool pit = holeType == QLatin1String("trial_pit");
    // The dotted prefix puts a value inside the type's sheet map: "logged_by" becomes
    // "test_pit_data.logged_by" for a trial pit and "borehole_data.logged_by" otherwise. Keys
    // without a prefix, such as "contractor", name top-level values. Values already stored under a
    // key are no longer found if the key changes here.
    const QString s = sheetDataKey(holeType) + QLatin1Char('.');
    // Used just for rows a pit doesn't have, where it equals s.
    const QString b = QStringLiteral("borehole_data.");
    std::vector<HeaderGroup> groups;
    groups.push_back({QStringLiteral("Hole"),
                      made({{.key = "identifier", .label = "Hole ID", .maxLength = 80, .required = true},
                            {.key = "status",
                             .label = "Status",
                             .kind = "choice",
                             .options = {{"planned", "Planned"}, {"in_progress", "In progress"}, {"complete", "Complete"}}},
                            {.key = "final_depth", .label = "Final depth", .kind = "number", .decimals = 2, .required = true},
                            {.key = "ground_level", .label = "RL", .kind = "number"},
                            {.key = s + "rl_approximate", .label = "RL approximate (prints \u2248)", .kind = "boolean"},
                            {.key = "easting", .label = "Easting", .kind = "number"},
                            {.key = "northing", .label = "Northing", .kind = "number"},
                            {.key = "latitude", .label = "Latitude", .kind = "number", .unit = "\u00B0", .decimals = 7},
                            {.key = "longitude", .label = "Longitude", .kind = "number", .unit = "\u00B0", .decimals = 7},
                            {.key = s + (pit ? "site_location" : "hole_location"), .label = "Location", .maxLength = 255}})});
    std::vector<Def> drilling{{.key = "started_at", .label = "Started", .kind = "date"},
                              {.key = "completed_at", .label = "Completed", .kind = "date"},
                              {.key = "contractor", .label = "Contractor", .maxLength = 180},
                              {.key = s + "rig", .label = pit ? "Plant" : "Rig", .maxLength = 255},
                              {.key = "drilling_method", .label = "Method", .maxLength = 180}};
    // The shared rows come first because the order here is the order of the fields in the group.
    if (pit) {
        drilling.push_back({.key = "test_pit_data.pit_size", .label = "Pit size", .maxLength = 100});
    } else {
        const std::vector<Def> rows{
            {.key = b + "borehole_size", .label = "Hole size", .maxLength = 100},
            {.key = b + "driller", .label = "Driller", .maxLength = 180},
            {.key = b + "mounting", .label = "Mounting", .maxLength = 100},
            {.key = b + "drill_bit", .label = "Bit", .maxLength = 100},
            {.key = b + "bit_condition", .label = "Bit condition", .maxLength = 100},
            {.key = b + "barrel_length_m", .label = "Barrel length", .kind = "number", .decimals = 2},
            {.key = b + "plunge_deg", .label = "Plunge", .kind = "number", .unit = "\u00B0", .decimals = 1},
            {.key = b + "bearing", .label = "Bearing", .maxLength = 100},
            {.key = b + "core_samples",
             .label = "Core samples",
             .kind = "choice",
             .options = {{"auto", "Made from each core run"}, {"off", "Typed in Samples"}}}};
        drilling.insert(drilling.end(), rows.begin(), rows.end());
    }
    groups.push_back({pit ? QStringLiteral("Excavation") : QStringLiteral("Drilling"), made(drilling)});
    groups.push_back({QStringLiteral("Logging"), made({{.key = s + "logged_by", .label = "Logged by", .maxLength = 80},
                                                       {.key = s + "logged_at", .label = "Logged on", .kind = "date"},
                                                       {.key = s + "reviewed_by", .label = "Reviewed by", .maxLength = 80},
                                                       {.key = s + "reviewed_at", .label = "Reviewed on", .kind = "date"}})});
    std::vector<Def> finish;
    if (!pit)
        finish.push_back({.key = b + "casing", .label = "Casing", .maxLength = 255});
    finish.push_back({.key = s + "water_observations", .label = "Water", .kind = "long_text", .maxLength = 1000});
    finish.push_back({.key = s + "termination_reason", .label = "Terminated because", .kind = "long_text", .maxLength = 1000});
    finish.push_back({.key = "remarks", .label = "Remarks", .kind = "long_text", .maxLength = 10000});
    groups.push_back({pit ? QStringLiteral("Finish") : QStringLiteral("Installation and finish"), made(finish)});
    if (!custom.empty()) {
        HeaderGroup yours{QStringLiteral("Your fields"), {}};
        // Custom values sit one level deeper: the key "weather" of a borehole becomes
        // "borehole_data.custom.weather". This keeps a workspace key such as "rig" apart from the
        // built-in "borehole_data.rig".
        for (const auto& [key, label] : custom)
            yours.fields.push_back(FieldSpec::fromJson({{"key", kit::toStdString(s + QStringLiteral("custom.") + key)},
                                                        {"label", kit::toStdString(label)},
                                                        {"kind", "text"},
                                                        {"max_length", 255}}));
        groups.push_back(std::move(yours));
    }
    return groups;
}

// Malformed reference data gives fewer fields instead of an error: a wrong outer shape ends in an
// empty list, while a bad entry is skipped and the rest still count.
CustomHeaderFields workspaceHeaderFields(const Reference& reference)
{
    CustomHeaderFields fields;
    if (!reference.boreholeLogging.is_object())
        return fields;
    const auto list = reference.boreholeLogging.find("ground_log_header_fields");
    if (list == reference.boreholeLogging.end() || !list->is_array())
        return fields;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        const auto key = entry.find("key");
        const auto label = entry.find("label");
        // Both types are checked before reading, because get<std::string>() throws on other JSON
        // kinds. An entry with the label 5 is dropped, while empty texts and repeated keys pass
        // through.
        if (key == entry.end() || label == entry.end() || !key->is_string() || !label->is_string())
            continue;
        fields.emplace_back(kit::toQString(key->get<std::string>()), kit::toQString(label->get<std::string>()));
    }
    return fields;
}

} // namespace drelk

/*
 * Brings a log record into the form in which it is validated and saved, and lists what differs
 * between two forms of a row. prepareRecord strips a copy of the map first, then lets one step
 * chosen by the table write derived values into that same copy; tables without a step are only
 * stripped. The steps skip a result whose numbers are missing, so half-filled records pass
 * through. changedAttributes expects the stored row first and the prepared one second.
 */
#include "app/log/record_preparation.h"

#include "app/log/log_json.h"
#include "app/log/log_rules.h"
#include "app/log/soil_description.h"
#include "app/log/spt.h"
#include "app/log/spt_calc.h"
#include "core/src/json_values.h"

#include <QString>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

// Going through decimal text yields the double closest to the rounded decimal: 0.30000000000000004
// at 6 decimals is written "0.300000" and reads back as 0.3.
double roundByText(double value, int decimals)
{
    if (!std::isfinite(value) || std::abs(value) >= 1e21)
        return value;
    return QString::number(value, 'f', decimals).toDouble();
}

namespace {

void prepareSpt(Json& map)
{
    const Json& given = valueAt(map, "result_data");
    Json derived = Spt::derive(given.is_object() ? given : Json::object());
    const auto depth = kit::readNumber(valueAt(map, "depth"));
    // A copy: the writes to `derived` below may move its values.
    const Json rawN = valueAt(derived, "raw_n_value");
    // N60 is worked out from the derived map and the depth; reportedResult then gets that map with
    // the N60 values already in it.
    if (rawN.is_number() && depth) {
        const N60Result n60 = SptCalc::n60(rawN.get<int>(), derived, *depth);
        derived["n60_value"] = n60.n60;
        derived["n60_factors"] = n60.factors;
        derived["reported_result"] = SptCalc::reportedResult(derived).toStdString();
    }
    if (rawN.is_number())
        map["result_value"] = rawN;
    map["result_unit"] = "blows";
    const Json& penetrations = valueAt(derived, "penetrations_mm");
    // Penetrations are in millimetres and depths in metres: 150, 150 and 150 from depth 3 end at 3
    // + 450 / 1000 = 3.45. An entry without a number adds 0.
    if (depth && penetrations.is_array()) {
        double sum = 0;
        for (const auto& p : penetrations)
            sum += kit::readNumber(p).value_or(0);
        map["end_depth"] = roundByText(*depth + sum / 1000, 6);
    }
    // Moved last, because `penetrations` above still refers into `derived`.
    map["result_data"] = std::move(derived);
}

} // namespace

Json prepareRecord(const QString& table, const Json& record)
{
    // A copy of the whole map, then the few keys to leave out erased, is cheaper than
    // putting each key into a new map (which looks it up first).
    Json map = record.is_object() ? record : Json::object();
    // erase returns the entry after the removed one, so the iterator is advanced only past kept
    // keys. Just the top level is stripped; nulls inside nested maps stay.
    for (auto it = map.begin(); it != map.end();)
        it = it->is_null() || it.key().starts_with('_') ? map.erase(it) : std::next(it);

    if (table == QLatin1String("tests")) {
        const Json& type = valueAt(map, "test_type");
        if (type == "SPT")
            prepareSpt(map);
        else if (type == "VST") {
            map["result_value"] = valueAt(kit::mapAt(map, "result_data"), "peak_strength_kpa");
            map["result_unit"] = "kPa";
        }
    } else if (table == QLatin1String("core_runs")) {
        const Json derived = CoreMetrics::derive(map);
        // A percentage that could not be derived is null and is skipped, so that no null gets back
        // into the stripped map.
        for (auto it = derived.begin(); it != derived.end(); ++it)
            if (!it->is_null())
                map[it.key()] = *it;
    } else if (table == QLatin1String("strata")) {
        composeStratum(map);
    } else if (table == QLatin1String("weathering_bands")) {
        const Json& weathering = valueAt(map, "weathering");
        if (weathering.is_string())
            map["weathering"] =
                LogRules::normaliseWeathering(kit::toQString(weathering.get_ref<const std::string&>())).toStdString();
    }
    return map;
}

Json CoreMetrics::derive(const Json& record)
{
    const auto top = kit::readNumber(valueAt(record, "top_depth"));
    const auto bottom = kit::readNumber(valueAt(record, "bottom_depth"));
    if (!top || !bottom)
        return record;
    // Unrounded, 10.3 - 10.1 would carry a small binary error into the run > 0 test and the
    // percentages.
    const double run = roundByText(*bottom - *top, 6);
    Json copy = record;
    static const std::pair<const char*, const char*> pairs[] = {
        {"tcr_percent", "recovered_length"}, {"scr_percent", "solid_core_length"}, {"rqd_percent", "rqd_length"}};
    for (const auto& [percentKey, lengthKey] : pairs) {
        // A recovered length of 1.2 in a run of 1.5 gives 80. A run of zero or less leaves null,
        // which also avoids a division by zero.
        Json result;
        if (auto typed = kit::readNumber(valueAt(record, percentKey)))
            result = roundByText(*typed, 2);
        else if (auto length = kit::readNumber(valueAt(record, lengthKey)); length && run > 0)
            result = roundByText(*length / run * 100, 2);
        copy[percentKey] = result;
    }
    return copy;
}

void composeStratum(Json& record)
{
    const Json& parts = valueAt(record, "description_parts");
    if (!parts.is_object() || !SoilDescription::hasParts(parts))
        return;
    // The older single fields stay as they are too, since they are written together with the
    // description below.
    if (kit::flag(record, "description_overridden"))
        return;
    const Json legacy = SoilDescription::legacyFields(parts);
    record["description"] = SoilDescription::compose(parts, valueAt(record, "classification_code")).toStdString();
    for (auto it = legacy.begin(); it != legacy.end(); ++it)
        record[it.key()] = *it;
}

Json changedAttributes(const Json& before, const Json& after)
{
    static const char* const serverKeys[] = {"uuid",       "id",         "version",    "location_id",
                                             "created_at", "updated_at", "deleted_at", "created_by",
                                             "updated_by", "workspace_id", "material_snapshot", "sort_order"};
    Json changed = Json::object();
    const auto consider = [&](const std::string& key) {
        if (key.starts_with('_'))
            return;
        for (const char* server : serverKeys)
            if (key == server)
                return;
        // An absent key reads as null, so absent on one side and null on the other is no change.
        const Json& old = valueAt(before, key.c_str());
        const Json& now = valueAt(after, key.c_str());
        if (kit::jsonText(old) != kit::jsonText(now))
            changed[key] = now;
    };
    if (before.is_object())
        for (auto it = before.begin(); it != before.end(); ++it)
            consider(it.key());
    if (after.is_object())
        for (auto it = after.begin(); it != after.end(); ++it)
            if (!before.is_object() || !before.contains(it.key()))
                consider(it.key());
    return changed;
}

} // namespace drelk

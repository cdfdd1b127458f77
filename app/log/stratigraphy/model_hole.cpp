/*
 * Builds the model's view of one hole from its records and converts depths along it to plan points
 * and levels. The factory leaves hungLevel unset; since pointAt measures from collarRl, a hole
 * without a ground level must be given its hung level before its points are read.
 */
#include "app/log/stratigraphy/model_hole.h"

#include "app/log/log_json.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <algorithm>

namespace drelk {

ModelHole ModelHole::from(const kit::Json& hole, QPointF plan, const std::vector<kit::Json>& strata,
                          const QString& uuid)
{
    ModelHole result;
    result.uuid = uuid;
    result.plan = plan;
    result.unkeyed = unkeyedStrata(strata, [](const kit::Json& stratum) -> const kit::Json& { return stratum; });
    for (const kit::Json& stratum : strata) {
        const std::optional<double> top = kit::readNumber(stratum, "top_depth");
        const std::optional<double> bottom = kit::readNumber(stratum, "bottom_depth");
        // Written as a negation so that equal depths and NaN are dropped too.
        if (!top || !bottom || !(*top < *bottom))
            continue;
        result.layers.push_back({
            .uuid = valueText(valueAt(stratum, "uuid")),
            .key = StrataKey::of(stratum),
            .top = *top,
            .bottom = *bottom,
            .graphicPattern = kit::readString(stratum, "graphic_pattern"),
            .classificationCode = kit::readString(stratum, "classification_code"),
        });
    }
    // Stable, so layers with the same top keep the order of their records.
    std::stable_sort(result.layers.begin(), result.layers.end(),
                     [](const ModelLayer& a, const ModelLayer& b) { return a.top < b.top; });

    result.depth = std::max(0.0, kit::readNumber(hole, "final_depth").value_or(0.0));
    // Relies on the sort above: the first layer met with a key is its shallowest. The depth also
    // grows to the deepest bottom, so a final depth of 10 with a layer down to 12.5 gives 12.5.
    for (const ModelLayer& layer : result.layers) {
        result.depth = std::max(result.depth, layer.bottom);
        if (layer.key && !result.firstTop(*layer.key))
            result.firstTops.emplace_back(*layer.key, layer.top);
    }
    result.identifier = valueText(valueAt(hole, "identifier"));
    result.groundLevel = kit::readNumber(hole, "ground_level");
    result.trajectory = HoleTrajectory::of(hole);
    return result;
}

std::pair<QPointF, double> ModelHole::pointAt(double depth) const
{
    // Without a trajectory the hole is taken as vertical: a collar at RL 50 puts 12 m depth at RL
    // 38.
    if (!trajectory)
        return {plan, collarRl() - depth};
    const TrajectoryOffset offset = trajectory->at(depth);
    return {plan + QPointF(offset.east, offset.north), collarRl() - offset.down};
}

std::optional<double> ModelHole::firstTop(const StrataKey& key) const
{
    for (const auto& [k, top] : firstTops)
        if (k == key)
            return top;
    return std::nullopt;
}

} // namespace drelk

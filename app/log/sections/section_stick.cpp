/*
 * Turns hole records into sticks in section coordinates and chooses which of them a section shows.
 * stickOf converts depths to RLs below the collar, taking 0 for an unknown ground level;
 * hangSticks then shifts such sticks to the ground around them. That has to happen before
 * sticksOn, which returns copies, and before anything reads their RLs. The lookups by RL
 * interpolate along the path that stickOf sampled.
 */
#include "app/log/sections/section_stick.h"

#include "app/log/hole_trajectory.h"
#include "app/log/log_json.h"
#include "app/log/sections/section_document.h"
#include "app/log/sections/section_line.h"
#include "app/log/stratigraphy/site_model.h"
#include "core/src/json_values.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// Whole-metre path samples are spaced further apart beyond this many, so that a depth
// typed wrongly by orders of magnitude cannot stall the section.
constexpr double maxWholeMetreSamples = 10000;

// A value that is not a list, such as null, counts as having no records.
std::vector<const Json*> recordsIn(const Json& list) { return list.is_array() ? kit::objectsIn(list) : std::vector<const Json*>{}; }

// Where along the path an RL lies: the samples around it and the fraction between them.
struct PathSpan {
    // Both pointers refer into the path and last only as long as it is unchanged. Above or below
    // the whole path they name the same end sample, with fraction 0.
    const PathSample* above;
    const PathSample* below;
    double fraction;
};

// The path must not be empty and must run from the collar down the hole. The first sample at or
// below the RL decides, so a hole that rises again is read at its first crossing. Between samples
// at RL 10 and 8, RL 9.5 gives the fraction 0.25.
PathSpan spanAt(const std::vector<PathSample>& path, double rl)
{
    if (rl >= path.front().rl)
        return {&path.front(), &path.front(), 0};
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i].rl <= rl) {
            const PathSample& above = path[i - 1];
            const double drop = above.rl - path[i].rl;
            return {&above, &path[i], drop != 0 ? (above.rl - rl) / drop : 0};
        }
    }
    return {&path.back(), &path.back(), 0};
}

} // namespace

double SectionStick::xAt(double rl) const
{
    if (path.empty())
        return chainage;
    const PathSpan span = spanAt(path, rl);
    return span.above->chainage + (span.below->chainage - span.above->chainage) * span.fraction;
}

// The result is the offset east and north of the collar, not a grid position, so a hole without a
// path gives (0, 0).
QPointF SectionStick::planAt(double rl) const
{
    if (path.empty())
        return {0, 0};
    const PathSpan span = spanAt(path, rl);
    return span.above->plan + (span.below->plan - span.above->plan) * span.fraction;
}

std::optional<double> SectionStick::elevationOf(const Json& snap) const
{
    // A reference with no hole differs from any uuid and is refused here too.
    if (textAt(snap, "hole") != uuid)
        return std::nullopt;
    const QString edge = textAt(snap, "edge").value_or(QString());
    if (edge == QLatin1String("collar"))
        return collarRl;
    if (edge == QLatin1String("end"))
        return baseRl;
    const bool top = edge == QLatin1String("top");
    if (!top && edge != QLatin1String("base"))
        return std::nullopt;
    const std::optional<QString> stratum = textAt(snap, "stratum");
    for (const SectionStratum& s : strata)
        if (s.uuid == stratum)
            return top ? s.topRl : s.baseRl;
    return std::nullopt;
}

SectionStick stickOf(const QString& uuid, const Json& data, const std::vector<QPointF>& line, QPointF place,
                     const Json& strata, const Json& groundwater)
{
    SectionStick stick;
    stick.uuid = uuid;
    stick.identifier = textAt(data, "identifier").value_or(QString());
    const LinePosition position = chainageOf(place, line);
    stick.chainage = position.chainage;
    stick.offset = position.offset;
    const std::optional<double> ground = kit::readNumber(data, "ground_level");
    // Kept apart from the RL because a collar at 0 may be a real level or a missing one.
    stick.hasGroundLevel = ground.has_value();
    stick.collarRl = ground.value_or(0);

    // Each record's depths are read once.
    struct StratumRecord {
        const Json* record;
        std::optional<double> top;
        std::optional<double> bottom;
    };
    std::vector<StratumRecord> records;
    for (const Json* record : recordsIn(strata))
        records.push_back({record, kit::readNumber(*record, "top_depth"), kit::readNumber(*record, "bottom_depth")});
    // Strata may reach below the recorded final depth, and the stick is extended to hold them: a
    // final depth of 10 with a stratum down to 12 gives 12.
    double depth = kit::readNumber(data, "final_depth").value_or(0);
    for (const StratumRecord& r : records)
        depth = std::max(depth, r.bottom.value_or(0));

    const std::optional<HoleTrajectory> trajectory = HoleTrajectory::of(data);
    // Without a trajectory the depth along the hole is taken as the vertical depth.
    const auto vertical = [&](double along) { return trajectory ? trajectory->verticalDepth(along) : along; };
    if (trajectory) {
        std::vector<double> depths{0, depth};
        // One metre up to a depth of 10000; a depth of 25000 gives ceil(2.5) = 3 m.
        const double step = std::max(1.0, std::ceil(depth / maxWholeMetreSamples));
        for (double d = step; d < depth; d += step)
            depths.push_back(d);
        // Sampling the stratum boundaries themselves puts ticks and snaps on the computed path
        // instead of on a chord between whole metres.
        for (const StratumRecord& r : records)
            for (const std::optional<double>& d : {r.top, r.bottom})
                if (d)
                    depths.push_back(*d);
        // Recorded stratum depths can be negative, or a top can lie below the bottom of the hole;
        // neither belongs on the path.
        std::erase_if(depths, [&](double d) { return d < 0 || d > depth; });
        // spanAt relies on this order. Sorting also brings equal depths together, so that unique
        // drops a boundary that falls on a whole metre.
        std::sort(depths.begin(), depths.end());
        depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
        stick.path.reserve(depths.size());
        for (double d : depths) {
            const TrajectoryOffset offset = trajectory->at(d);
            const QPointF plan(offset.east, offset.north);
            // The sample's own plan position is projected onto the line, so a deviated hole moves
            // along the section with depth. A line of fewer than two points has no direction and
            // leaves the chainage at 0.
            const double chainage = line.size() >= 2 ? chainageOf(place + plan, line).chainage : 0;
            stick.path.push_back({chainage, plan, stick.collarRl - offset.down});
        }
    }
    stick.baseRl = stick.collarRl - vertical(depth);

    // Strata with the same top keep their recorded order, and a missing top sorts as 0.
    std::stable_sort(records.begin(), records.end(), [](const StratumRecord& a, const StratumRecord& b) {
        return a.top.value_or(0) < b.top.value_or(0);
    });
    stick.strata.reserve(records.size());
    for (const StratumRecord& r : records) {
        SectionStratum stratum;
        stratum.uuid = textAt(*r.record, "uuid").value_or(QString());
        stratum.topRl = stick.collarRl - vertical(r.top.value_or(0));
        stratum.baseRl = stick.collarRl - vertical(r.bottom.value_or(0));
        stratum.graphicPattern = textAt(*r.record, "graphic_pattern");
        // A unit of blanks alone is left unset, and others are stored trimmed.
        if (const auto unit = textAt(*r.record, "geology_unit"); unit && !unit->trimmed().isEmpty())
            stratum.geologyUnit = unit->trimmed();
        stick.strata.push_back(std::move(stratum));
    }
    for (const Json* record : recordsIn(groundwater))
        if (const auto d = kit::readNumber(*record, "depth"))
            stick.waterRls.push_back(stick.collarRl - vertical(*d));
    return stick;
}

// The places must match the sticks by index. Sticks that cannot be given a level are moved out of
// the list and returned, so afterwards the places may no longer line up with it.
std::vector<SectionStick> hangSticks(std::vector<SectionStick>& sticks, const std::vector<QPointF>& places)
{
    std::vector<std::optional<double>> levels;
    for (const SectionStick& stick : sticks)
        levels.push_back(stick.hasGroundLevel ? std::optional(stick.collarRl) : std::nullopt);
    const std::vector<std::optional<double>> around =
        SiteModel::groundAround(places, levels, nullptr, Interpolation::linear);
    std::vector<SectionStick> kept, leftOut;
    for (std::size_t i = 0; i < sticks.size(); ++i) {
        SectionStick& stick = sticks[i];
        // With no result at all, the sticks stay in the list unmoved, those without a ground level
        // still at 0.
        if (around.empty() || stick.hasGroundLevel) {
            kept.push_back(std::move(stick));
            continue;
        }
        if (!around[i]) {
            leftOut.push_back(std::move(stick));
            continue;
        }
        // Every RL of the stick was read from a collar at 0.
        const double by = *around[i] - stick.collarRl;
        // The RLs must move together to keep the depths. With a shift of 35 the collar goes from 0
        // to 35 and a base at -10 to 25; a new RL field in the stick would need the same shift.
        stick.collarRl += by;
        stick.baseRl += by;
        for (PathSample& sample : stick.path)
            sample.rl += by;
        for (SectionStratum& stratum : stick.strata) {
            stratum.topRl += by;
            stratum.baseRl += by;
        }
        for (double& water : stick.waterRls)
            water += by;
        // hasGroundLevel stays false, so groundLine still passes over the stick.
        stick.hung = true;
        kept.push_back(std::move(stick));
    }
    sticks = std::move(kept);
    return leftOut;
}

// Exclusion is tested first and beats inclusion, and inclusion beats distance. The corridor is
// measured to each side of the line: 20 keeps offsets from -20 to 20, taken at the collar even if
// the hole deviates.
std::vector<SectionStick> sticksOn(const SectionDocument& document, const std::vector<SectionStick>& sticks)
{
    const QStringList includedList = document.included();
    const QStringList excludedList = document.excluded();
    const QSet<QString> include(includedList.begin(), includedList.end());
    const QSet<QString> exclude(excludedList.begin(), excludedList.end());
    const double corridor = document.corridor();
    std::vector<SectionStick> on;
    for (const SectionStick& stick : sticks) {
        if (exclude.contains(stick.uuid))
            continue;
        if (include.contains(stick.uuid) || std::abs(stick.offset) <= corridor)
            on.push_back(stick);
    }
    std::stable_sort(on.begin(), on.end(),
                     [](const SectionStick& a, const SectionStick& b) { return a.chainage < b.chainage; });
    return on;
}

// Joins the collars in the order given, so the sticks should already be sorted by chainage, as
// sticksOn leaves them. Only recorded levels count; an interpolated one adds no point.
std::vector<QPointF> groundLine(const std::vector<SectionStick>& sticks)
{
    std::vector<QPointF> points;
    for (const SectionStick& stick : sticks)
        if (stick.hasGroundLevel)
            points.emplace_back(stick.chainage, stick.collarRl);
    return points;
}

} // namespace drelk

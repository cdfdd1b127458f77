/*
 * Turns a hole's survey into a path and gives the offset from its start at a depth along the hole.
 * Stations come from stored JSON or typed text and are normalised and sorted by depth, the order
 * that the summing of segments relies on. Building a trajectory adds a station at depth 0 where
 * the survey has none, and yields nothing when the whole hole is vertical. An offset is the sum of
 * the minimum curvature segments down to the requested depth.
 */
#include "app/log/hole_trajectory.h"

#include "core/src/json_values.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace drelk {
namespace {

constexpr double degree = M_PI / 180;
constexpr double verticalTolerance = 1e-9;

// The sign is dropped, so -60 and 60 both mean 60 degrees below horizontal; sizes above 90 are cut
// to 90.
double plungeOf(double value)
{
    return std::clamp(std::abs(value), 0.0, 90.0);
}

double azimuthOf(double value)
{
    // fmod keeps the sign of its input, so -30 stays -30 and becomes 330 after the addition. A
    // tiny negative value can round up to exactly 360 there, which the last line turns into 0 to
    // keep the range below 360.
    double a = std::fmod(value, 360.0);
    if (a < 0)
        a += 360;
    return a >= 360 ? 0 : a;
}

void sortByDepth(std::vector<SurveyStation>& stations)
{
    std::stable_sort(stations.begin(), stations.end(),
                     [](const SurveyStation& a, const SurveyStation& b) { return a.depth < b.depth; });
}

// Minimum curvature segment between two stations.
TrajectoryOffset step(const SurveyStation& from, const SurveyStation& to)
{
    const double length = to.depth - from.depth;
    // Two stations at one depth add no length, but the next segment then starts from the second
    // one's angles.
    if (length <= 0)
        return {};
    // Plunge is measured from the horizontal and the formula needs the angle from the vertical, so
    // 60 becomes 30 and 90 becomes 0.
    const double i1 = (90 - from.plunge) * degree, i2 = (90 - to.plunge) * degree;
    const double a1 = from.azimuth * degree, a2 = to.azimuth * degree;
    // Clamped because rounding can push the value just past 1, where acos would return NaN.
    const double cosBeta =
        std::clamp(std::cos(i2 - i1) - std::sin(i1) * std::sin(i2) * (1 - std::cos(a2 - a1)), -1.0, 1.0);
    const double beta = std::acos(cosBeta);
    // The ratio tends to 1 as the bend vanishes; a straight segment would otherwise divide zero by
    // zero. For 10 m at a steady plunge of 60 and azimuth 90, h is 5, giving about 8.66 down and 5
    // east.
    const double ratio = beta < 1e-9 ? 1 : 2 / beta * std::tan(beta / 2);
    const double h = length / 2 * ratio;
    return {.down = h * (std::cos(i1) + std::cos(i2)),
            .east = h * (std::sin(i1) * std::sin(a1) + std::sin(i2) * std::sin(a2)),
            .north = h * (std::sin(i1) * std::cos(a1) + std::sin(i2) * std::cos(a2))};
}

// The station at `depth` between two stations, its angles interpolated linearly, the
// azimuth the short way round.
SurveyStation between(const SurveyStation& a, const SurveyStation& b, double depth)
{
    const double t = b.depth == a.depth ? 0 : std::clamp((depth - a.depth) / (b.depth - a.depth), 0.0, 1.0);
    // From 350 to 10 the raw turn is -340, which becomes 20; halfway gives 360, stored as 0.
    double turn = b.azimuth - a.azimuth;
    if (turn > 180)
        turn -= 360;
    else if (turn < -180)
        turn += 360;
    return {.depth = depth, .plunge = a.plunge + (b.plunge - a.plunge) * t, .azimuth = azimuthOf(a.azimuth + turn * t)};
}

} // namespace

kit::Json SurveyStation::toJson() const
{
    return kit::Json{{"depth_m", depth}, {"plunge_deg", plunge}, {"azimuth_deg", azimuth}};
}

// Lenient, unlike parseSurvey: entries without a depth or plunge are skipped, a missing azimuth
// counts as 0, and angles out of range are brought into it.
std::vector<SurveyStation> HoleTrajectory::surveyOf(const kit::Json& stored)
{
    std::vector<SurveyStation> stations;
    if (!stored.is_array())
        return stations;
    for (const kit::Json* entry : kit::objectsIn(stored)) {
        const std::optional<double> depth = kit::readNumber(*entry, "depth_m");
        const std::optional<double> plunge = kit::readNumber(*entry, "plunge_deg");
        if (!depth || !plunge)
            continue;
        stations.push_back({.depth = *depth,
                            .plunge = plungeOf(*plunge),
                            .azimuth = azimuthOf(kit::readNumber(*entry, "azimuth_deg").value_or(0))});
    }
    sortByDepth(stations);
    return stations;
}

std::optional<HoleTrajectory> HoleTrajectory::of(const kit::Json& hole)
{
    const kit::Json& data = kit::mapAt(hole, "borehole_data");
    const auto surveyAt = data.find("survey");
    const std::vector<SurveyStation> survey = surveyOf(surveyAt == data.end() ? kit::Json() : *surveyAt);
    const std::optional<double> plunge = kit::readNumber(data, "plunge_deg");
    const std::optional<double> azimuth = kit::readNumber(data, "azimuth_deg");

    HoleTrajectory trajectory;
    // at() starts summing at the first station, so the path needs one at depth 0. Its angles come
    // from the hole's own values, then the first survey station, then vertical and north. A survey
    // that already starts at 0 takes precedence over the hole's values.
    if (survey.empty() || survey.front().depth > 0) {
        const SurveyStation* first = survey.empty() ? nullptr : &survey.front();
        trajectory.stations.push_back(
            {.depth = 0,
             .plunge = plunge ? plungeOf(*plunge) : first ? first->plunge : 90,
             .azimuth = azimuthOf(azimuth ? *azimuth : first ? first->azimuth : 0)});
    }
    trajectory.stations.insert(trajectory.stations.end(), survey.begin(), survey.end());
    if (std::all_of(trajectory.stations.begin(), trajectory.stations.end(),
                    [](const SurveyStation& s) { return std::abs(s.plunge - 90) < verticalTolerance; }))
        return std::nullopt;
    if (survey.empty() && !azimuth)
        trajectory.notes << QStringLiteral("no azimuth given: taken as 0° (grid north)");
    return trajectory;
}

// One bad line rejects the whole text, so no partial survey comes back. Blank text is valid and
// gives an empty list.
std::optional<std::vector<SurveyStation>> HoleTrajectory::parseSurvey(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\t ]+"));
    std::vector<SurveyStation> stations;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            continue;
        const QStringList pieces = line.split(separators, Qt::SkipEmptyParts);
        if (pieces.size() < 2 || pieces.size() > 3)
            return std::nullopt;
        std::vector<double> values;
        for (const QString& piece : pieces) {
            const std::optional<double> value = kit::parseDecimal(piece);
            if (!value)
                return std::nullopt;
            values.push_back(*value);
        }
        const double depth = values[0];
        const double plunge = std::abs(values[1]);
        const double azimuth = values.size() == 3 ? values[2] : 0;
        // The sign of the plunge is already gone, so -60 passes. An azimuth of 360 is accepted and
        // stored as 0.
        if (depth < 0 || plunge > 90 || azimuth < 0 || azimuth > 360)
            return std::nullopt;
        stations.push_back({.depth = depth, .plunge = plunge, .azimuth = azimuthOf(azimuth)});
    }
    sortByDepth(stations);
    return stations;
}

TrajectoryOffset HoleTrajectory::at(double depth) const
{
    TrajectoryOffset sum;
    // With stations at 0, 30 and 60, depth 45 adds the full segment to 30 and then one to a
    // station interpolated at 45. Depths at or above the first station give a zero offset.
    for (std::size_t i = 0; i < stations.size() && depth > stations[i].depth; ++i) {
        const SurveyStation& from = stations[i];
        SurveyStation to;
        // Past the last station the hole is taken to run on straight at that station's angles.
        if (i + 1 == stations.size())
            to = {.depth = depth, .plunge = from.plunge, .azimuth = from.azimuth};
        else if (depth < stations[i + 1].depth)
            to = between(from, stations[i + 1], depth);
        else
            to = stations[i + 1];
        const TrajectoryOffset segment = step(from, to);
        sum.down += segment.down;
        sum.east += segment.east;
        sum.north += segment.north;
    }
    return sum;
}

double HoleTrajectory::verticalDepth(double depth) const
{
    return at(depth).down;
}

} // namespace drelk

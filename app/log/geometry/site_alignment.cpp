/*
 * Converts between plan coordinates and chainage with offset along a polyline, and stores that
 * polyline as JSON. The line is walked segment by segment from its first point while the length
 * passed is tracked, and segments without length are skipped. Finding a place and placing a
 * chainage share one sign rule for the offset, set by rightPositive. A hole is reported by
 * choosing one alignment and locating the hole's coordinates on it.
 */
#include "app/log/geometry/site_alignment.h"

#include "app/log/geometry/geometry_io.h"
#include "core/src/json_values.h"

#include <QLineF>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace drelk {

namespace {

using kit::Json;

// Slack for rounding errors, used on lengths and also on the fraction along a segment.
constexpr double nearlyZero = 1e-9;
constexpr size_t maxTicks = 5000;


// One stretch of the polyline with its length worked out once. The length is never zero, as
// segmentAt makes no such segment, and both vectors below divide by it.
struct Segment {
    QPointF a;
    QPointF d; // from a to the segment's end
    double length;
    QPointF unit() const { return d / length; }
    QPointF leftNormal() const { return QPointF(-d.y(), d.x()) / length; }
};

// The segment from point i to point i + 1, or none when it has no length.
std::optional<Segment> segmentAt(const std::vector<QPointF>& points, size_t i)
{
    // Point i + 1 must exist, which the callers ensure by stopping at the last but one point.
    const QPointF d = points[i + 1] - points[i];
    const double length = std::hypot(d.x(), d.y());
    if (length == 0)
        return std::nullopt;
    return Segment{.a = points[i], .d = d, .length = length};
}

// Entries that are arrays whose first two values are numbers, as pairs.
std::vector<std::pair<double, double>> numberPairs(const Json& list)
{
    std::vector<std::pair<double, double>> pairs;
    for (const Json& entry : list)
        if (entry.is_array() && entry.size() >= 2 && entry[0].is_number() && entry[1].is_number())
            pairs.emplace_back(entry[0].get<double>(), entry[1].get<double>());
    return pairs;
}

} // namespace

SiteAlignment SiteAlignment::fromDocument(const QString& uuid, const QString& name, const Json& document)
{
    SiteAlignment alignment{.uuid = uuid, .name = name};
    for (const auto& [x, y] : numberPairs(kit::listAt(document, "points")))
        alignment.points.emplace_back(x, y);
    alignment.startChainage = kit::strictNumber(document, "start_chainage").value_or(0);
    const auto side = document.is_object() ? document.find("offset_positive") : document.end();
    // Only the exact string "left" turns the side; a missing key, another type or another word
    // leaves offsets to the right positive.
    alignment.rightPositive = !(side != document.end() && side->is_string() && side->get<std::string>() == "left");
    for (const auto& [chainage, level] : numberPairs(kit::listAt(document, "profile")))
        alignment.profile.push_back(ProfilePoint{.chainage = chainage, .level = level});
    return alignment;
}

Json SiteAlignment::toDocument() const
{
    Json pointList = Json::array();
    // Coordinates are written unrounded. The uuid and name are left out, and fromDocument takes
    // them as arguments.
    for (const QPointF& p : points)
        pointList.push_back(Json::array({p.x(), p.y()}));
    Json profileList = Json::array();
    for (const ProfilePoint& p : profile)
        profileList.push_back(Json::array({p.chainage, p.level}));
    Json document = Json::object();
    document["schema"] = "corvek.alignment.v1";
    document["points"] = std::move(pointList);
    document["start_chainage"] = startChainage;
    document["offset_positive"] = rightPositive ? "right" : "left";
    document["profile"] = std::move(profileList);
    return document;
}

double SiteAlignment::length() const
{
    double sum = 0;
    for (size_t i = 1; i < points.size(); ++i)
        sum += QLineF(points[i - 1], points[i]).length();
    return sum;
}

std::optional<AlignmentLocation> SiteAlignment::locate(QPointF p) const
{
    if (points.size() < 2)
        return std::nullopt;
    std::optional<AlignmentLocation> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    double passed = 0;
    // The size is unsigned, so without the return above this would wrap round for fewer than two
    // points.
    const size_t last = points.size() - 2;
    for (size_t i = 0; i <= last; ++i) {
        const std::optional<Segment> segment = segmentAt(points, i);
        if (!segment)
            continue;
        const auto [a, d, length] = *segment;
        // The projection of p as a fraction of the segment, 0 at its start and 1 at its end. The
        // raw value decides whether p lies within the alignment, the clamped one gives the nearest
        // place.
        const double s = QPointF::dotProduct(p - a, d) / (length * length);
        const double c = std::clamp(s, 0.0, 1.0);
        const double g = QLineF(p, a + c * d).length();
        // A later segment must be nearer by more than the slack, so at a shared vertex the earlier
        // segment decides the side.
        if (g < bestDistance - nearlyZero) {
            bestDistance = g;
            // The cross product is zero or more to the left of the direction of travel. From (0,
            // 0) to (10, 0), the point (3, 2) gives 10 * 2 - 0 * 3 = 20 and lies left; with right
            // positive its offset is -2, and its chainage is the start plus 3.
            const bool left = d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x()) >= 0;
            const bool negative = left == rightPositive;
            best = AlignmentLocation{
                .chainage = startChainage + passed + c * length,
                .offset = negative ? -g : g,
                .within = !((i == 0 && s < -nearlyZero) || (i == last && s > 1 + nearlyZero)),
            };
        }
        passed += length;
    }
    return best;
}

std::optional<QPointF> SiteAlignment::positionAt(double chainage, double offset) const
{
    if (points.size() < 2)
        return std::nullopt;
    double along = chainage - startChainage;
    // A chainage up to 1e-6 beyond either end is accepted, since sums of lengths differ in their
    // last digits; the clamp below keeps it on the line.
    if (along < -1e-6 || along > length() + 1e-6)
        return std::nullopt;
    const size_t last = points.size() - 2;
    for (size_t i = 0; i <= last; ++i) {
        const std::optional<Segment> segment = segmentAt(points, i);
        if (!segment)
            continue;
        // The remaining distance shrinks by each segment passed. A chainage at a vertex stays on
        // the segment that ends there, whose normal then directs the offset.
        if (along > segment->length + nearlyZero && i != last) {
            along -= segment->length;
            continue;
        }
        // The normal points left, so the sign is turned when right is positive: on a line from (0,
        // 0) to (10, 0), 3 along with offset 2 gives (3, -2).
        const double o = rightPositive ? -offset : offset;
        return segment->a + segment->unit() * std::clamp(along, 0.0, segment->length) + segment->leftNormal() * o;
    }
    return std::nullopt;
}

std::vector<AlignmentTick> SiteAlignment::ticks(double interval) const
{
    std::vector<AlignmentTick> out;
    // The negated test refuses NaN along with zero and negative intervals.
    if (points.size() < 2 || !(interval > 0))
        return out;
    // The first multiple at or after the start: a start of 12 with an interval of 10 gives 20.
    double c = std::ceil(startChainage / interval) * interval;
    double start = startChainage;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const std::optional<Segment> segment = segmentAt(points, i);
        if (!segment)
            continue;
        const double end = start + segment->length;
        // The chainage c runs on across segments, so a tick on a shared vertex is placed once,
        // with the normal of the segment that ends there.
        while (c <= end + nearlyZero) {
            out.push_back(AlignmentTick{
                .at = segment->a + segment->unit() * (c - start), .chainage = c, .normal = segment->leftNormal()});
            // The test follows the push, hence 5,001 ticks at most. It also ends the loop when the
            // interval is too small to change c.
            if (out.size() > maxTicks)
                return out;
            c += interval;
        }
        start = end;
    }
    return out;
}

SiteAlignment SiteAlignment::copyWith(std::optional<QString> newName, std::optional<bool> newRightPositive,
                                      std::optional<double> newStartChainage) const
{
    SiteAlignment copy = *this;
    if (newName)
        copy.name = std::move(*newName);
    if (newRightPositive)
        copy.rightPositive = *newRightPositive;
    if (newStartChainage)
        copy.startChainage = *newStartChainage;
    return copy;
}

std::optional<Json> holeOnAlignment(const Json& hole, const std::vector<SiteAlignment>& alignments,
                                    const std::optional<QString>& projectAlignmentUuid)
{
    const std::optional<double> easting = kit::readNumber(hole, "easting");
    const std::optional<double> northing = kit::readNumber(hole, "northing");
    if (!easting || !northing || alignments.empty())
        return std::nullopt;

    const auto alignmentIn = [&](const char* key) -> std::optional<QString> {
        const auto data = hole.find(key);
        if (data == hole.end() || !data->is_object())
            return std::nullopt;
        const auto uuid = data->find("alignment");
        if (uuid == data->end() || uuid->is_null())
            return std::nullopt;
        return kit::jsonText(*uuid);
    };
    // The test pit data are asked only when the borehole data name no alignment. A name that
    // matches nothing in the list leads on to the project's alignment and then to the first.
    std::optional<QString> own = alignmentIn("borehole_data");
    if (!own)
        own = alignmentIn("test_pit_data");

    const auto withUuid = [&](const std::optional<QString>& uuid) -> const SiteAlignment* {
        if (!uuid)
            return nullptr;
        for (const SiteAlignment& a : alignments)
            if (a.uuid == *uuid)
                return &a;
        return nullptr;
    };
    const SiteAlignment* alignment = withUuid(own);
    if (!alignment)
        alignment = withUuid(projectAlignmentUuid);
    if (!alignment)
        alignment = &alignments.front();

    // Past either end the chainage is that of the end and the offset is the straight distance to
    // it.
    const std::optional<AlignmentLocation> at = alignment->locate(QPointF(*easting, *northing));
    if (!at)
        return std::nullopt;
    Json answer = Json::object();
    answer["name"] = alignment->name.toStdString();
    answer["chainage"] = roundMm(at->chainage);
    answer["offset"] = roundMm(at->offset);
    return answer;
}

} // namespace drelk

/*
 * Draws contour lines and filled bands from a triangulated surface with one value per point. For
 * lines, each level is cut through the triangles one by one, and the loose segments are then
 * joined end to end into polylines. For bands, each triangle is clipped to the range between two
 * levels and stays a polygon of its own. The helpers for choosing an interval, its levels and the
 * band colours keep no state and can be called separately.
 */
#include "app/sitemap/contours.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace drelk {
namespace {

using Segment = std::pair<QPointF, QPointF>;

// An end point rounded to a tenth of a millimetre: two ends join when their keys match.
struct PointKey {
    long long x;
    long long y;
    bool operator==(const PointKey&) const = default;
};

struct PointKeyHash {
    size_t operator()(const PointKey& key) const
    {
        // Collisions do no harm, because the map still compares both coordinates.
        return std::hash<long long>()(key.x * 1000003 ^ key.y);
    }
};

// Neighbouring triangles may run along their shared edge in opposite directions and so compute
// slightly different crossings; rounding lets these meet. For example, 12.34567 becomes 123457.
PointKey keyOf(QPointF p)
{
    return {std::llround(p.x() * 10000), std::llround(p.y() * 10000)};
}

// Walks from one end of a line through the untaken segments that meet there, giving the
// far ends in walking order.
std::vector<QPointF> walk(const std::vector<Segment>& segments,
                          const std::unordered_map<PointKey, std::vector<int>, PointKeyHash>& index,
                          std::vector<bool>& taken, QPointF from)
{
    std::vector<QPointF> ends;
    PointKey at = keyOf(from);
    for (;;) {
        const auto listed = index.find(at);
        if (listed == index.end())
            break;
        int next = -1;
        for (int segment : listed->second)
            if (!taken[segment]) {
                next = segment;
                break;
            }
        if (next < 0)
            break;
        // Marking the segment before moving on is what ends the walk on a closed ring: back at the
        // start, nothing untaken is left.
        taken[next] = true;
        const Segment& s = segments[next];
        // Segments have no fixed direction, so the far end is whichever one does not match the
        // current position.
        const QPointF far = keyOf(s.first) == at ? s.second : s.first;
        ends.push_back(far);
        at = keyOf(far);
    }
    return ends;
}

// Joins segments that share end points into polylines, in the order of the segments
// that start them; where more than two meet, each walk takes the first untaken one.
std::vector<std::vector<QPointF>> join(const std::vector<Segment>& segments)
{
    // Each segment is listed under both of its ends, so a walk can enter it from either side.
    std::unordered_map<PointKey, std::vector<int>, PointKeyHash> index;
    index.reserve(segments.size() * 2);
    for (int i = 0; i < int(segments.size()); ++i) {
        index[keyOf(segments[i].first)].push_back(i);
        index[keyOf(segments[i].second)].push_back(i);
    }
    std::vector<bool> taken(segments.size(), false);
    std::vector<std::vector<QPointF>> lines;
    for (int i = 0; i < int(segments.size()); ++i) {
        if (taken[i])
            continue;
        taken[i] = true;
        // On a closed ring the forward walk takes every segment and returns to the start, leaving
        // the backward walk empty, so the line's first and last points meet.
        const std::vector<QPointF> forward = walk(segments, index, taken, segments[i].second);
        const std::vector<QPointF> backward = walk(segments, index, taken, segments[i].first);
        // The backward walk runs away from the segment and is therefore reversed. Starting at B-C
        // with A-B and C-D beside it, backward is A and forward is D, giving A, B, C, D.
        std::vector<QPointF> line(backward.rbegin(), backward.rend());
        line.reserve(backward.size() + 2 + forward.size());
        line.push_back(segments[i].first);
        line.push_back(segments[i].second);
        line.insert(line.end(), forward.begin(), forward.end());
        lines.push_back(std::move(line));
    }
    return lines;
}

QPointF between(QPointF a, QPointF b, double t)
{
    return a + (b - a) * t;
}

struct ValuedPoint {
    QPointF point;
    double value;
};

// At most a triangle clipped twice: five corners.
struct ClipPolygon {
    std::array<ValuedPoint, 8> points;
    int size = 0;
    void add(const ValuedPoint& p) { points[size++] = p; }
};

// Sutherland–Hodgman against one level, keeping values at or above it (`keepAbove`) or
// at or below it; crossing points carry the level.
ClipPolygon clip(const ClipPolygon& polygon, bool keepAbove, double level)
{
    ClipPolygon kept;
    auto inside = [&](const ValuedPoint& p) { return keepAbove ? p.value >= level : p.value <= level; };
    for (int i = 0; i < polygon.size; ++i) {
        const ValuedPoint& current = polygon.points[i];
        const ValuedPoint& previous = polygon.points[(i + polygon.size - 1) % polygon.size];
        const bool currentIn = inside(current);
        if (currentIn != inside(previous)) {
            // The two values lie on different sides of the test, so they differ and the divisor is
            // not zero. From 8 to 12 at level 10, t is 0.5. The crossing is added before the
            // current corner to keep the corners in order; a corner exactly on the level can
            // appear twice.
            const double t = (level - previous.value) / (current.value - previous.value);
            kept.add({between(previous.point, current.point, t), level});
        }
        if (currentIn)
            kept.add(current);
    }
    return kept;
}

constexpr std::array<QRgb, 8> ramp {0xFF2C7BB6, 0xFF00A6CA, 0xFF00CCBC, 0xFF90EB9D,
                                    0xFFFFFF8C, 0xFFF9D057, 0xFFF29E2E, 0xFFD7191C};

int blend(int a, int b, double t)
{
    return int(std::lround(a + (b - a) * t));
}

} // namespace

// Rounds the raw spacing up to 1, 2, 2.5, 5 or 10 times a power of ten. A span of 37 with a target
// of 10 gives 3.7, which becomes 5. The target must be above zero.
double niceInterval(double lowest, double highest, int target)
{
    const double span = std::abs(highest - lowest);
    // An empty span has no logarithm to work from, so a plain interval of 1 is given.
    if (!std::isfinite(span) || span == 0)
        return 1;
    const double raw = span / target;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double step : {1.0, 2.0, 2.5, 5.0})
        if (step * p >= raw)
            return step * p;
    return 10 * p;
}

std::vector<double> contourLevels(double lowest, double highest, double interval)
{
    std::vector<double> levels;
    // Written as a negation so that a NaN interval is refused as well.
    if (!(interval > 0) || !std::isfinite(lowest) || !std::isfinite(highest))
        return levels;
    const double first = std::ceil(lowest / interval);
    const double last = std::floor(highest / interval);
    // Too many levels gives none at all, not a shortened list. A range between two multiples, such
    // as 6 to 9 at interval 5, also gives none.
    if (last - first > 500 || first > last)
        return levels;
    // Each level is computed from its whole multiple, so errors do not build up, and rounding to
    // six decimals removes binary residue: 3 * 0.1 becomes 0.3. From 3 to 17 at interval 5 the
    // levels are 5, 10 and 15.
    for (double k = first; k <= last; ++k)
        levels.push_back(QString::number(k * interval, 'f', 6).toDouble());
    return levels;
}

std::vector<ContourLine> traceContours(const Surface& surface, const std::vector<double>& levels)
{
    std::vector<ContourLine> lines;
    std::vector<Segment> segments;
    for (double level : levels) {
        segments.clear();
        for (const Triangle& triangle : surface.triangles) {
            std::array<QPointF, 3> crossings; // an edge cycle changes side 0 or 2 times
            int count = 0;
            for (int edge = 0; edge < 3; ++edge) {
                const int a = triangle[edge], b = triangle[(edge + 1) % 3];
                const double va = surface.values[a], vb = surface.values[b];
                // A value equal to the level counts as above it, so a corner on the contour falls
                // on one definite side and a flat triangle at the level gives no segment. Past
                // this test the two values differ, which keeps the division below valid.
                if ((va < level) == (vb < level))
                    continue;
                crossings[count++] = between(surface.points[a], surface.points[b], (level - va) / (vb - va));
            }
            if (count == 2)
                segments.emplace_back(crossings[0], crossings[1]);
        }
        // Joining is done per level, so lines of different levels cannot be linked.
        for (std::vector<QPointF>& points : join(segments))
            lines.push_back({.level = level, .points = std::move(points)});
    }
    return lines;
}

std::vector<std::vector<QPointF>> bandPolygons(const Surface& surface, double lower, double upper)
{
    std::vector<std::vector<QPointF>> polygons;
    for (const Triangle& triangle : surface.triangles) {
        ClipPolygon corners;
        for (int index : triangle)
            corners.add({surface.points[index], surface.values[index]});
        const auto& p = corners.points;
        // The comparisons are strict: a triangle that only touches a bound goes on to clipping,
        // and a flat one lying exactly on a shared bound appears in both bands.
        if ((p[0].value < lower && p[1].value < lower && p[2].value < lower)
            || (p[0].value > upper && p[1].value > upper && p[2].value > upper))
            continue;
        // With corner values 0, 5 and 10 and a band from 3 to 7, the first clip leaves 3, 3, 5, 10
        // and the second leaves 7, 3, 3, 5, 7.
        const ClipPolygon band = clip(clip(corners, true, lower), false, upper);
        if (band.size < 3)
            continue;
        std::vector<QPointF> polygon(band.size);
        for (int i = 0; i < band.size; ++i)
            polygon[i] = band.points[i].point;
        polygons.push_back(std::move(polygon));
    }
    return polygons;
}

QColor bandColour(int index, int count)
{
    // A single band has no position along the ramp, and count - 1 would divide by zero.
    if (count <= 1)
        return QColor::fromRgba(0xFF90EB9D);
    // Spreads the bands over the seven gaps between the eight ramp colours. Index 2 of 5 gives
    // 3.5, halfway between entries 3 and 4.
    const double x = double(index) / (count - 1) * 7;
    // The last band gives x = 7; held at 6 with t = 1, it reaches the final colour without reading
    // past the ramp.
    const int c = std::clamp(int(std::floor(x)), 0, 6);
    const double t = x - c;
    const QColor from = QColor::fromRgba(ramp[c]), to = QColor::fromRgba(ramp[c + 1]);
    return QColor(blend(from.red(), to.red(), t), blend(from.green(), to.green(), t), blend(from.blue(), to.blue(), t));
}

} // namespace drelk

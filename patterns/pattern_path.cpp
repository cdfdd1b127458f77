/*
 * Builds paths as lists of contours, converts them for Qt, and measures a contour by distance.
 * Segments store no start point: each begins where the one before it ended, so their order
 * matters. Measuring flattens a contour into points with a running length beside each, and lookups
 * then interpolate between two neighbouring points.
 */
#include "patterns/pattern_path.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace patterns {

namespace {

// Cubic segments are measured through this many chords: the hatch curves span a few
// units, so the chords lie within a thousandth of a unit of the curve.
constexpr int cubicChords = 128;

QPointF cubicAt(QPointF p0, QPointF c1, QPointF c2, QPointF p3, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p3;
}

} // namespace

PatternPath::Contour& PatternPath::current()
{
    // Drawing on after a close opens a new contour at the closed one's start, where closing left
    // the pen.
    if (contours_.empty() || contours_.back().closed)
        contours_.push_back(Contour{contours_.empty() ? QPointF() : contours_.back().start, {}, false});
    return contours_.back();
}

void PatternPath::moveTo(QPointF point)
{
    // A second moveTo in a row shifts the unused start instead of leaving an empty contour behind.
    if (!contours_.empty() && !contours_.back().closed && contours_.back().segments.empty())
        contours_.back().start = point;
    else
        contours_.push_back(Contour{point, {}, false});
}

void PatternPath::lineTo(QPointF point)
{
    current().segments.push_back(Segment{false, {}, {}, point});
}

void PatternPath::cubicTo(QPointF control1, QPointF control2, QPointF end)
{
    current().segments.push_back(Segment{.cubic = true, .control1 = control1, .control2 = control2, .end = end});
}

void PatternPath::close()
{
    if (!contours_.empty())
        contours_.back().closed = true;
}

QPainterPath PatternPath::toPainterPath() const
{
    QPainterPath path;
    for (const Contour& contour : contours_) {
        path.moveTo(contour.start);
        for (const Segment& segment : contour.segments) {
            if (segment.cubic)
                path.cubicTo(segment.control1, segment.control2, segment.end);
            else
                path.lineTo(segment.end);
        }
        if (contour.closed)
            path.closeSubpath();
    }
    return path;
}

ContourMeasure::ContourMeasure(const PatternPath::Contour& contour)
    : closed_(contour.closed)
{
    points_.push_back(contour.start);
    for (const PatternPath::Segment& segment : contour.segments) {
        const QPointF from = points_.back();
        if (segment.cubic) {
            // Starts at 1 because the segment's start is already the last point; at i = 128, t is
            // exactly 1 and gives the end.
            for (int i = 1; i <= cubicChords; ++i)
                points_.push_back(cubicAt(from, segment.control1, segment.control2, segment.end,
                                          double(i) / cubicChords));
        } else {
            points_.push_back(segment.end);
        }
    }
    // The closing side counts towards the length: a square of side 10 drawn with three lines and a
    // close measures 40, not 30.
    if (closed_ && points_.back() != contour.start)
        points_.push_back(contour.start);
    lengths_.reserve(points_.size());
    lengths_.push_back(0);
    for (size_t i = 1; i < points_.size(); ++i) {
        const QPointF d = points_[i] - points_[i - 1];
        lengths_.push_back(lengths_.back() + std::hypot(d.x(), d.y()));
    }
}

QPointF ContourMeasure::pointAt(double distance) const
{
    if (distance <= 0 || points_.size() == 1)
        return points_.front();
    if (distance >= length())
        return points_.back();
    // Finds the first point beyond the distance; the checks above keep i between 1 and the last
    // index. With lengths 0, 3, 7 and distance 5, i is 2 and t is (5 - 3) / 4 = 0.5, halfway along
    // the second chord.
    const auto after = std::upper_bound(lengths_.begin(), lengths_.end(), distance);
    const size_t i = size_t(after - lengths_.begin());
    const double span = lengths_[i] - lengths_[i - 1];
    const double t = span > 0 ? (distance - lengths_[i - 1]) / span : 0;
    return points_[i - 1] + t * (points_[i] - points_[i - 1]);
}

} // namespace patterns

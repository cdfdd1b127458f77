#pragma once
// Geometry along a section line: a list of plan points (easting, northing) on the project
// grid whose chainage starts at 0 at the first point.

#include <QPointF>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

struct LinePosition {
    double chainage = 0;
    // Signed distance from the line: positive on the left looking along rising chainage.
    double offset = 0;
};

// The nearest point of the line (the earlier segment of two equally near ones); a point
// beyond an end is measured to that end.
LinePosition chainageOf(QPointF point, const std::vector<QPointF>& line);
double lineLength(const std::vector<QPointF>& line);

using LevelAt = std::function<std::optional<double>(QPointF)>;
// The profile of a level function along the line as runs of (chainage, level), sampled
// every max(length / 400, 0.25) m from each segment's start and at the line's end; a gap
// in the levels ends a run, and runs of fewer than two points are dropped.
std::vector<std::vector<QPointF>> profileAlong(const LevelAt& levelAt, const std::vector<QPointF>& line);

} // namespace drelk

#pragma once
// Contours and colour bands of a triangulated value surface: a round interval, the
// levels, contour lines traced through the triangles and joined into polylines, the
// polygons of one band between two levels, and the band colour ramp. Pure computation.

#include "app/log/geometry/triangulation.h"

#include <QColor>
#include <QPointF>
#include <vector>

namespace drelk {

struct ContourLine {
    double level = 0;
    // In order; a closed line ends with a point at the place of its first.
    std::vector<QPointF> points;
};

// A round interval (1, 2, 2.5 or 5 times a power of ten) at least the span over
// `target`; 1 for a span of 0 or one that is not finite.
double niceInterval(double lowest, double highest, int target = 8);

// The multiples of the interval within the range, ascending, rounded to 6 decimals;
// none for an interval not above 0, a range that is not finite or over 501 levels.
std::vector<double> contourLevels(double lowest, double highest, double interval);

// The lines at each level, level by level. End points join when both coordinates
// round to the same tenth of a millimetre.
std::vector<ContourLine> traceContours(const Surface& surface, const std::vector<double>& levels);

// The parts of the triangles with values from `lower` to `upper`, each at least three
// points and not closed by a repeated point.
std::vector<std::vector<QPointF>> bandPolygons(const Surface& surface, double lower, double upper);

// Band `index` of `count` on the ramp from blue (lowest) to red (highest); light green
// for a single band. Opaque.
QColor bandColour(int index, int count);

} // namespace drelk

#pragma once
// Planar helpers of the fence diagram: chainages along a plan line, the plan point at a
// chainage, clipping a ring to a band of chainages or below a level, and ear clipping.
// In section space x is the chainage and y the RL; in plan space x east, y north.

#include "app/log/geometry/triangulation.h"

#include <QPointF>
#include <vector>

namespace drelk {

// The chainage at every vertex; [0] for an empty line.
std::vector<double> bendChainages(const std::vector<QPointF>& line);
// The plan point at a chainage, extending the first and last segments beyond the ends.
QPointF pointAt(const std::vector<QPointF>& line, double chainage);
// The part of the ring with x0 <= x <= x1, in the ring's orientation.
std::vector<QPointF> clipToSlab(const std::vector<QPointF>& ring, double x0, double x1);
// The part of the ring with y <= level.
std::vector<QPointF> clipBelow(const std::vector<QPointF>& ring, double level);
// Shoelace area, positive counter-clockwise.
double signedArea(const std::vector<QPointF>& ring);
// Index triples in the ring's own turning direction; at most n² passes.
std::vector<Triangle> earClip(const std::vector<QPointF>& ring);

} // namespace drelk

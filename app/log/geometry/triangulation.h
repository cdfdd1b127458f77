#pragma once
// Delaunay triangulation of scattered plan points carrying a value, the convex hull of
// a point set, an inverse-distance surface on a regular grid and the barycentric rule by
// which a value is read inside a triangle. Plan coordinates: x = easting, y = northing.

#include <QPointF>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

// Three indices into a point list; the orientation is not normalised.
using Triangle = std::array<int, 3>;

// An immutable triangulated value surface. Without triangles it is empty but still
// carries its points and values.
struct Surface {
    std::vector<QPointF> points;
    std::vector<double> values;
    std::vector<Triangle> triangles;

    bool isEmpty() const { return triangles.empty(); }
    // The value from the first triangle, in list order, that holds the point.
    std::optional<double> valueAt(QPointF p) const;
    // valueAt for many points, through a grid of the triangles built once.
    std::vector<std::optional<double>> valuesAt(const std::vector<QPointF>& targets) const;
    // Lowest and highest value; (+infinity, -infinity) without values.
    std::pair<double, double> range() const;
};

// Barycentric weights of p against the corners a, b, c; none for a degenerate triangle
// (|determinant| < 1e-12) or when any weight is below -1e-9, so a point on an edge, a
// corner or a hair outside still belongs to the triangle.
std::optional<std::array<double, 3>> barycentricWeights(QPointF p, QPointF a, QPointF b, QPointF c);

// Points that agree to the millimetre merged into the first of them, with the mean of
// their values; groups in order of first appearance.
std::pair<std::vector<QPointF>, std::vector<double>> mergeCoincident(
    const std::vector<QPointF>& points, const std::vector<double>& values);

// Bowyer-Watson triangulation of the merged points. Fewer than three merged points or
// collinear input give a surface without triangles.
Surface triangulate(const std::vector<QPointF>& points, const std::vector<double>& values);

// Monotone chain hull, counter-clockwise from the point of lowest x (lowest y among
// equals); points on hull edges and repeated points are left out.
std::vector<QPointF> convexHull(const std::vector<QPointF>& points);

// Distance from p to the segment a-b (to a when the segment has no length).
double distanceToSegment(QPointF p, QPointF a, QPointF b);

// Inverse-distance surface on a grid of 60 steps along the longer side of the data's
// box grown by `margin`, keeping the nodes inside the hull or within `margin` of it.
Surface idwSurface(const std::vector<QPointF>& points, const std::vector<double>& values, double margin);

} // namespace drelk

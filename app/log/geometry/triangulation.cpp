#include "app/log/geometry/triangulation.h"

#include "app/log/geometry/site_boundary.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <unordered_map>

namespace drelk {
namespace {

// A working triangle of the triangulation: corners, signed doubled area and the region
// of its circumcircle. The three outer vertices (indices n and above) stand for points
// at infinity in their directions: a finite outer triangle, however large, would cut
// into the circumcircles of slim triangles along the hull and leave them out. For a
// triangle with one outer vertex the circle becomes the open half-plane beyond its real
// edge (on the side the outer vertex's direction points to) plus the inside of that edge; for one with two it
// becomes the half-plane (x - p) . m > 0 through its real corner p, m being the limit
// direction of its centre; the first triangle, all three outer, holds everything.
struct WorkTri {
    int a = 0, b = 0, c = 0;
    double cross = 0;
    int outer = 0;     // number of outer vertices
    QPointF p, q;      // real corners: one outer: edge p-q; two outer: corner p
    double side = 0;   // one outer: which side of p-q the half-plane lies on
    QPointF centre;    // no outer: circumcentre; two outer: limit direction of the centre
    double radius2 = 0;
    bool infinite = false; // no outer, but the corners are collinear

    bool has(int v) const { return a == v || b == v || c == v; }
};

double crossOf(QPointF o, QPointF a, QPointF b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Circumcentre of a, b, c; none when they are (nearly) collinear.
std::optional<QPointF> circumcentre(QPointF a, QPointF b, QPointF c)
{
    const double d = 2.0 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
    if (std::abs(d) < 1e-18)
        return std::nullopt;
    const double A = a.x() * a.x() + a.y() * a.y();
    const double B = b.x() * b.x() + b.y() * b.y();
    const double C = c.x() * c.x() + c.y() * c.y();
    return QPointF(((b.y() - c.y()) * A + (c.y() - a.y()) * B + (a.y() - b.y()) * C) / d,
                   (A * (c.x() - b.x()) + B * (a.x() - c.x()) + C * (b.x() - a.x())) / d);
}

WorkTri makeTri(int a, int b, int c, const std::vector<QPointF>& pts, int n)
{
    const QPointF& pa = pts[size_t(a)];
    const QPointF& pb = pts[size_t(b)];
    const QPointF& pc = pts[size_t(c)];
    WorkTri t;
    t.a = a;
    t.b = b;
    t.c = c;
    t.cross = crossOf(pa, pb, pc);
    std::vector<int> real, outer;
    for (int v : {a, b, c})
        (v < n ? real : outer).push_back(v);
    t.outer = int(outer.size());
    if (t.outer == 1) {
        t.p = pts[size_t(real[0])];
        t.q = pts[size_t(real[1])];
        // The side of the outer vertex's direction; only for an edge parallel to that
        // direction does the side of the vertex itself decide.
        const QPointF& far = pts[size_t(outer[0])];
        t.side = crossOf(QPointF(0, 0), t.q - t.p, far);
        if (t.side == 0)
            t.side = crossOf(t.p, t.q, far);
    } else if (t.outer == 2) {
        t.p = pts[size_t(real[0])];
        t.centre = circumcentre(QPointF(0, 0), pts[size_t(outer[0])], pts[size_t(outer[1])]).value_or(QPointF());
    } else if (t.outer == 0) {
        const auto centre = circumcentre(pa, pb, pc);
        if (!centre) {
            t.infinite = true;
            t.radius2 = std::numeric_limits<double>::infinity();
            return t;
        }
        t.centre = *centre;
        const QPointF d = pa - t.centre;
        t.radius2 = d.x() * d.x() + d.y() * d.y();
    }
    return t;
}

bool strictlyInCircle(const WorkTri& t, QPointF x)
{
    switch (t.outer) {
    case 3:
        return true;
    case 2:
        return QPointF::dotProduct(x - t.p, t.centre) > 0;
    case 1: {
        // A point within rounding of the edge's line counts as on it: taking it for
        // beyond would join it to the edge in a flat triangle that no later point
        // could remove.
        const double s = crossOf(t.p, t.q, x);
        const QPointF pq = t.q - t.p, px = x - t.p;
        if (std::abs(s) > 1e-12 * std::hypot(pq.x(), pq.y()) * std::hypot(px.x(), px.y()))
            return (s > 0) == (t.side > 0) && t.side != 0;
        return QPointF::dotProduct(x - t.p, t.q - t.p) > 0 && QPointF::dotProduct(x - t.q, t.p - t.q) > 0;
    }
    default:
        break;
    }
    if (t.infinite)
        return false;
    const double dx = x.x() - t.centre.x();
    const double dy = x.y() - t.centre.y();
    return dx * dx + dy * dy < t.radius2 * 0.999999999999;
}

struct KeyHash {
    size_t operator()(const std::pair<double, double>& k) const
    {
        const size_t h = std::hash<double>{}(k.first);
        return h ^ (std::hash<double>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

} // namespace

std::optional<double> Surface::valueAt(QPointF p) const
{
    for (const Triangle& t : triangles) {
        const auto w = barycentricWeights(p, points[size_t(t[0])], points[size_t(t[1])], points[size_t(t[2])]);
        if (w)
            return (*w)[0] * values[size_t(t[0])] + (*w)[1] * values[size_t(t[1])] + (*w)[2] * values[size_t(t[2])];
    }
    return std::nullopt;
}

std::pair<double, double> Surface::range() const
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (double v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return {lo, hi};
}

std::optional<std::array<double, 3>> barycentricWeights(QPointF p, QPointF a, QPointF b, QPointF c)
{
    const double det = (b.y() - c.y()) * (a.x() - c.x()) + (a.y() - c.y()) * (c.x() - b.x());
    if (std::abs(det) < 1e-12)
        return std::nullopt;
    const double wa = ((b.y() - c.y()) * (p.x() - c.x()) + (c.x() - b.x()) * (p.y() - c.y())) / det;
    if (wa < -1e-9)
        return std::nullopt;
    const double wb = ((c.y() - a.y()) * (p.x() - c.x()) + (a.x() - c.x()) * (p.y() - c.y())) / det;
    if (wb < -1e-9)
        return std::nullopt;
    const double wc = 1.0 - wa - wb;
    if (wc < -1e-9)
        return std::nullopt;
    return std::array<double, 3>{wa, wb, wc};
}

std::pair<std::vector<QPointF>, std::vector<double>> mergeCoincident(
    const std::vector<QPointF>& points, const std::vector<double>& values)
{
    std::unordered_map<std::pair<double, double>, size_t, KeyHash> groupOf;
    std::vector<QPointF> merged;
    std::vector<double> sums;
    std::vector<int> counts;
    const size_t n = std::min(points.size(), values.size());
    for (size_t i = 0; i < n; ++i) {
        // Adding 0.0 folds -0 into +0 so both halves of the origin share a key.
        const std::pair<double, double> key{std::round(points[i].x() * 1000.0) + 0.0,
                                            std::round(points[i].y() * 1000.0) + 0.0};
        const auto [it, added] = groupOf.try_emplace(key, merged.size());
        if (added) {
            merged.push_back(points[i]);
            sums.push_back(values[i]);
            counts.push_back(1);
        } else {
            sums[it->second] += values[i];
            ++counts[it->second];
        }
    }
    for (size_t g = 0; g < sums.size(); ++g)
        sums[g] /= counts[g];
    return {std::move(merged), std::move(sums)};
}

Surface triangulate(const std::vector<QPointF>& points, const std::vector<double>& values)
{
    auto [merged, mergedValues] = mergeCoincident(points, values);
    Surface result{.points = std::move(merged), .values = std::move(mergedValues), .triangles = {}};
    const int n = int(result.points.size());
    if (n < 3)
        return result;

    double minX = result.points[0].x(), maxX = minX, minY = result.points[0].y(), maxY = minY;
    for (const QPointF& p : result.points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const QPointF centre((minX + maxX) / 2, (minY + maxY) / 2);
    std::vector<QPointF> work;
    work.reserve(size_t(n) + 3);
    for (const QPointF& p : result.points)
        work.push_back(p - centre);
    const double u = 20.0 * std::max(maxX - minX, maxY - minY) + 1.0;
    work.emplace_back(-u, -u);
    work.emplace_back(u, -u);
    work.emplace_back(0.0, u);

    std::vector<WorkTri> tris{makeTri(n, n + 1, n + 2, work, n)};
    std::vector<WorkTri> bad;
    std::vector<std::pair<int, int>> edges;
    for (int k = 0; k < n; ++k) {
        const QPointF p = work[size_t(k)];
        bad.clear();
        for (const WorkTri& t : tris)
            if (strictlyInCircle(t, p))
                bad.push_back(t);
        edges.clear();
        for (size_t i = 0; i < bad.size(); ++i) {
            const WorkTri& t = bad[i];
            for (const auto& [s, e] : {std::pair{t.a, t.b}, std::pair{t.b, t.c}, std::pair{t.c, t.a}}) {
                bool shared = false;
                for (size_t j = 0; j < bad.size() && !shared; ++j)
                    shared = j != i && bad[j].has(s) && bad[j].has(e);
                if (!shared)
                    edges.emplace_back(s, e);
            }
        }
        std::erase_if(tris, [&](const WorkTri& t) { return strictlyInCircle(t, p); });
        for (const auto& [s, e] : edges)
            tris.push_back(makeTri(s, e, k, work, n));
    }

    for (const WorkTri& t : tris)
        if (t.a < n && t.b < n && t.c < n && std::abs(t.cross) > 1e-9)
            result.triangles.push_back({t.a, t.b, t.c});
    return result;
}

std::vector<QPointF> convexHull(const std::vector<QPointF>& points)
{
    std::vector<QPointF> sorted = points;
    std::sort(sorted.begin(), sorted.end(), [](const QPointF& l, const QPointF& r) {
        const auto byX = std::strong_order(l.x(), r.x());
        return byX != 0 ? byX < 0 : std::strong_order(l.y(), r.y()) < 0;
    });
    if (sorted.size() < 3)
        return sorted;
    const auto turn = [](QPointF o, QPointF a, QPointF b) {
        return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
    };
    const auto chain = [&](auto begin, auto end) {
        std::vector<QPointF> c;
        for (auto it = begin; it != end; ++it) {
            while (c.size() >= 2 && turn(c[c.size() - 2], c.back(), *it) <= 0)
                c.pop_back();
            c.push_back(*it);
        }
        c.pop_back();
        return c;
    };
    std::vector<QPointF> hull = chain(sorted.begin(), sorted.end());
    const std::vector<QPointF> upper = chain(sorted.rbegin(), sorted.rend());
    hull.insert(hull.end(), upper.begin(), upper.end());
    return hull;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const QPointF ap = p - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? QPointF::dotProduct(ap, ab) / len2 : 0.0;
    if (t <= 0)
        return std::hypot(ap.x(), ap.y());
    if (t >= 1)
        return std::hypot(p.x() - b.x(), p.y() - b.y());
    // Between the ends the distance to the line, which is exactly 0 for a point on it.
    return std::abs(ab.x() * ap.y() - ab.y() * ap.x()) / std::sqrt(len2);
}

Surface idwSurface(const std::vector<QPointF>& points, const std::vector<double>& values, double margin)
{
    auto [merged, mergedValues] = mergeCoincident(points, values);
    Surface result{.points = {}, .values = {}, .triangles = {}};
    if (merged.size() < 3)
        return Surface{.points = std::move(merged), .values = std::move(mergedValues), .triangles = {}};

    const std::vector<QPointF> hull = convexHull(merged);
    const QRectF box = polygonBounds(merged);
    const double W = box.width() + 2 * margin;
    const double H = box.height() + 2 * margin;
    const double r = std::max(W, H) / 60.0;
    if (!(r > 0))
        return Surface{.points = std::move(merged), .values = std::move(mergedValues), .triangles = {}};
    const int columns = int(std::ceil(W / r));
    const int rows = int(std::ceil(H / r));

    const auto near = [&](QPointF node) {
        if (polygonContains(hull, node))
            return true;
        for (size_t i = 0; i < hull.size(); ++i)
            if (distanceToSegment(node, hull[i], hull[(i + 1) % hull.size()]) <= margin)
                return true;
        return false;
    };
    const auto valueAtNode = [&](QPointF node) {
        double sumW = 0, sumWV = 0;
        for (size_t i = 0; i < merged.size(); ++i) {
            const QPointF d = node - merged[i];
            const double d2 = d.x() * d.x() + d.y() * d.y();
            if (std::sqrt(d2) < 1e-6)
                return mergedValues[i];
        }
        for (size_t i = 0; i < merged.size(); ++i) {
            const QPointF d = node - merged[i];
            const double w = 1.0 / (d.x() * d.x() + d.y() * d.y());
            sumW += w;
            sumWV += w * mergedValues[i];
        }
        return sumWV / sumW;
    };

    const int stride = columns + 1;
    std::vector<int> index(size_t(rows + 1) * size_t(stride), -1);
    for (int j = 0; j <= rows; ++j) {
        for (int k = 0; k <= columns; ++k) {
            const QPointF node(box.left() - margin + k * r, box.top() - margin + j * r);
            if (!near(node))
                continue;
            index[size_t(j * stride + k)] = int(result.points.size());
            result.points.push_back(node);
            result.values.push_back(valueAtNode(node));
        }
    }
    for (int j = 0; j < rows; ++j) {
        for (int k = 0; k < columns; ++k) {
            const int a = index[size_t(j * stride + k)];
            const int b = index[size_t(j * stride + k + 1)];
            const int c = index[size_t((j + 1) * stride + k + 1)];
            const int d = index[size_t((j + 1) * stride + k)];
            if (a >= 0 && b >= 0 && c >= 0)
                result.triangles.push_back({a, b, c});
            if (a >= 0 && c >= 0 && d >= 0)
                result.triangles.push_back({a, c, d});
        }
    }
    return result;
}

} // namespace drelk

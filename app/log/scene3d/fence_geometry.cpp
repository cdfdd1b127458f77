/*
 * Measures, clips and triangulates point lists in the plane. Chainages are summed segment lengths,
 * and pointAt walks the same sums to get back to a point. The clippers treat a ring as closed,
 * without a repeated first point, and walk each edge from the previous vertex. Ear clipping takes
 * its turning direction from the sign of the shoelace area and answers with indices into the ring
 * it was given.
 */
#include "app/log/scene3d/fence_geometry.h"

#include <cmath>

namespace drelk {

namespace {

double cross(QPointF a, QPointF b, QPointF c)
{
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

// One half-plane pass: keeps the points `inside` holds, adding the crossings `cut` gives.
template <class Inside, class Cut>
std::vector<QPointF> clip(const std::vector<QPointF>& points, Inside inside, Cut cut)
{
    std::vector<QPointF> out;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF p = points[i];
        // For i = 0 this wraps to the last vertex, so the closing edge is clipped too. A crossing
        // on the edge from q to p goes out before p, which keeps the ring's order.
        const QPointF q = points[(i + n - 1) % n];
        if (inside(p)) {
            if (!inside(q))
                out.push_back(cut(q, p));
            out.push_back(p);
        } else if (inside(q)) {
            out.push_back(cut(q, p));
        }
    }
    return out;
}

// Called only for edges with one end on each side of x, so the divisor is not zero.
QPointF atX(QPointF a, QPointF b, double x)
{
    return {x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x())};
}

} // namespace

std::vector<double> bendChainages(const std::vector<QPointF>& line)
{
    std::vector<double> chain{0};
    // The points (0, 0), (3, 4), (3, 10) give 0, 5, 11.
    for (std::size_t i = 1; i < line.size(); ++i)
        chain.push_back(chain.back() + std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y()));
    return chain;
}

QPointF pointAt(const std::vector<QPointF>& line, double chainage)
{
    if (line.empty())
        return {0, 0};
    if (line.size() == 1)
        return line.front();
    double a = 0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF p = line[i];
        const QPointF d = line[i + 1] - p;
        const double length = std::hypot(d.x(), d.y());
        // The first segment also takes negative chainages and the last takes whatever is left,
        // with t unclamped. On (0, 0), (10, 0), (10, 10), chainage -5 gives t = -0.5 and (-5, 0),
        // while 25 gives t = 1.5 on the second segment and (10, 15).
        if (chainage <= a + length || i + 2 == line.size()) {
            const double t = length == 0 ? 0 : (chainage - a) / length;
            return p + d * t;
        }
        a += length;
    }
    return line.back();
}

std::vector<QPointF> clipToSlab(const std::vector<QPointF>& ring, double x0, double x1)
{
    const auto low = clip(
        ring, [x0](QPointF p) { return p.x() >= x0; }, [x0](QPointF q, QPointF p) { return atX(q, p, x0); });
    return clip(
        low, [x1](QPointF p) { return p.x() <= x1; }, [x1](QPointF q, QPointF p) { return atX(q, p, x1); });
}

std::vector<QPointF> clipBelow(const std::vector<QPointF>& ring, double level)
{
    const auto cut = [level](QPointF q, QPointF p) {
        return QPointF(q.x() + (p.x() - q.x()) * (level - q.y()) / (p.y() - q.y()), level);
    };
    std::vector<QPointF> out;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF p = ring[i];
        const QPointF q = ring[(i + n - 1) % n];
        // A vertex exactly on the level counts as below. One whose y is NaN passes neither test,
        // so it is dropped, and its edges add no crossing.
        if (p.y() > level) {
            if (q.y() <= level)
                out.push_back(cut(q, p));
        } else if (p.y() <= level) {
            if (q.y() > level)
                out.push_back(cut(q, p));
            out.push_back(p);
        }
    }
    return out;
}

double signedArea(const std::vector<QPointF>& ring)
{
    double sum = 0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF a = ring[i];
        const QPointF b = ring[(i + 1) % n];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

std::vector<Triangle> earClip(const std::vector<QPointF>& ring)
{
    const int n = static_cast<int>(ring.size());
    std::vector<Triangle> out;
    if (n < 3)
        return out;
    const bool ccw = signedArea(ring) > 0;
    // Nearly straight corners are not convex, so they never become ears. The same strict test lets
    // a vertex on a candidate's edge pass without blocking it.
    const auto convex = [ccw](double c) { return ccw ? c > 1e-12 : c < -1e-12; };
    const auto inside = [&](QPointF p, QPointF a, QPointF b, QPointF c) {
        return convex(cross(a, b, p)) && convex(cross(b, c, p)) && convex(cross(c, a, p));
    };
    std::vector<int> remaining(n);
    for (int i = 0; i < n; ++i)
        remaining[i] = i;
    const long long limit = static_cast<long long>(n) * n;
    for (long long pass = 0; remaining.size() > 3 && pass < limit; ++pass) {
        const int m = static_cast<int>(remaining.size());
        bool found = false;
        for (int j = 0; j < m && !found; ++j) {
            const int prev = remaining[(j - 1 + m) % m];
            const int cur = remaining[j];
            const int next = remaining[(j + 1) % m];
            const QPointF a = ring[prev], b = ring[cur], c = ring[next];
            if (!convex(cross(a, b, c)))
                continue;
            bool ear = true;
            for (int k : remaining)
                if (k != prev && k != cur && k != next && inside(ring[k], a, b, c)) {
                    ear = false;
                    break;
                }
            if (ear) {
                // For a counter-clockwise unit square the first ear is {3, 0, 1}, and {1, 2, 3} is
                // left for the end.
                out.push_back({prev, cur, next});
                remaining.erase(remaining.begin() + j);
                found = true;
            }
        }
        // With no ear to cut, one index is dropped without a triangle. Each pass thus shortens the
        // list and the loop ends, but the result may then hold fewer than n - 2 triangles.
        if (!found)
            remaining.erase(remaining.begin());
    }
    if (remaining.size() == 3)
        out.push_back({remaining[0], remaining[1], remaining[2]});
    return out;
}

} // namespace drelk

#include "app/log/geometry/triangulation.h"

#include "app/log/geometry/site_boundary.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <unordered_map>

namespace drelk {
namespace {

// Exact signs of the few polynomials the triangulation decides by. A floating-point
// value is trusted when it clears its error bound; otherwise the value is summed again
// exactly as an expansion (a list of non-overlapping doubles of increasing magnitude,
// whose largest component carries the sign). Without exact decisions, points laid out on
// a regular lattice far from the origin give contradictory in-circle answers and the
// triangles overlap.
using Expansion = std::vector<double>;

Expansion grow(const Expansion& e, double b)
{
    Expansion h;
    h.reserve(e.size() + 1);
    double q = b;
    for (double ei : e) {
        const double sum = q + ei;
        const double bv = sum - q;
        const double err = (q - (sum - bv)) + (ei - bv);
        q = sum;
        if (err != 0)
            h.push_back(err);
    }
    if (q != 0 || h.empty())
        h.push_back(q);
    return h;
}

Expansion add(Expansion e, const Expansion& f)
{
    for (double x : f)
        e = grow(e, x);
    return e;
}

Expansion negate(Expansion e)
{
    for (double& x : e)
        x = -x;
    return e;
}

Expansion scale(const Expansion& e, double b)
{
    Expansion r;
    for (double x : e) {
        const double prod = x * b;
        r = grow(grow(r, std::fma(x, b, -prod)), prod);
    }
    return r;
}

Expansion multiply(const Expansion& e, const Expansion& f)
{
    Expansion r;
    for (double x : f)
        r = add(std::move(r), scale(e, x));
    return r;
}

Expansion difference(double a, double b) { return grow(Expansion{a}, -b); }

int signOf(const Expansion& e) { return e.back() > 0 ? 1 : (e.back() < 0 ? -1 : 0); }

int signOf(double d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

// Sign of (a - c) x (b - c): positive when a, b, c turn counter-clockwise.
int orientSign(QPointF a, QPointF b, QPointF c)
{
    const double left = (a.x() - c.x()) * (b.y() - c.y());
    const double right = (a.y() - c.y()) * (b.x() - c.x());
    const double det = left - right;
    if (std::abs(det) > 1e-15 * (std::abs(left) + std::abs(right)))
        return signOf(det);
    return signOf(add(multiply(difference(a.x(), c.x()), difference(b.y(), c.y())),
                      negate(multiply(difference(a.y(), c.y()), difference(b.x(), c.x())))));
}

// Sign of (u - v) . (w - z).
int dotSign(QPointF u, QPointF v, QPointF w, QPointF z)
{
    const double px = (u.x() - v.x()) * (w.x() - z.x());
    const double py = (u.y() - v.y()) * (w.y() - z.y());
    if (std::abs(px + py) > 1e-15 * (std::abs(px) + std::abs(py)))
        return signOf(px + py);
    return signOf(add(multiply(difference(u.x(), v.x()), difference(w.x(), z.x())),
                      multiply(difference(u.y(), v.y()), difference(w.y(), z.y()))));
}

// Positive when d lies inside the circle through the counter-clockwise a, b, c.
int incircleSign(QPointF a, QPointF b, QPointF c, QPointF d)
{
    const double adx = a.x() - d.x(), ady = a.y() - d.y();
    const double bdx = b.x() - d.x(), bdy = b.y() - d.y();
    const double cdx = c.x() - d.x(), cdy = c.y() - d.y();
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdx * cdy - cdx * bdy) + blift * (cdx * ady - adx * cdy) +
                       clift * (adx * bdy - bdx * ady);
    const double permanent = alift * (std::abs(bdx * cdy) + std::abs(cdx * bdy)) +
                             blift * (std::abs(cdx * ady) + std::abs(adx * cdy)) +
                             clift * (std::abs(adx * bdy) + std::abs(bdx * ady));
    if (std::abs(det) > 1e-13 * permanent)
        return signOf(det);
    const Expansion ax = difference(a.x(), d.x()), ay = difference(a.y(), d.y());
    const Expansion bx = difference(b.x(), d.x()), by = difference(b.y(), d.y());
    const Expansion cx = difference(c.x(), d.x()), cy = difference(c.y(), d.y());
    const auto lift = [](const Expansion& x, const Expansion& y) { return add(multiply(x, x), multiply(y, y)); };
    const auto cross = [](const Expansion& x1, const Expansion& y1, const Expansion& x2, const Expansion& y2) {
        return add(multiply(x1, y2), negate(multiply(x2, y1)));
    };
    Expansion sum = multiply(lift(ax, ay), cross(bx, by, cx, cy));
    sum = add(std::move(sum), multiply(lift(bx, by), cross(cx, cy, ax, ay)));
    sum = add(std::move(sum), multiply(lift(cx, cy), cross(ax, ay, bx, by)));
    return signOf(sum);
}

// A working triangle of the triangulation: corners, signed doubled area and what its
// circumcircle needs. The three outer vertices (indices n to n + 2, in the directions
// (-1, -1), (1, -1) and (0, 1)) stand for points at infinity: a finite outer triangle,
// however large, cuts into the circumcircles of slim triangles along the hull and
// leaves them out. With one outer vertex the circle becomes the open half-plane beyond
// the real edge p-q, on the side the outer direction points to, plus the inside of the
// edge. With two it becomes the half-plane (x - p) . m > 0 through the real corner p, m
// being the limit direction of the centre; on its boundary line the next term of the
// circle decides. The first triangle, all three outer, holds everything.
struct WorkTri {
    int a = 0, b = 0, c = 0;
    double cross = 0;
    int outer = 0;   // number of outer vertices
    int pair = 0;    // two outer: 0 for (n, n+1), 1 for (n+1, n+2), 2 for (n, n+2)
    int side = 0;    // one outer: the half-plane's side of p-q; none: orientation
    QPointF p, q;    // real corners: one outer: edge p-q; two outer: corner p
    QPointF ra, rb, rc; // no outer: the corners

    bool has(int v) const { return a == v || b == v || c == v; }
};

WorkTri makeTri(int a, int b, int c, const std::vector<QPointF>& pts, int n)
{
    WorkTri t;
    t.a = a;
    t.b = b;
    t.c = c;
    const QPointF& pa = pts[size_t(a)];
    const QPointF& pb = pts[size_t(b)];
    const QPointF& pc = pts[size_t(c)];
    t.cross = (pb.x() - pa.x()) * (pc.y() - pa.y()) - (pb.y() - pa.y()) * (pc.x() - pa.x());
    std::vector<int> real, outer;
    for (int v : {a, b, c})
        (v < n ? real : outer).push_back(v);
    t.outer = int(outer.size());
    if (t.outer == 0) {
        t.ra = pa;
        t.rb = pb;
        t.rc = pc;
        t.side = orientSign(pa, pb, pc);
    } else if (t.outer == 1) {
        t.p = pts[size_t(real[0])];
        t.q = pts[size_t(real[1])];
        const QPointF far = pts[size_t(outer[0])];
        // The side of the outer direction; for an edge parallel to it, the side of the
        // outer vertex itself.
        t.side = signOf(add(scale(difference(t.q.x(), t.p.x()), far.y()),
                            negate(scale(difference(t.q.y(), t.p.y()), far.x()))));
        if (t.side == 0)
            t.side = orientSign(t.p, t.q, far);
    } else if (t.outer == 2) {
        t.p = pts[size_t(real[0])];
        const int lo = std::min(outer[0], outer[1]) - n;
        const int hi = std::max(outer[0], outer[1]) - n;
        t.pair = lo == 0 ? (hi == 1 ? 0 : 2) : 1;
    }
    return t;
}

bool strictlyInCircle(const WorkTri& t, QPointF x)
{
    switch (t.outer) {
    case 3:
        return true;
    case 2: {
        // m = (0, -1), (3, 1) or (-3, 1); on the line, the constant term of the centre
        // gives |x|^2 - |p|^2 + k (x.x - p.x) < 0.
        static constexpr double mx[] = {0, 3, -3}, my[] = {-1, 1, 1};
        const Expansion dx = difference(x.x(), t.p.x()), dy = difference(x.y(), t.p.y());
        const double approx = mx[t.pair] * (x.x() - t.p.x()) + my[t.pair] * (x.y() - t.p.y());
        const double bound = 1e-15 * (std::abs(mx[t.pair] * (x.x() - t.p.x())) + std::abs(x.y() - t.p.y()));
        const int along = std::abs(approx) > bound ? signOf(approx)
                                                   : signOf(add(scale(dx, mx[t.pair]), scale(dy, my[t.pair])));
        if (along != 0)
            return along > 0;
        Expansion e = add(multiply(Expansion{x.x()}, Expansion{x.x()}), multiply(Expansion{x.y()}, Expansion{x.y()}));
        e = add(std::move(e), negate(add(multiply(Expansion{t.p.x()}, Expansion{t.p.x()}),
                                         multiply(Expansion{t.p.y()}, Expansion{t.p.y()}))));
        if (t.pair == 0)
            return signOf(e) < 0; // the circle is symmetric: a tie here lies on it
        const double k = t.pair == 1 ? 3 : -3;
        const Expansion kxy = add(scale(Expansion{t.p.x()}, k), Expansion{t.p.y()}); // k p.x + p.y
        const Expansion towards = t.pair == 1 ? dx : negate(dx);
        e = add(std::move(e), multiply(kxy, towards));
        if (signOf(e) != 0)
            return signOf(e) < 0;
        // Still a tie: the centre's term in 1/u decides; inside when
        // ((k p.x + p.y)(2k/3 p.x + p.y) - |p|^2) times dx (k = 3) or -dx (k = -3) is negative.
        Expansion v = multiply(kxy, add(scale(Expansion{t.p.x()}, k * 2 / 3), Expansion{t.p.y()}));
        v = add(std::move(v), negate(add(multiply(Expansion{t.p.x()}, Expansion{t.p.x()}),
                                         multiply(Expansion{t.p.y()}, Expansion{t.p.y()}))));
        return signOf(multiply(v, towards)) < 0;
    }
    case 1: {
        const int s = orientSign(t.p, t.q, x);
        if (s != 0)
            return s == t.side;
        return dotSign(x, t.p, t.q, t.p) > 0 && dotSign(x, t.q, t.p, t.q) > 0;
    }
    default:
        // Collinear corners never hold a point.
        return t.side != 0 && incircleSign(t.ra, t.rb, t.rc, x) * t.side > 0;
    }
}

struct KeyHash {
    size_t operator()(const std::pair<double, double>& k) const
    {
        const size_t h = std::hash<double>{}(k.first);
        return h ^ (std::hash<double>{}(k.second) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};

std::optional<double> valueInTriangle(const Surface& s, const Triangle& t, QPointF p)
{
    const auto w = barycentricWeights(p, s.points[size_t(t[0])], s.points[size_t(t[1])], s.points[size_t(t[2])]);
    if (!w)
        return std::nullopt;
    return (*w)[0] * s.values[size_t(t[0])] + (*w)[1] * s.values[size_t(t[1])] + (*w)[2] * s.values[size_t(t[2])];
}

} // namespace

std::optional<double> Surface::valueAt(QPointF p) const
{
    for (const Triangle& t : triangles)
        if (const auto value = valueInTriangle(*this, t, p))
            return value;
    return std::nullopt;
}

std::vector<std::optional<double>> Surface::valuesAt(const std::vector<QPointF>& targets) const
{
    std::vector<std::optional<double>> result(targets.size());
    if (triangles.empty())
        return result;
    // Each triangle is listed, in list order, in every cell its box touches; the box is
    // grown past the hair outside that barycentricWeights still accepts. A cell's list
    // then holds every triangle that can answer there, first one first.
    std::vector<QRectF> boxes;
    boxes.reserve(triangles.size());
    QRectF all;
    for (const Triangle& t : triangles) {
        const QPointF a = points[size_t(t[0])], b = points[size_t(t[1])], c = points[size_t(t[2])];
        const double left = std::min({a.x(), b.x(), c.x()}), right = std::max({a.x(), b.x(), c.x()});
        const double top = std::min({a.y(), b.y(), c.y()}), bottom = std::max({a.y(), b.y(), c.y()});
        const double pad = 1e-6 * std::max(right - left, bottom - top) +
                           1e-12 * std::max({std::abs(left), std::abs(right), std::abs(top), std::abs(bottom)});
        boxes.emplace_back(QPointF(left - pad, top - pad), QPointF(right + pad, bottom + pad));
        all = all.isNull() ? boxes.back() : all.united(boxes.back());
    }
    const int side = std::max(1, int(std::sqrt(double(triangles.size()))));
    const double cellW = all.width() / side, cellH = all.height() / side;
    const auto column = [&](double x) { return std::clamp(cellW > 0 ? int((x - all.left()) / cellW) : 0, 0, side - 1); };
    const auto row = [&](double y) { return std::clamp(cellH > 0 ? int((y - all.top()) / cellH) : 0, 0, side - 1); };
    std::vector<std::vector<int>> cells(size_t(side) * size_t(side));
    for (size_t i = 0; i < boxes.size(); ++i)
        for (int j = row(boxes[i].top()); j <= row(boxes[i].bottom()); ++j)
            for (int k = column(boxes[i].left()); k <= column(boxes[i].right()); ++k)
                cells[size_t(j) * size_t(side) + size_t(k)].push_back(int(i));
    for (size_t i = 0; i < targets.size(); ++i) {
        const QPointF p = targets[i];
        if (!(p.x() >= all.left() && p.x() <= all.right() && p.y() >= all.top() && p.y() <= all.bottom()))
            continue;
        for (int t : cells[size_t(row(p.y())) * size_t(side) + size_t(column(p.x()))])
            if (boxes[size_t(t)].contains(p) && (result[i] = valueInTriangle(*this, triangles[size_t(t)], p)))
                break;
    }
    return result;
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

    // Points all on one line make no triangle; saying so at once spares the insertions,
    // which on such input decide every test exactly.
    const QPointF first = result.points[0], second = result.points[1];
    if (std::all_of(result.points.begin() + 2, result.points.end(),
                    [&](const QPointF& p) { return orientSign(first, second, p) == 0; }))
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
    const auto valueAtNode = [&merged = merged, &mergedValues = mergedValues](QPointF node) {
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

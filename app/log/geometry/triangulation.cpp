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

    // Triangles are kept in order of creation, retired ones marked dead, so the result
    // lists the survivors in the order the insertions made them. Each triangle knows its
    // neighbours across a-b, b-c and c-a (-1 on the outside of the first triangle).
    std::vector<WorkTri> tris{makeTri(n, n + 1, n + 2, work, n)};
    std::vector<std::array<int, 3>> across{{-1, -1, -1}};
    std::vector<char> dead{0};
    std::vector<int> seen{-1}, cavity{-1};
    std::vector<int> bad, pending;
    std::vector<int> firstNew(size_t(n) + 3, -1);
    const auto edgeOf = [&](int t, int s, int e) {
        const WorkTri& w = tris[size_t(t)];
        const int corners[] = {w.a, w.b, w.c};
        for (int i = 0; i < 3; ++i)
            if ((corners[i] == s && corners[(i + 1) % 3] == e) || (corners[i] == e && corners[(i + 1) % 3] == s))
                return i;
        return -1;
    };
    const auto link = [&](int t, int s, int e, int other) {
        if (t >= 0)
            across[size_t(t)][size_t(edgeOf(t, s, e))] = other;
    };
    // Grids of 1, 2, 4, ... cells a side remember the last point inserted in each cell,
    // and each point a live triangle at it, so a walk starts from the last point of the
    // finest cell that has one, close to where the next point goes.
    const double extent = std::max(maxX - minX, maxY - minY) * (1 + 1e-9) + 1e-300;
    std::vector<std::vector<int>> levels;
    for (int side = 1; side * side <= 4 * n; side *= 2)
        levels.emplace_back(size_t(side) * size_t(side), -1);
    std::vector<int> pointTri(size_t(n) + 3, 0);
    for (int k = 0; k < n; ++k) {
        const QPointF p = work[size_t(k)];
        int at = 0;
        const double fx = std::clamp((p.x() + centre.x() - minX) / extent, 0.0, 1.0);
        const double fy = std::clamp((p.y() + centre.y() - minY) / extent, 0.0, 1.0);
        for (size_t level = 0; level < levels.size(); ++level) {
            const int side = 1 << level;
            int& inCell = levels[level][size_t(std::min(int(fy * side), side - 1)) * size_t(side) +
                                        size_t(std::min(int(fx * side), side - 1))];
            if (inCell >= 0)
                at = pointTri[size_t(inCell)];
            inCell = k;
        }
        // Walk towards p until a triangle whose circle holds p; every triangle crossed on
        // the way to the one holding p would do. Outer vertices steer the walk by their
        // working positions, which only affects how quickly it arrives; a walk that runs
        // too long gives way to a scan of all triangles.
        int start = -1;
        for (size_t step = 0; step < tris.size() && at >= 0; ++step) {
            if (strictlyInCircle(tris[size_t(at)], p)) {
                start = at;
                break;
            }
            const WorkTri& t = tris[size_t(at)];
            const int corners[] = {t.a, t.b, t.c};
            const int turn = orientSign(work[size_t(t.a)], work[size_t(t.b)], work[size_t(t.c)]);
            int next = -1;
            for (int j = 0; j < 3 && next < 0; ++j) {
                const int i = (j + k + int(step)) % 3;
                if (orientSign(work[size_t(corners[i])], work[size_t(corners[(i + 1) % 3])], p) == -turn)
                    next = across[size_t(at)][size_t(i)];
            }
            at = next;
        }
        for (size_t t = 0; start < 0 && t < tris.size(); ++t)
            if (!dead[t] && strictlyInCircle(tris[t], p))
                start = int(t);

        // The triangles whose circles hold p form one connected cavity around it.
        bad.clear();
        pending.assign(1, start);
        seen[size_t(start)] = k;
        cavity[size_t(start)] = k;
        while (!pending.empty()) {
            const int t = pending.back();
            pending.pop_back();
            bad.push_back(t);
            for (int nb : across[size_t(t)]) {
                if (nb < 0 || seen[size_t(nb)] == k)
                    continue;
                seen[size_t(nb)] = k;
                if (strictlyInCircle(tris[size_t(nb)], p)) {
                    cavity[size_t(nb)] = k;
                    pending.push_back(nb);
                }
            }
        }
        std::sort(bad.begin(), bad.end());

        // Fan p to the cavity's rim, edge by edge in the order of the retired triangles.
        const size_t firstMade = tris.size();
        for (int t : bad) {
            dead[size_t(t)] = 1;
            const WorkTri old = tris[size_t(t)];
            const std::array<int, 3> outside = across[size_t(t)];
            const int corners[] = {old.a, old.b, old.c};
            for (int i = 0; i < 3; ++i) {
                const int nb = outside[size_t(i)];
                if (nb >= 0 && cavity[size_t(nb)] == k)
                    continue;
                const int s = corners[i], e = corners[(i + 1) % 3];
                const int made = int(tris.size());
                tris.push_back(makeTri(s, e, k, work, n));
                across.push_back({nb, -1, -1});
                dead.push_back(0);
                seen.push_back(-1);
                cavity.push_back(-1);
                link(nb, s, e, made);
                pointTri[size_t(s)] = pointTri[size_t(e)] = pointTri[size_t(k)] = made;
                for (const int v : {s, e}) {
                    const int other = firstNew[size_t(v)];
                    if (other < 0) {
                        firstNew[size_t(v)] = made;
                        continue;
                    }
                    link(made, v, k, other);
                    link(other, v, k, made);
                }
            }
        }
        for (size_t t = firstMade; t < tris.size(); ++t)
            firstNew[size_t(tris[t].a)] = firstNew[size_t(tris[t].b)] = -1;
    }

    for (size_t i = 0; i < tris.size(); ++i)
        if (const WorkTri& t = tris[i]; !dead[i] && t.a < n && t.b < n && t.c < n && std::abs(t.cross) > 1e-9)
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

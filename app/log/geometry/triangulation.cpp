#include "app/log/geometry/triangulation.h"

#include "app/log/geometry/site_boundary.h"

#include <QRectF>

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdint>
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
    std::array<int, 3> real{}, outer{};
    int reals = 0;
    for (int v : {a, b, c}) {
        if (v < n)
            real[size_t(reals++)] = v;
        else
            outer[size_t(t.outer++)] = v;
    }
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

// The triangulation under construction. Triangles live in slots that are reused once
// retired; each carries the serial number of its making, so the survivors can be listed
// in the order the insertions made them, and its neighbours across a-b, b-c and c-a (-1
// on the outside of the first triangle). Every triangle turns counter-clockwise in the
// model with outer vertices at infinity, so each insertion's cavity rim is a cycle of
// edges, each vertex starting one edge and ending one.
class DelaunayMesh {
public:
    DelaunayMesh(const std::vector<QPointF>& work, int n, QRectF box)
        : work_(work)
        , n_(n)
        , pointTri_(size_t(n) + 3, -1)
        , outStamp_(size_t(n) + 3, -1)
        , inStamp_(size_t(n) + 3, -1)
        , outTri_(size_t(n) + 3, -1)
        , inTri_(size_t(n) + 3, -1)
        , box_(box)
    {
        // A triangulation of m points has at most 2m triangles; a cavity retires its
        // triangles before the new ones take their slots, so the lists never move.
        const size_t most = 2 * size_t(n) + 16;
        for (auto* list : {&seen_, &cavity_, &free_})
            list->reserve(most);
        tris_.reserve(most);
        across_.reserve(most);
        serial_.reserve(most);
        alive_.reserve(most);
        make(n, n + 1, n + 2, {-1, -1, -1});
        // Grids of 1, 2, 4, ... cells a side remember the last point inserted in each cell,
        // so a walk starts at a point close to the next one.
        for (int side = 1; side * side <= 4 * n; side *= 2)
            levels_.emplace_back(size_t(side) * size_t(side), -1);
    }

    // Inserts point k; false when no triangle's circle holds it (it repeats a point, or
    // is not a number) or the cavity is not a disc (overflowing coordinates), and the
    // mesh is left as it was.
    bool insert(int k)
    {
        const QPointF p = work_[size_t(k)];
        const int start = locate(p, k);
        if (start < 0)
            return false;

        // The triangles whose circles hold p form one connected cavity around it.
        bad_.clear();
        pending_.assign(1, start);
        seen_[size_t(start)] = cavity_[size_t(start)] = k;
        while (!pending_.empty()) {
            const int t = pending_.back();
            pending_.pop_back();
            bad_.push_back(t);
            for (int nb : across_[size_t(t)]) {
                if (nb < 0 || seen_[size_t(nb)] == k)
                    continue;
                seen_[size_t(nb)] = k;
                if (strictlyInCircle(tris_[size_t(nb)], p)) {
                    cavity_[size_t(nb)] = k;
                    pending_.push_back(nb);
                }
            }
        }
        std::sort(bad_.begin(), bad_.end(), [this](int l, int r) { return serial_[size_t(l)] < serial_[size_t(r)]; });

        // The rim, edge by edge in the order of the retired triangles.
        rim_.clear();
        for (int t : bad_) {
            const WorkTri& old = tris_[size_t(t)];
            const int corners[] = {old.a, old.b, old.c};
            for (int i = 0; i < 3; ++i) {
                const int nb = across_[size_t(t)][size_t(i)];
                if (nb < 0 || cavity_[size_t(nb)] != k)
                    rim_.push_back({corners[i], corners[(i + 1) % 3], nb});
            }
        }
        if (!rimIsCycle(k))
            return false;

        for (int t : bad_) {
            alive_[size_t(t)] = 0;
            free_.push_back(t);
        }
        live_ -= bad_.size();
        for (const RimEdge& edge : rim_) {
            const int made = make(edge.s, edge.e, k, {edge.outside, -1, -1});
            if (edge.outside >= 0) {
                const WorkTri& o = tris_[size_t(edge.outside)];
                const int corners[] = {o.a, o.b, o.c};
                for (int i = 0; i < 3; ++i)
                    if (corners[i] == edge.e && corners[(i + 1) % 3] == edge.s)
                        across_[size_t(edge.outside)][size_t(i)] = made;
            }
            outTri_[size_t(edge.s)] = inTri_[size_t(edge.e)] = made;
            pointTri_[size_t(edge.s)] = pointTri_[size_t(edge.e)] = pointTri_[size_t(k)] = made;
        }
        // Each new triangle (s, e, k) meets the one that starts at e across e-k and the one
        // that ends at s across k-s.
        for (const RimEdge& edge : rim_) {
            const int made = outTri_[size_t(edge.s)];
            across_[size_t(made)][1] = outTri_[size_t(edge.e)];
            across_[size_t(made)][2] = inTri_[size_t(edge.s)];
        }
        remember(p, k);
        return true;
    }

    // The surviving triangles in the order they were made.
    std::vector<const WorkTri*> triangles() const
    {
        std::vector<int> order;
        order.reserve(live_);
        for (size_t t = 0; t < tris_.size(); ++t)
            if (alive_[t])
                order.push_back(int(t));
        std::sort(order.begin(), order.end(), [this](int l, int r) { return serial_[size_t(l)] < serial_[size_t(r)]; });
        std::vector<const WorkTri*> out;
        out.reserve(order.size());
        for (int t : order)
            out.push_back(&tris_[size_t(t)]);
        return out;
    }

private:
    struct RimEdge {
        int s, e, outside;
    };

    int make(int a, int b, int c, std::array<int, 3> across)
    {
        int slot;
        if (free_.empty()) {
            slot = int(tris_.size());
            tris_.push_back(makeTri(a, b, c, work_, n_));
            across_.push_back(across);
            serial_.push_back(0);
            alive_.push_back(1);
            seen_.push_back(-1);
            cavity_.push_back(-1);
        } else {
            slot = free_.back();
            free_.pop_back();
            tris_[size_t(slot)] = makeTri(a, b, c, work_, n_);
            across_[size_t(slot)] = across;
            alive_[size_t(slot)] = 1;
            seen_[size_t(slot)] = cavity_[size_t(slot)] = -1;
        }
        serial_[size_t(slot)] = made_++;
        ++live_;
        return slot;
    }

    // Every rim vertex starts exactly one edge and ends exactly one, and following the
    // edges from the first visits them all before it comes back.
    bool rimIsCycle(int k)
    {
        if (rim_.size() < 3)
            return false;
        for (size_t i = 0; i < rim_.size(); ++i) {
            const RimEdge& edge = rim_[i];
            if (outStamp_[size_t(edge.s)] == k || inStamp_[size_t(edge.e)] == k)
                return false;
            outStamp_[size_t(edge.s)] = inStamp_[size_t(edge.e)] = k;
            outTri_[size_t(edge.s)] = int(i);
        }
        int v = rim_[0].s;
        for (size_t steps = 1; steps <= rim_.size(); ++steps) {
            if (outStamp_[size_t(v)] != k || inStamp_[size_t(v)] != k)
                return false;
            v = rim_[size_t(outTri_[size_t(v)])].e;
            if (v == rim_[0].s)
                return steps == rim_.size();
        }
        return false;
    }

    size_t cellOf(QPointF p, size_t level) const
    {
        const int side = 1 << level;
        const double extent = std::max(box_.width(), box_.height()) * (1 + 1e-9);
        const auto index = [&](double offset) {
            // Points far enough apart overflow the extent to infinity: every cell is then
            // the first, and a quotient that is not a number is too.
            const double at = extent > 0 && std::isfinite(extent) ? offset / extent * side : 0.0;
            return at >= side ? side - 1 : at > 0 ? int(at) : 0;
        };
        return size_t(index(p.y() - box_.top())) * size_t(side) + size_t(index(p.x() - box_.left()));
    }

    void remember(QPointF p, int k)
    {
        for (size_t level = 0; level < levels_.size(); ++level)
            levels_[level][cellOf(p, level)] = k;
    }

    // A live triangle whose circle strictly holds p, or -1. The walk starts at the last
    // point inserted near p and steps across an edge that p lies beyond, starting the
    // search at a varying edge so that it cannot circle; outer vertices steer it by their
    // working positions, which only affects how soon it arrives. A walk that runs too
    // long, leaves the mesh or stops short gives way to a scan of every triangle.
    int locate(QPointF p, int k)
    {
        int at = int(tris_.size()) - 1;
        while (at >= 0 && !alive_[size_t(at)])
            --at;
        for (size_t level = levels_.size(); level-- > 0;)
            if (const int near = levels_[level][cellOf(p, level)]; near >= 0) {
                at = pointTri_[size_t(near)];
                break;
            }
        const size_t limit = 64 + 8 * size_t(std::sqrt(double(live_)));
        for (size_t step = 0; step < limit && at >= 0 && alive_[size_t(at)]; ++step) {
            const WorkTri& t = tris_[size_t(at)];
            if (strictlyInCircle(t, p))
                return at;
            const int corners[] = {t.a, t.b, t.c};
            int next = -1;
            for (int j = 0; j < 3 && next < 0; ++j) {
                const int i = (j + k + int(step)) % 3;
                if (orientSign(work_[size_t(corners[i])], work_[size_t(corners[(i + 1) % 3])], p) < 0)
                    next = across_[size_t(at)][size_t(i)];
            }
            at = next;
        }
        for (size_t t = 0; t < tris_.size(); ++t)
            if (alive_[t] && strictlyInCircle(tris_[t], p))
                return int(t);
        return -1;
    }

    const std::vector<QPointF>& work_;
    const int n_;
    std::vector<WorkTri> tris_;
    std::vector<std::array<int, 3>> across_;
    std::vector<std::uint64_t> serial_;
    std::vector<char> alive_;
    std::vector<int> seen_, cavity_; // the insertion that last tested or took the slot
    std::vector<int> free_;
    std::uint64_t made_ = 0;
    size_t live_ = 0;
    std::vector<int> pointTri_; // a live triangle at each inserted point
    // Per vertex, for the rim of the current insertion: stamps of the insertion, and the
    // rim edge (while checking) or new triangle (while linking) that starts or ends there.
    std::vector<int> outStamp_, inStamp_, outTri_, inTri_;
    std::vector<int> bad_, pending_;
    std::vector<RimEdge> rim_;
    QRectF box_;
    std::vector<std::vector<int>> levels_;
};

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

    // A point with a coordinate that is infinite or not a number takes no part: every
    // decision about it, and the box around the points, would mean nothing.
    std::vector<int> finite;
    finite.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (std::isfinite(result.points[size_t(i)].x()) && std::isfinite(result.points[size_t(i)].y()))
            finite.push_back(i);
    if (finite.size() < 3)
        return result;

    // Points all on one line make no triangle; saying so at once spares the insertions,
    // which on such input decide every test exactly.
    const QPointF first = result.points[size_t(finite[0])], second = result.points[size_t(finite[1])];
    if (std::all_of(finite.begin() + 2, finite.end(),
                    [&](int i) { return orientSign(first, second, result.points[size_t(i)]) == 0; }))
        return result;

    double minX = first.x(), maxX = minX, minY = first.y(), maxY = minY;
    for (int i : finite) {
        const QPointF& p = result.points[size_t(i)];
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

    DelaunayMesh mesh(work, n, QRectF(QPointF(minX, minY) - centre, QPointF(maxX, maxY) - centre));
    for (int k : finite)
        mesh.insert(k);
    for (const WorkTri* t : mesh.triangles())
        if (t->a < n && t->b < n && t->c < n && std::abs(t->cross) > 1e-9)
            result.triangles.push_back({t->a, t->b, t->c});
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

#include "app/log/stratigraphy/site_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace drelk {

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Inverse squared distance over all points; a target on a point takes its level.
double idw(QPointF target, const std::vector<QPointF>& points, const std::vector<double>& levels)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        if (distance(target, points[i]) < 1e-6)
            return levels[i];
    double sumW = 0;
    double sumWV = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF d = target - points[i];
        const double w = 1.0 / (d.x() * d.x() + d.y() * d.y());
        sumW += w;
        sumWV += w * levels[i];
    }
    return sumWV / sumW;
}

std::pair<std::vector<QPointF>, std::vector<double>> split(const std::vector<HorizonPoint>& points)
{
    std::pair<std::vector<QPointF>, std::vector<double>> result;
    result.first.reserve(points.size());
    result.second.reserve(points.size());
    for (const HorizonPoint& p : points) {
        result.first.push_back(p.plan);
        result.second.push_back(p.level);
    }
    return result;
}

std::vector<std::optional<double>> interpolate(const std::vector<HorizonPoint>& controls,
                                               const std::vector<QPointF>& targets, Interpolation method)
{
    std::vector<std::optional<double>> result(targets.size());
    if (controls.empty())
        return result;
    auto [plans, levels] = split(controls);
    if (method == Interpolation::smooth) {
        for (std::size_t i = 0; i < targets.size(); ++i)
            result[i] = idw(targets[i], plans, levels);
        return result;
    }
    Surface surface = triangulate(plans, levels);
    if (!surface.isEmpty()) {
        result = surface.valuesAt(targets);
        // A triangle joining points farther apart than their reach (two branches of a
        // corridor kilometres apart) says nothing of the levels inside it: a target there
        // takes the inverse distance of the points within reach, not a slope from the
        // far branch.
        const double reach = SiteModel::reachOf(surface.points);
        if (!std::isfinite(reach))
            return result;
        const std::size_t all = surface.triangles.size();
        std::erase_if(surface.triangles, [&](const Triangle& t) {
            for (int e = 0; e < 3; ++e)
                if (distance(surface.points[std::size_t(t[e])], surface.points[std::size_t(t[(e + 1) % 3])]) > reach)
                    return true;
            return false;
        });
        if (surface.triangles.size() == all)
            return result;
        const std::vector<std::optional<double>> tight = surface.valuesAt(targets);
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!result[i] || tight[i])
                continue;
            std::vector<QPointF> near;
            std::vector<double> nearLevels;
            for (std::size_t k = 0; k < surface.points.size(); ++k)
                if (distance(targets[i], surface.points[k]) <= reach) {
                    near.push_back(surface.points[k]);
                    nearLevels.push_back(surface.values[k]);
                }
            result[i] = near.empty() ? std::nullopt : std::optional(idw(targets[i], near, nearLevels));
        }
        return result;
    }
    // One or two distinct points: values only close around them.
    const std::size_t count = surface.points.size();
    if (count >= 3)
        return result;
    const double reach = std::max(count == 2 ? distance(surface.points[0], surface.points[1]) / 2 : 0.0, 1e-6);
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (std::any_of(surface.points.begin(), surface.points.end(),
                        [&](QPointF p) { return distance(targets[i], p) <= reach + 1e-9; }))
            result[i] = idw(targets[i], surface.points, surface.values);
    return result;
}

// Inside the hull by crossings, or within `tolerance` of one of its edges.
bool near(QPointF point, const std::vector<QPointF>& hull, double tolerance)
{
    const std::size_t n = hull.size();
    if (n <= 2)
        return false;
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const QPointF a = hull[j];
        const QPointF b = hull[i];
        if ((a.y() > point.y()) != (b.y() > point.y())) {
            const double x = a.x() + (point.y() - a.y()) / (b.y() - a.y()) * (b.x() - a.x());
            if (point.x() < x)
                inside = !inside;
        }
    }
    if (inside)
        return true;
    for (std::size_t i = 0; i < n; ++i)
        if (distanceToSegment(point, hull[i], hull[(i + 1) % n]) <= tolerance)
            return true;
    return false;
}

// The key's tops at the nodes; where they would pass above the bottom of a hole that
// never reached the key, that bottom joins the control points.
std::vector<std::optional<double>> rawTops(std::vector<HorizonPoint> controls, const std::vector<HorizonPoint>& below,
                                           const std::vector<QPointF>& nodes, Interpolation method)
{
    if (below.empty())
        return interpolate(controls, nodes, method);
    std::vector<QPointF> targets = nodes;
    for (const HorizonPoint& p : below)
        targets.push_back(p.plan);
    std::vector<std::optional<double>> values = interpolate(controls, targets, method);
    const std::size_t before = controls.size();
    for (std::size_t i = 0; i < below.size(); ++i) {
        const std::optional<double>& v = values[nodes.size() + i];
        if (v && *v > below[i].level)
            controls.push_back(below[i]);
    }
    if (controls.size() > before)
        return interpolate(controls, nodes, method);
    values.resize(nodes.size());
    return values;
}

// Plan points bucketed on a square grid, to ask whether a point lies within a reach of any.
class Reach {
public:
    Reach(const std::vector<QPointF>& points, double reach) : reach_(reach)
    {
        for (const QPointF& p : points)
            buckets_[key(cell(p.x()), cell(p.y()))].push_back(p);
    }

    bool near(QPointF p) const
    {
        const long long cx = cell(p.x()), cy = cell(p.y());
        for (long long dx = -1; dx <= 1; ++dx)
            for (long long dy = -1; dy <= 1; ++dy) {
                const auto found = buckets_.find(key(cx + dx, cy + dy));
                if (found != buckets_.end())
                    for (const QPointF& q : found->second)
                        if (distance(p, q) <= reach_)
                            return true;
            }
        return false;
    }

private:
    long long cell(double v) const { return static_cast<long long>(std::floor(v / reach_)); }
    static long long key(long long x, long long y) { return x * 2654435761LL ^ y; }

    double reach_;
    std::unordered_map<long long, std::vector<QPointF>> buckets_;
};

// Each collar inside the grid's triangles becomes a node of its own and splits the
// triangles it stands in (three ways inside one, two ways each on an edge), so that the
// ground and tops, read at every node, stand at each hole as the hole gives them rather
// than as the grid's corners round them. A collar on a node, or outside the triangles,
// adds nothing.
void insertCollars(SiteModel& model, const std::vector<QPointF>& collars, QPointF origin, int columns, int rows)
{
    const auto cellIndex = [&](int column, int row) { return std::size_t(row) * std::size_t(columns) + std::size_t(column); };
    const auto cellAt = [&](QPointF p) {
        return std::pair(std::clamp(int(std::floor((p.x() - origin.x()) / model.spacing)), 0, columns - 1),
                         std::clamp(int(std::floor((p.y() - origin.y()) / model.spacing)), 0, rows - 1));
    };
    // Every triangle, and every part of one, lies in one grid cell.
    std::vector<std::vector<std::size_t>> inCell(std::size_t(columns) * std::size_t(rows));
    std::vector<std::size_t> cellOf(model.triangles.size());
    for (std::size_t t = 0; t < model.triangles.size(); ++t) {
        const Triangle& tri = model.triangles[t];
        const QPointF centre = (model.nodes[std::size_t(tri[0])] + model.nodes[std::size_t(tri[1])]
                                + model.nodes[std::size_t(tri[2])]) / 3.0;
        const auto [column, row] = cellAt(centre);
        cellOf[t] = cellIndex(column, row);
        inCell[cellOf[t]].push_back(t);
    }
    constexpr double onEdge = 1e-7; // a weight this small puts the collar on the opposite edge
    for (const QPointF& collar : collars) {
        const auto [column, row] = cellAt(collar);
        std::vector<std::pair<std::size_t, std::array<double, 3>>> holding;
        bool onNode = false;
        for (int dc = -1; dc <= 1; ++dc)
            for (int dr = -1; dr <= 1; ++dr) {
                if (column + dc < 0 || column + dc >= columns || row + dr < 0 || row + dr >= rows)
                    continue;
                for (const std::size_t t : inCell[cellIndex(column + dc, row + dr)]) {
                    const Triangle& tri = model.triangles[t];
                    const auto w = barycentricWeights(collar, model.nodes[std::size_t(tri[0])],
                                                      model.nodes[std::size_t(tri[1])], model.nodes[std::size_t(tri[2])]);
                    if (!w)
                        continue;
                    onNode = onNode || std::any_of(w->begin(), w->end(), [](double v) { return v > 1 - onEdge; });
                    holding.emplace_back(t, *w);
                }
            }
        if (onNode || holding.empty())
            continue;
        const int node = int(model.nodes.size());
        model.nodes.push_back(collar);
        for (const auto& [t, w] : holding) {
            const Triangle tri = model.triangles[t];
            bool first = true;
            // (collar, i, j) for each edge i-j whose opposite corner k keeps a weight: the
            // parts keep the triangle's turning direction.
            for (int e = 0; e < 3; ++e) {
                if (w[std::size_t((e + 2) % 3)] <= onEdge)
                    continue;
                const Triangle part{node, tri[std::size_t(e)], tri[std::size_t((e + 1) % 3)]};
                if (first) {
                    model.triangles[t] = part;
                    first = false;
                } else {
                    inCell[cellOf[t]].push_back(model.triangles.size());
                    cellOf.push_back(cellOf[t]);
                    model.triangles.push_back(part);
                }
            }
        }
    }
}

} // namespace

std::vector<std::optional<double>> SiteModel::groundAround(const std::vector<QPointF>& plans,
                                                         const std::vector<std::optional<double>>& levels,
                                                         const GroundFunction& ground, Interpolation interpolation)
{
    std::vector<HorizonPoint> levelled;
    std::vector<QPointF> unlevelled;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (levels[i])
            levelled.push_back({.plan = plans[i], .level = *levels[i]});
        else
            unlevelled.push_back(plans[i]);
    }
    if (levelled.empty() && !ground)
        return {};
    const std::vector<std::optional<double>> surface = interpolate(levelled, unlevelled, interpolation);
    const auto [levelPlans, levelValues] = split(levelled);
    const double reach = reachOf(plans);
    const std::optional<Reach> near = !levelled.empty() && std::isfinite(reach)
                                          ? std::optional<Reach>(Reach(levelPlans, reach))
                                          : std::nullopt;
    std::vector<std::optional<double>> result = levels;
    std::size_t k = 0;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (levels[i])
            continue;
        std::optional<double> level = ground ? ground(plans[i]) : std::nullopt;
        if (!level && !levelled.empty() && (!near || near->near(plans[i])))
            level = surface[k] ? surface[k] : std::optional(idw(plans[i], levelPlans, levelValues));
        ++k;
        result[i] = level;
    }
    return result;
}

ModelCheck SiteModel::leftOut(const QString& identifier, const QString& uuid)
{
    return {.kind = ModelCheckKind::noLevel,
            .message = identifier + QStringLiteral(" has no RL and no hole near it has one; it is left out."),
            .hole = uuid};
}

SiteModel::Hung SiteModel::hang(std::vector<ModelHole> holes, const GroundFunction& ground, Interpolation interpolation)
{
    Hung result;
    std::vector<QPointF> plans;
    std::vector<std::optional<double>> levels;
    for (const ModelHole& hole : holes) {
        plans.push_back(hole.plan);
        levels.push_back(hole.groundLevel);
    }
    const std::vector<std::optional<double>> around = groundAround(plans, levels, ground, interpolation);
    if (around.empty()) {
        result.holes = std::move(holes);
        return result;
    }
    for (std::size_t i = 0; i < holes.size(); ++i) {
        ModelHole& hole = holes[i];
        if (hole.groundLevel) {
            result.holes.push_back(std::move(hole));
        } else if (around[i]) {
            hole.hungLevel = around[i];
            result.holes.push_back(std::move(hole));
        } else {
            result.leftOut.push_back(leftOut(hole.identifier, hole.uuid));
        }
    }
    return result;
}

double SiteModel::reachOf(const std::vector<QPointF>& points) { return reachHoles * spacingOf(points); }

double SiteModel::spacingOf(const std::vector<QPointF>& points)
{
    // Sorted by easting, each point's search stops where the easting alone is too far.
    std::vector<QPointF> distinct = points;
    std::sort(distinct.begin(), distinct.end(),
              [](QPointF a, QPointF b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); });
    distinct.erase(std::unique(distinct.begin(), distinct.end(), [](QPointF a, QPointF b) { return distance(a, b) < 1e-3; }),
                   distinct.end());
    if (distinct.size() < 2)
        return std::numeric_limits<double>::infinity();
    std::vector<double> nearest;
    nearest.reserve(distinct.size());
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t j = i + 1; j < distinct.size() && distinct[j].x() - distinct[i].x() < best; ++j)
            best = std::min(best, distance(distinct[i], distinct[j]));
        for (std::size_t j = i; j-- > 0 && distinct[i].x() - distinct[j].x() < best;)
            best = std::min(best, distance(distinct[i], distinct[j]));
        if (best > 1e-3)
            nearest.push_back(best);
    }
    if (nearest.empty())
        return std::numeric_limits<double>::infinity();
    const auto middle = nearest.begin() + std::ptrdiff_t(nearest.size() / 2);
    std::nth_element(nearest.begin(), middle, nearest.end());
    return *middle;
}

SiteModel SiteModel::build(const std::vector<ModelHole>& holes, const std::vector<GeologyUnit>& units,
                           const GroundFunction& groundLevel, Interpolation interpolation, int budget)
{
    SiteModel model;
    model.column = StratColumn::of(holes, units);
    model.horizons = Horizons::of(model.column, holes);
    for (const StrataKey& key : model.column.keys)
        model.tops.push_back({.key = key, .levels = {}});

    std::vector<QPointF> plans;
    for (const HorizonPoint& p : model.horizons.ground)
        plans.push_back(p.plan);
    for (const HorizonPoint& p : model.horizons.base)
        plans.push_back(p.plan);
    if (plans.size() < 3)
        return model;

    double minX = plans[0].x(), maxX = minX, minY = plans[0].y(), maxY = minY;
    for (const QPointF& p : plans) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const double width = maxX - minX;
    const double height = maxY - minY;
    const double size = std::max(width, height);
    const double margin = interpolation == Interpolation::smooth ? 0.08 * size : 0.0;
    const std::vector<QPointF> hull = convexHull(plans);

    const int surfaces = int(model.column.keys.size()) + 2;
    const int cells = std::max(16, budget / (2 * surfaces));
    const double paddedWidth = width + 2 * margin;
    const double paddedHeight = height + 2 * margin;
    const double area = std::max(1.0, paddedWidth * paddedHeight);
    model.spacing = std::max(std::sqrt(area / cells), size / 400);

    // The model stands only where holes give it: a node farther from every hole than a
    // few times their spacing is open country the holes say nothing of (two branches of a
    // corridor kilometres apart have nothing between them). The grid then spends its
    // budget on what is left.
    const double reach = reachOf(plans);
    const std::optional<Reach> reachable = std::isfinite(reach) ? std::optional<Reach>(Reach(plans, reach)) : std::nullopt;
    const QPointF origin(minX - margin, minY - margin);
    // Over a site mostly out of reach (a long corridor) the hull of all its holes means
    // nothing: a node is the model's where a hole is near, on either side of a branch.
    bool sparse = false;
    const auto kept = [&](QPointF node, double tolerance) {
        return (!reachable || reachable->near(node)) && (sparse || near(node, hull, tolerance));
    };
    if (reachable) {
        // The share of the box within reach, sampled four times finer than the grid.
        long long within = 0, all = 0;
        const double step = model.spacing / 4;
        for (double y = origin.y(); y <= origin.y() + paddedHeight + step; y += step)
            for (double x = origin.x(); x <= origin.x() + paddedWidth + step; x += step) {
                ++all;
                within += reachable->near({x, y});
            }
        // At most some four million grid nodes to test.
        sparse = within > 0 && within * 2 < all;
        if (sparse)
            model.spacing = std::max(model.spacing * std::sqrt(double(within) / double(all)), std::sqrt(area / 4e6));
    }
    const int columns = int(std::ceil(paddedWidth / model.spacing));
    const int rows = int(std::ceil(paddedHeight / model.spacing));
    const double tolerance = std::max(margin, 0.01 * model.spacing);
    std::vector<int> nodeAt(std::size_t(columns + 1) * std::size_t(rows + 1), -1);
    const auto gridIndex = [&](int column, int row) { return std::size_t(row) * std::size_t(columns + 1) + std::size_t(column); };
    for (int row = 0; row <= rows; ++row)
        for (int column = 0; column <= columns; ++column) {
            const QPointF node = origin + QPointF(column * model.spacing, row * model.spacing);
            if (kept(node, tolerance)) {
                nodeAt[gridIndex(column, row)] = int(model.nodes.size());
                model.nodes.push_back(node);
            }
        }
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const int a = nodeAt[gridIndex(column, row)];
            const int b = nodeAt[gridIndex(column + 1, row)];
            const int c = nodeAt[gridIndex(column + 1, row + 1)];
            const int d = nodeAt[gridIndex(column, row + 1)];
            if (a >= 0 && b >= 0 && c >= 0)
                model.triangles.push_back({a, b, c});
            if (a >= 0 && c >= 0 && d >= 0)
                model.triangles.push_back({a, c, d});
        }
    std::vector<HorizonPoint> collars;
    for (const ModelHole& hole : holes)
        collars.push_back({.plan = hole.plan, .level = hole.collarRl()});
    if (columns > 0 && rows > 0) {
        std::vector<QPointF> at;
        for (const HorizonPoint& p : collars)
            at.push_back(p.plan);
        insertCollars(model, at, origin, columns, rows);
    }

    // Ground: the given surface, else the collars' surface, else (outside the collars'
    // triangles) inverse distance over the collars, so no node drops to RL 0. Where no
    // collar gives the ground (every hole hangs from the given surface), inverse distance
    // over the collars as they hang.
    const std::size_t count = model.nodes.size();
    const std::vector<std::optional<double>> collarGround =
        interpolate(model.horizons.ground, model.nodes, interpolation);
    const auto [collarPlans, collarLevels] = split(model.horizons.ground.empty() ? collars : model.horizons.ground);
    model.ground.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<double> level = groundLevel ? groundLevel(model.nodes[i]) : std::nullopt;
        if (!level)
            level = collarGround[i];
        model.ground[i] = level ? *level : idw(model.nodes[i], collarPlans, collarLevels);
    }

    const std::vector<std::optional<double>> base = interpolate(model.horizons.base, model.nodes, interpolation);
    model.base.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        model.base[i] = std::min(base[i].value_or(model.ground[i]), model.ground[i]);

    for (std::size_t k = 0; k < model.tops.size(); ++k)
        model.tops[k].levels =
            rawTops(model.horizons.tops[k].points, model.horizons.below[k].points, model.nodes, interpolation);

    for (std::size_t i = 0; i < count; ++i) {
        double current = model.ground[i];
        for (KeyedLevels& key : model.tops) {
            std::optional<double>& top = key.levels[i];
            if (!top)
                continue;
            top = std::max(std::min(*top, current), model.base[i]);
            current = *top;
        }
    }
    return model;
}

const std::vector<std::optional<double>>& SiteModel::topsOf(const StrataKey& key) const
{
    static const std::vector<std::optional<double>> none;
    for (const KeyedLevels& entry : tops)
        if (entry.key == key)
            return entry.levels;
    return none;
}

double SiteModel::baseAt(const StrataKey& key, int node) const
{
    const int index = column.indexOf(key);
    for (std::size_t k = std::size_t(index + 1); k < tops.size(); ++k)
        if (const std::optional<double>& top = tops[k].levels[std::size_t(node)])
            return *top;
    return base[std::size_t(node)];
}

} // namespace drelk

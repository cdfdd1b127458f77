/*
 * Turns holes, section polygons and view settings into one list of triangles around a local
 * origin. buildFenceScene first picks the holes that frame the picture and derives from them and
 * the plan lines the origin and extent, on which scene coordinates, column width and triangle size
 * depend. It then gathers the unit keys of the sections, stands their polygons up through
 * panelTriangles, and appends the hole columns and the ground and water surfaces to the same list.
 * The box is measured over that list before the triangles are subdivided.
 */
#include "app/log/scene3d/fence_scene_builder.h"

#include "app/log/geometry/triangulation.h"
#include "app/log/scene3d/fence_geometry.h"
#include "core/src/json_values.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The text under `key`, or none when it is missing or not a text.
std::optional<QString> textAt(const kit::Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The key that settings.hidden is matched against: geology first, then legend, then the name as
// the last resort. addStick builds its key from the stratum in a similar order, so one hidden
// geology key removes both panels and column parts.
QString unitKey(const SectionUnit& unit)
{
    if (auto geology = unit.geology())
        return *geology;
    if (auto legend = unit.legend())
        return *legend;
    return unit.name();
}

// Starts inverted (min above max), so the first point added sets all four bounds. A single point
// gives min == max and does not count as empty.
struct Extent {
    double minX = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void add(QPointF p)
    {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    bool empty() const { return minX > maxX; }
};

// Triangles of kind `kind` over the triangulated plan points carrying RLs.
void addSurface(const std::vector<QPointF>& points, const std::vector<double>& rls, const QString& kind,
                const Vec3& origin, double ex, std::vector<FenceTriangle>& out)
{
    if (points.size() < 3)
        return;
    // The triangles index the surface's own points and values, so corners are read from there and
    // not from the input lists.
    const Surface surface = triangulate(points, rls);
    const auto v = [&](int i) {
        return Vec3{surface.points[i].x() - origin.x, surface.points[i].y() - origin.y,
                    (surface.values[i] - origin.z) * ex};
    };
    for (const Triangle& t : surface.triangles)
        out.push_back({.a = v(t[0]), .b = v(t[1]), .c = v(t[2]), .kind = kind, .id = QString()});
}

// Each visible stratum becomes the four sides of a square column, two triangles a side, without a
// top or bottom face.
void addStick(const FenceHole& hole, const FenceSettings& settings, const Vec3& origin, double extent,
              std::vector<FenceTriangle>& out)
{
    const double ex = settings.exaggeration;
    const double dx = hole.position.x() - origin.x;
    const double dy = hole.position.y() - origin.y;
    // The hole's plan offset is taken at the RL of each corner, so a stratum leans when the
    // offsets at its top and base differ.
    const auto at = [&](QPointF corner, double rl) {
        const QPointF q = hole.stick.planAt(rl);
        return Vec3{dx + q.x() + corner.x(), dy + q.y() + corner.y(), (rl - origin.z) * ex};
    };
    const double topLimit =
        settings.cutAbove ? std::min(hole.stick.collarRl, *settings.cutAbove) : hole.stick.collarRl;
    // Half the column's width: an extent of 3000 m gives 10, so a column 20 m wide.
    const double s = extent / 300;
    const std::array<QPointF, 4> corners{QPointF(-s, -s), QPointF(s, -s), QPointF(s, s), QPointF(-s, s)};
    for (const SectionStratum& stratum : hole.stick.strata) {
        const QString key = stratum.geologyUnit.value_or(stratum.graphicPattern.value_or(QString()));
        if (settings.hidden.contains(key))
            continue;
        // With a cut at 95, a stratum from 100 to 97 gets top 95, below its base, and is dropped;
        // one from 97 to 90 is drawn from 95 down.
        const double top = std::min(stratum.topRl, topLimit);
        const double base = stratum.baseRl;
        if (top <= base)
            continue;
        for (std::size_t k = 0; k < 4; ++k) {
            const QPointF p = corners[k];
            const QPointF q = corners[(k + 1) % 4];
            const auto side = [&](Vec3 a, Vec3 b, Vec3 c) {
                out.push_back({.a = a, .b = b, .c = c, .kind = QStringLiteral("stick"), .id = hole.uuid,
                               .legend = stratum.graphicPattern, .colour = std::nullopt, .unit = key});
            };
            side(at(p, top), at(q, top), at(q, base));
            side(at(p, top), at(q, base), at(p, base));
        }
    }
}

} // namespace

std::vector<FenceTriangle> panelTriangles(const std::vector<QPointF>& line, const Vec3& origin,
                                          const std::vector<FenceUnitPanel>& panels, const QString& uuid,
                                          double exaggeration)
{
    std::vector<FenceTriangle> out;
    const std::vector<double> chain = bendChainages(line);
    for (const FenceUnitPanel& panel : panels) {
        // The lift is added before the exaggeration and so is stretched with it: a lift of 2 m at
        // exaggeration 5 raises the panel by 10 scene units.
        const auto lift = [&](QPointF p) {
            const QPointF q = pointAt(line, p.x());
            return Vec3{q.x() - origin.x, q.y() - origin.y, (p.y() + panel.lift - origin.z) * exaggeration};
        };
        // Each ring is cut to one stretch between neighbouring bends at a time, because a triangle
        // spanning a bend would leave the plan line. The uv corners keep the unlifted chainage and
        // RL, so neither lift nor exaggeration changes them.
        for (std::size_t j = 0; j + 1 < chain.size(); ++j) {
            const std::vector<QPointF> piece = clipToSlab(panel.ring, chain[j], chain[j + 1]);
            if (piece.size() < 3)
                continue;
            for (const Triangle& t : earClip(piece))
                out.push_back({.a = lift(piece[t[0]]),
                               .b = lift(piece[t[1]]),
                               .c = lift(piece[t[2]]),
                               .kind = QStringLiteral("panel"),
                               .id = uuid,
                               .legend = panel.legend,
                               .colour = panel.colour,
                               .unit = panel.unit,
                               .uv = std::array<QPointF, 3>{piece[t[0]], piece[t[1]], piece[t[2]]}});
        }
    }
    return out;
}

FenceScene buildFenceScene(const std::vector<FenceHole>& holes, const std::vector<FenceSection>& sections,
                           const FenceSettings& settings)
{
    const double ex = settings.exaggeration;

    QSet<QString> onSections;
    for (const FenceSection& section : sections)
        for (const SectionStick& stick : section.sticks)
            onSections.insert(stick.uuid);
    // The fence is framed to the holes it shows and its lines: the project's other holes,
    // which may lie kilometres away, neither widen the columns nor carry its surfaces.
    // Before any section is chosen the whole site's ground is the picture.
    std::vector<const FenceHole*> shown, framing;
    for (const FenceHole& hole : holes) {
        const bool on = settings.allHoles || onSections.contains(hole.uuid);
        if (on)
            shown.push_back(&hole);
        if (on || sections.empty())
            framing.push_back(&hole);
    }

    Extent plan;
    for (const FenceHole* hole : framing)
        plan.add(hole->position);
    std::vector<std::vector<QPointF>> lines;
    lines.reserve(sections.size());
    for (const FenceSection& section : sections) {
        lines.push_back(section.document.line());
        for (QPointF p : lines.back())
            plan.add(p);
    }
    // Without holes or lines the bounds are still infinite, and their midpoint would be NaN.
    if (plan.empty())
        plan = {0, 0, 0, 0};
    // The mean collar RL of the framing holes becomes the zero height of the scene; without holes
    // it stays 0 and heights are measured from RL 0.
    double ground = 0;
    for (const FenceHole* hole : framing)
        ground += hole->stick.collarRl;
    if (!framing.empty())
        ground /= static_cast<double>(framing.size());
    const Vec3 origin{(plan.minX + plan.maxX) / 2, (plan.minY + plan.maxY) / 2, ground};
    // The floor of 10 m keeps the column width above zero when there is just one hole or all
    // points coincide.
    const double extent = std::max({plan.maxX - plan.minX, plan.maxY - plan.minY, 10.0});

    // Units with a text id, per section, with their keys; every key once in `units`.
    struct KeyedUnit {
        SectionUnit unit;
        QString id;
        QString key;
    };
    // The whole key list must be ready before the first panel is made, since the lift depends on
    // its length and order. Hidden units are listed too, so hiding one does not move the others.
    std::vector<std::vector<KeyedUnit>> keyed(sections.size());
    QStringList units;
    for (std::size_t i = 0; i < sections.size(); ++i)
        for (const SectionUnit& unit : sections[i].document.units()) {
            const auto id = textAt(*unit.data, "id");
            if (!id)
                continue;
            keyed[i].push_back({unit, *id, unitKey(unit)});
            if (!units.contains(keyed[i].back().key))
                units.append(keyed[i].back().key);
        }

    std::vector<FenceTriangle> triangles;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SectionDocument& document = sections[i].document;
        const std::vector<SectionPolygon> polygons = document.polygons();
        std::vector<FenceUnitPanel> panels;
        for (const KeyedUnit& entry : keyed[i]) {
            if (kit::flag(*entry.unit.data, "hidden") || settings.hidden.contains(entry.key))
                continue;
            // The last key stays in place and each earlier one rises one step more: three keys
            // with explode 2 get lifts 4, 2 and 0.
            const double lift = settings.explode * (units.size() - units.indexOf(entry.key) - 1);
            for (const SectionPolygon& polygon : polygons) {
                // A polygon without a text "unit" yields no value, which never equals an id, so it
                // is skipped here.
                if (textAt(*polygon.data, "unit") != entry.id)
                    continue;
                std::vector<QPointF> ring = document.ring(polygon);
                // The cut works on the real RLs, before the lift, so an exploded panel may still
                // stand above the cut height.
                if (settings.cutAbove)
                    ring = clipBelow(ring, *settings.cutAbove);
                if (ring.size() < 3)
                    continue;
                panels.push_back({.colour = textAt(*entry.unit.data, "colour"),
                                  .legend = textAt(*entry.unit.data, "legend"),
                                  .lift = lift,
                                  .ring = std::move(ring),
                                  .unit = entry.key});
            }
        }
        auto pieces = panelTriangles(lines[i], origin, panels, sections[i].uuid, ex);
        triangles.insert(triangles.end(), pieces.begin(), pieces.end());
    }

    std::vector<FenceLabel> labels;
    for (const FenceHole* shownHole : shown) {
        const FenceHole& hole = *shownHole;
        addStick(hole, settings, origin, extent, triangles);
        // The label sits 2 / ex metres above the collar, which the exaggeration turns into 2 scene
        // units: at 5 that is 0.4 m · 5. The lower bound of 0.1 prevents a division by zero.
        const double rl = hole.stick.collarRl + 0.5 / std::max(ex, 0.1) * 4;
        const QPointF q = hole.stick.planAt(rl);
        labels.push_back({.at = {hole.position.x() - origin.x + q.x(), hole.position.y() - origin.y + q.y(),
                                 (rl - origin.z) * ex},
                          .text = hole.identifier,
                          .uuid = hole.uuid});
    }

    // The ground surface is not clipped, so a cut removes it as a whole; the water surface stays.
    if (settings.ground && !settings.cutAbove) {
        std::vector<QPointF> points;
        std::vector<double> rls;
        for (const FenceHole* hole : framing) {
            points.push_back(hole->position);
            rls.push_back(hole->stick.collarRl);
        }
        addSurface(points, rls, QStringLiteral("ground"), origin, ex, triangles);
    }
    if (settings.water) {
        std::vector<QPointF> points;
        std::vector<double> rls;
        // Holes without a water level are passed over, as there is no maximum to read; the others
        // give their highest one. Fewer than three such holes make no surface.
        for (const FenceHole* hole : framing)
            if (!hole->stick.waterRls.empty()) {
                points.push_back(hole->position);
                rls.push_back(*std::max_element(hole->stick.waterRls.begin(), hole->stick.waterRls.end()));
            }
        addSurface(points, rls, QStringLiteral("water"), origin, ex, triangles);
    }

    FenceScene scene{.triangles = {}, .origin = origin, .min = {}, .max = {}, .labels = std::move(labels),
                     .units = units};
    // An empty scene still needs a finite box of some size, which the loop below could not give.
    if (triangles.empty()) {
        scene.min = {-extent / 2, -extent / 2, -1};
        scene.max = {extent / 2, extent / 2, 1};
    } else {
        constexpr double inf = std::numeric_limits<double>::infinity();
        Vec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
        for (const FenceTriangle& t : triangles)
            for (const Vec3& p : {t.a, t.b, t.c}) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        scene.min = lo;
        scene.max = hi;
    }
    // An extent of 1200 m gives a limit of 100 m; below 12 m the limit stays at 1. Splitting at
    // midpoints adds no point outside the box measured above.
    scene.triangles = subdivide(triangles, std::max(extent / 12, 1.0));
    return scene;
}

} // namespace drelk

/*
 * Turns the site model, holes, water levels and imported surfaces into one flat list of coloured
 * triangles, with labels, hole markers and a bounding box. It first fixes a local origin, then
 * works out what each source will add, so that the list can be reserved once, and only then pushes
 * the triangles. Every position goes through one mapping that shifts, lifts and exaggerates it,
 * and the slice test is shared by all the parts, so that they line up and end at the same
 * corridor.
 */
#include "app/log/site3d/site_scene.h"

#include "app/log/geometry/terrain_surface.h"
#include "app/log/geometry/triangulation.h"

#include <QLineF>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace drelk {

namespace {

constexpr double thin = 0.001; // metres; a unit thinner than this at every corner is left out

// Plan points within the corridor of the slice line; all of them without a line of two
// points or more.
struct SliceTest {
    const std::optional<std::vector<QPointF>>& line;
    double corridor;

    // A point counts by its distance to the nearest segment, not to the endless line, so the
    // corridor ends round the first and last points. The finite test turns a point away when no
    // distance could be worked out, even if the corridor itself is infinite.
    bool inside(QPointF p) const
    {
        if (!line || line->size() < 2)
            return true;
        double nearest = std::numeric_limits<double>::infinity();
        for (std::size_t i = 1; i < line->size(); ++i)
            nearest = std::min(nearest, distanceToSegment(p, (*line)[i - 1], (*line)[i]));
        return std::isfinite(nearest) && nearest <= corridor;
    }
};

// An edge without direction: lo is the smaller node index, so that two triangles running along the
// same edge in opposite turns meet on one key.
struct EdgeKey {
    int lo;
    int hi;
    bool operator==(const EdgeKey&) const = default;
};

struct EdgeHash {
    std::size_t operator()(const EdgeKey& e) const noexcept
    {
        // Puts lo in the upper 32 bits and hi in the lower: the edge 3–7 hashes the number 3 ·
        // 2^32 + 7.
        return std::hash<long long>()((static_cast<long long>(e.lo) << 32) ^ static_cast<unsigned>(e.hi));
    }
};

} // namespace

QString symbolColour(const std::optional<QString>& code)
{
    static const char* const palette[] = {"#D9A441", "#7FA650", "#C26B4F", "#5A8FC2", "#A77BCA", "#4FA59B",
                                          "#D07A9A", "#8C8C5A", "#B0905C", "#6E7FA8", "#C9B458", "#7C6A5A"};
    const QString trimmed = code ? code->trimmed().toUpper() : QString();
    if (trimmed.isEmpty())
        return QStringLiteral("#B8B8B8");
    // A rolling hash, so the colour depends on the code alone and not on which codes came before.
    // "SM" gives 83 · 31 + 77 = 2650, and 2650 % 12 = 10, the eleventh colour. Unsigned wrapping
    // does no harm, as only the low 31 bits are kept. Different codes may share a colour, and
    // reordering the palette recolours existing codes.
    quint32 h = 0;
    for (const QChar unit : trimmed)
        h = (h * 31 + unit.unicode()) & 0x7FFFFFFF;
    return QString::fromLatin1(palette[h % 12]);
}

FenceScene buildSiteScene(const SiteSceneInputs& in)
{
    const SiteModel& model = in.model;
    const Site3dSettings& settings = in.settings;
    FenceScene scene;

    // Extents over the model's nodes and the holes together.
    double minE = std::numeric_limits<double>::infinity(), maxE = -minE, minN = minE, maxN = -minE;
    const auto extend = [&](QPointF p) {
        minE = std::min(minE, p.x());
        maxE = std::max(maxE, p.x());
        minN = std::min(minN, p.y());
        maxN = std::max(maxN, p.y());
    };
    for (const QPointF& node : model.nodes)
        extend(node);
    for (const ModelHole& hole : in.holes)
        extend(hole.plan);
    // With neither nodes nor holes the extents are still infinite, and their middle would be no
    // number; they collapse to zero instead.
    if (!std::isfinite(minE)) {
        minE = maxE = minN = maxN = 0;
    }
    double collars = 0;
    for (const ModelHole& hole : in.holes)
        collars += hole.collarRl();
    // Coordinates are taken from the middle of the plan and the mean collar level, which keeps the
    // scene's numbers small where eastings and northings are large.
    const Vec3 origin{(minE + maxE) / 2, (minN + maxN) / 2,
                      in.holes.empty() ? 0.0 : collars / static_cast<double>(in.holes.size())};
    // At least 10, so that a single hole, whose extents are zero, still gives a usable size for
    // the columns and the empty box.
    const double size = std::max({maxE - minE, maxN - minN, 10.0});
    const double exaggeration = settings.exaggeration;
    const std::optional<double> cut = settings.cutAbove;
    scene.origin = origin;

    const auto at = [&](QPointF plan, double level, double lift = 0) {
        // Exaggeration stretches about the origin's level and stretches the lift too: with the
        // origin at 100, level 110, lift 5 and exaggeration 2 the height is (110 + 5 − 100) · 2 =
        // 30.
        return Vec3{plan.x() - origin.x, plan.y() - origin.y, (level + lift - origin.z) * exaggeration};
    };
    // Flattens what stands above the cut onto it: with a cut at 50, level 62 becomes 50 and level
    // 40 stays.
    const auto cap = [&](double level) { return cut ? std::min(level, *cut) : level; };
    const SliceTest slice{in.slice, settings.corridor};
    // Tested once for each node, since a node is shared by several triangles and each key goes
    // through the triangles again.
    std::vector<char> inside(model.nodes.size());
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
        inside[i] = slice.inside(model.nodes[i]);
    const auto allInside = [&](const Triangle& t) { return inside[t[0]] && inside[t[1]] && inside[t[2]]; };

    // Unit solids, key by key from the top; each key above the deepest raised by one
    // more explode step. What each key keeps is worked out first, so that the triangle
    // list is made once at its final size.
    struct KeySolid {
        QString id;
        SiteStyle style;
        double lift = 0;
        // tops and kept point into the model, which must stay unchanged until the faces are drawn;
        // only the bases are held here.
        const std::vector<std::optional<double>>* tops = nullptr;
        std::vector<double> bases;
        std::vector<const Triangle*> kept;
        std::vector<EdgeKey> walls; // the edges of kept triangles that no other kept one shares
    };
    std::vector<KeySolid> solids;
    std::size_t count = 0;
    const std::vector<StrataKey>& column = model.column.keys;
    const int n = static_cast<int>(column.size());
    for (int index = 0; index < n; ++index) {
        const StrataKey& key = column[static_cast<std::size_t>(index)];
        // With three keys and an explode step of 5 the lifts are 10, 5 and 0. The index counts
        // hidden keys too, so hiding one does not move the others.
        KeySolid solid{.id = key.id(), .style = {}, .lift = settings.explode * (n - 1 - index), .tops = &model.topsOf(key),
                       .bases = {}, .kept = {}, .walls = {}};
        // A list of tops shorter than the nodes is passed over, as the tops are indexed by node
        // below.
        if (settings.hidden.contains(solid.id) || solid.tops->size() < model.nodes.size())
            continue;
        const std::vector<std::optional<double>>& tops = *solid.tops;
        solid.bases.resize(model.nodes.size());
        for (std::size_t node = 0; node < solid.bases.size(); ++node)
            solid.bases[node] = model.baseAt(key, static_cast<int>(node));
        for (const Triangle& t : model.triangles) {
            // A triangle needs a top at all three corners; one with a gap is dropped whole, and
            // the solid gets walls around the opening.
            if (!allInside(t) || !tops[t[0]] || !tops[t[1]] || !tops[t[2]])
                continue;
            bool thick = false, allCut = true;
            for (int corner : t) {
                const double base = solid.bases[static_cast<std::size_t>(corner)];
                // One thick corner is enough: thicknesses of 0, 0 and 0.5 m keep the triangle, so
                // that a unit can thin out to nothing at its edge.
                thick = thick || !(*tops[corner] - base < thin);
                allCut = allCut && cut && base >= *cut;
            }
            // A triangle goes only when its base is at or above the cut at every corner. With a
            // cut at 50, bases of 52, 51 and 48 keep it, and the capping flattens the two cut
            // corners.
            if (thick && !(cut && allCut))
                solid.kept.push_back(&t);
        }
        if (solid.kept.empty())
            continue;
        // Edges in the order they are first met. The walls are listed from this and not from the
        // map, whose order is unspecified, so that equal inputs give the triangles in equal order.
        std::vector<EdgeKey> order;
        std::unordered_map<EdgeKey, int, EdgeHash> uses;
        for (const Triangle* t : solid.kept)
            for (int e = 0; e < 3; ++e) {
                const int a = (*t)[e], b = (*t)[(e + 1) % 3];
                const EdgeKey edge{std::min(a, b), std::max(a, b)};
                if (uses[edge]++ == 0)
                    order.push_back(edge);
            }
        // An edge used once is a border. Triangles 0-1-2 and 0-2-3 share the edge 0–2, which gets
        // no wall; the other four edges do. Borders made by the slice, the cut or a missing top
        // get walls the same way.
        for (const EdgeKey& edge : order)
            if (uses[edge] == 1)
                solid.walls.push_back(edge);
        solid.style = in.styles.value(key, SiteStyle{.colour = {}, .label = key.value, .legend = {}});
        // One top face for each triangle and two for each wall; the two triangles above with their
        // four walls give 2 + 8 = 10. No underside is drawn.
        count += solid.kept.size() + 2 * solid.walls.size();
        solids.push_back(std::move(solid));
    }
    const bool ground = settings.ground && !cut;
    // An upper bound: the slice and an imported ground may still leave some of these out below.
    if (ground)
        count += model.triangles.size();
    Surface table;
    // Three points are the fewest that can make a triangle.
    if (settings.water && in.water.size() >= 3) {
        std::vector<QPointF> points;
        std::vector<double> levels;
        for (const WaterPoint& w : in.water) {
            points.push_back(w.at);
            levels.push_back(w.rl);
        }
        table = triangulate(points, levels);
        // No water table across open country: a triangle longer than the water points'
        // reach joins holes far apart that say nothing of the water between them.
        const double reach = SiteModel::reachOf(points);
        std::erase_if(table.triangles, [&](const Triangle& t) {
            for (int e = 0; e < 3; ++e)
                if (QLineF(table.points[t[e]], table.points[t[(e + 1) % 3]]).length() > reach)
                    return true;
            return false;
        });
        count += table.triangles.size();
    }
    // One entry for each imported surface, an empty one where it is hidden or missing, so that an
    // index here also fits in.surfaces; the loops below rely on that.
    std::vector<std::pair<QString, SurfaceMesh>> meshes;
    for (const SiteSurface& record : in.surfaces) {
        const QString key = record.surface ? QStringLiteral("surface:") + record.surface->uuid : QString();
        if (record.surface && !settings.hidden.contains(key)) {
            meshes.emplace_back(key, record.surface->mesh(8000));
            count += meshes.back().second.triangles.size();
        } else {
            meshes.emplace_back();
        }
    }
    // Four sides of two triangles for each layer; the sticks have no end caps.
    if (settings.holes)
        for (const ModelHole& hole : in.holes)
            count += 8 * hole.layers.size();
    scene.triangles.reserve(count);

    for (const KeySolid& solid : solids) {
        scene.units.append(solid.id);
        const std::vector<std::optional<double>>& tops = *solid.tops;
        // The top is read without a test, which holds only for corners of kept triangles: all of
        // these were found to have one.
        const auto top = [&](int node) { return at(model.nodes[node], cap(*tops[node]), solid.lift); };
        const auto bottom = [&](int node) {
            // The base is never drawn above the top. Where the cut at 50 lies under a top of 62
            // and a base of 55, both come to 50 and the wall has no height there.
            return at(model.nodes[node], std::min(cap(solid.bases[static_cast<std::size_t>(node)]), cap(*tops[node])),
                      solid.lift);
        };
        const std::optional<QString> legend = settings.colourBy == ColourBy::legend ? solid.style.legend : std::nullopt;
        const auto face = [&](Vec3 a, Vec3 b, Vec3 c) {
            scene.triangles.push_back({.a = a, .b = b, .c = c, .kind = QStringLiteral("solid"), .id = solid.id,
                                       .legend = legend, .colour = solid.style.colour, .unit = solid.id, .uv = {}});
        };
        for (const Triangle* t : solid.kept)
            face(top((*t)[0]), top((*t)[1]), top((*t)[2]));
        // Each wall is a four-cornered face split in two. Its corners follow lo and hi, not the
        // turn of the triangle it came from, so the winding does not tell the outside from the
        // inside.
        for (const EdgeKey& edge : solid.walls) {
            face(top(edge.lo), top(edge.hi), bottom(edge.hi));
            face(top(edge.lo), bottom(edge.hi), bottom(edge.lo));
        }
    }

    // Where the imported ground surface is drawn, it is the ground: the model's ground,
    // taken from it at one level, is not drawn again under it (the two would show through
    // each other in patches).
    const TerrainSurface* shownGround = nullptr;
    // The first surface with the ground role decides, even if it is hidden: its key is then empty
    // and the model's own ground is drawn.
    for (std::size_t s = 0; s < in.surfaces.size(); ++s)
        if (in.surfaces[s].surface && in.surfaces[s].surface->role == SurfaceRole::ground) {
            shownGround = meshes[s].first.isEmpty() ? nullptr : in.surfaces[s].surface;
            break;
        }
    // All three corners must have a value on the imported ground; a triangle only partly over it
    // is still drawn, so that no gap opens at its edge.
    const auto underShownGround = [&](const Triangle& t) {
        return shownGround && std::all_of(t.begin(), t.end(), [&](int node) {
                   return shownGround->valueAt(model.nodes[std::size_t(node)]).has_value();
               });
    };
    if (ground)
        for (const Triangle& t : model.triangles)
            if (allInside(t) && !underShownGround(t))
                scene.triangles.push_back({.a = at(model.nodes[t[0]], model.ground[t[0]]),
                                           .b = at(model.nodes[t[1]], model.ground[t[1]]),
                                           .c = at(model.nodes[t[2]], model.ground[t[2]]),
                                           .kind = QStringLiteral("ground"), .id = {}});

    for (const Triangle& t : table.triangles) {
        const auto corner = [&](int i) { return at(table.points[i], cap(table.values[i])); };
        if (slice.inside(table.points[t[0]]) && slice.inside(table.points[t[1]]) && slice.inside(table.points[t[2]]))
            scene.triangles.push_back(
                {.a = corner(t[0]), .b = corner(t[1]), .c = corner(t[2]), .kind = QStringLiteral("water"), .id = {}});
    }

    for (std::size_t s = 0; s < meshes.size(); ++s) {
        const auto& [key, mesh] = meshes[s];
        for (const Triangle& t : mesh.triangles) {
            if (!slice.inside(mesh.points[t[0]]) || !slice.inside(mesh.points[t[1]]) || !slice.inside(mesh.points[t[2]]))
                continue;
            const auto corner = [&](int i) { return at(mesh.points[i], cap(mesh.values[i])); };
            scene.triangles.push_back({.a = corner(t[0]), .b = corner(t[1]), .c = corner(t[2]),
                                       .kind = QStringLiteral("surface"), .id = key, .legend = {},
                                       .colour = in.surfaces[s].colour, .unit = key, .uv = {}});
        }
    }

    if (settings.holes) {
        // A slice shows the holes along its line: their columns are sized to what the
        // slice holds, not to the whole site, which may be kilometres across.
        double across = size;
        if (in.slice && in.slice->size() >= 2) {
            double lowE = std::numeric_limits<double>::infinity(), highE = -lowE, lowN = lowE, highN = -lowE;
            const auto take = [&](QPointF p) {
                lowE = std::min(lowE, p.x());
                highE = std::max(highE, p.x());
                lowN = std::min(lowN, p.y());
                highN = std::max(highN, p.y());
            };
            for (const QPointF& p : *in.slice)
                take(p);
            for (const ModelHole& hole : in.holes)
                if (slice.inside(hole.plan))
                    take(hole.plan);
            across = std::max({highE - lowE, highN - lowN, 10.0});
        }
        // Columns a tenth of the holes' spacing wide at most, so that across a long site
        // they stand as sticks and not as squares over their neighbours; too thin to see,
        // the painter marks them.
        std::vector<QPointF> plans;
        for (const ModelHole& hole : in.holes)
            if (slice.inside(hole.plan))
                plans.push_back(hole.plan);
        // The smaller of the two wins: a site 500 across gives 2, holes spaced 12 apart give 1.2,
        // so w is 1.2.
        const double w = std::min(across / 250, SiteModel::spacingOf(plans) / 10);
        // Divided by the exaggeration because the mapping multiplies by it again: at 4 the lift is
        // 0.5 and the label stands 2 above the collar. The floor of 0.1 avoids dividing by zero.
        const double labelLift = 2 / std::max(exaggeration, 0.1);
        // The corners go round in order, so that corners k and k + 1 bound one side of the column.
        const QPointF corners[4] = {{-w, -w}, {w, -w}, {w, w}, {-w, w}};
        for (const ModelHole& hole : in.holes) {
            if (!slice.inside(hole.plan))
                continue;
            for (const ModelLayer& layer : hole.layers) {
                // A layer without a key belongs to no unit that could be hidden, so it stays.
                if (layer.key && settings.hidden.contains(layer.key->id()))
                    continue;
                // Top and bottom have plan points of their own, so the stick leans where the hole
                // does.
                const auto [topPlan, topRl] = hole.pointAt(layer.top);
                const auto [bottomPlan, bottomRl] = hole.pointAt(layer.bottom);
                // After this the bottom lies below the cut, so only the top needs capping.
                if (cut && bottomRl >= *cut)
                    continue;
                const double topLevel = cap(topRl);
                // Stays empty when the layer has no key or its key no style.
                std::optional<QString> colour;
                if (settings.colourBy == ColourBy::symbol)
                    colour = symbolColour(layer.classificationCode);
                else if (layer.key)
                    if (const auto style = in.styles.constFind(*layer.key); style != in.styles.constEnd())
                        colour = style->colour;
                const std::optional<QString> legend
                    = settings.colourBy == ColourBy::legend ? layer.graphicPattern : std::nullopt;
                const std::optional<QString> unit = layer.key ? std::optional(layer.key->id()) : std::nullopt;
                for (int k = 0; k < 4; ++k) {
                    const Vec3 A = at(topPlan + corners[k], topLevel);
                    const Vec3 B = at(topPlan + corners[(k + 1) % 4], topLevel);
                    const Vec3 C = at(bottomPlan + corners[(k + 1) % 4], bottomRl);
                    const Vec3 D = at(bottomPlan + corners[k], bottomRl);
                    for (const auto& [p, q, r] : {std::tuple{A, B, C}, std::tuple{A, C, D}})
                        scene.triangles.push_back({.a = p, .b = q, .c = r, .kind = QStringLiteral("stick"),
                                                   .id = hole.uuid, .legend = legend, .colour = colour, .unit = unit,
                                                   .uv = {}});
                }
            }
            // Label and marker are added even when every layer was hidden or cut away, and they
            // stand at the real collar level, not at the cut.
            scene.labels.push_back({.at = at(hole.plan, hole.collarRl() + labelLift), .text = hole.identifier,
                                    .uuid = hole.uuid});
            scene.markers.push_back({.top = at(hole.plan, hole.collarRl()),
                                     .bottom = at(hole.pointAt(hole.depth).first, hole.pointAt(hole.depth).second),
                                     .halfWidth = w, .uuid = hole.uuid});
        }
    }

    // The box comes from the triangles alone, not from labels or markers. Without triangles it is
    // centred on the origin: a size of 10 gives −5 to 5 in plan and −1 to 1 in height.
    if (scene.triangles.empty()) {
        scene.min = {-size / 2, -size / 2, -1};
        scene.max = {size / 2, size / 2, 1};
    } else {
        Vec3 lo = scene.triangles.front().a, hi = lo;
        for (const FenceTriangle& t : scene.triangles)
            for (const Vec3& p : {t.a, t.b, t.c}) {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        scene.min = lo;
        scene.max = hi;
    }
    return scene;
}

} // namespace drelk

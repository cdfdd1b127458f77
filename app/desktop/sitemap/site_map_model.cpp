/*
 * Turns the page's state into texts, picks and contour geometry. For a hole value, the samples are
 * gathered together with a key, a surface is built from them by smoothing or triangulation and cut
 * back to the ground near the holes, and then levels are chosen and contours traced.
 * HoleValueSurface and TerrainContours hold the last result with its key, so calling update again
 * with the same inputs costs little more than making and comparing that key. The status, legend
 * and naming functions keep no state and work from their arguments alone.
 */
#include "app/desktop/sitemap/site_map_model.h"

#include "app/data/rows_on_device.h"
#include "app/desktop/export/log_file_name.h"
#include "app/log/geometry/site_boundary.h"
#include "app/log/sections/section_line.h"
#include "app/log/stratigraphy/site_model.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace drelk {

namespace {

// QString::number ignores the locale, so the decimal sign is a point on every system; trimNumber
// relies on this.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

QString holesHave(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" hole has") : QStringLiteral(" holes have"));
}

} // namespace

const std::vector<MapTool>& mapTools()
{
    // Static, so the reference handed out stays valid for the life of the program.
    static const std::vector<MapTool> tools{MapTool::select, MapTool::measure, MapTool::addHole, MapTool::sectionLine,
                                            MapTool::alignment};
    return tools;
}

QString mapToolLabel(MapTool tool)
{
    // With no default case, the compiler can warn when a tool is added to the enum without a label
    // here. The empty text below is reached only by a value outside the enum.
    switch (tool) {
    case MapTool::select: return QStringLiteral("Select");
    case MapTool::measure: return QStringLiteral("Measure");
    case MapTool::addHole: return QStringLiteral("Add hole");
    case MapTool::sectionLine: return QStringLiteral("Section line");
    case MapTool::alignment: return QStringLiteral("Alignment");
    }
    return {};
}

bool drawsPoints(MapTool tool)
{
    return tool == MapTool::measure || tool == MapTool::sectionLine || tool == MapTool::alignment;
}

// Rounds first, then trims: 12.340 loses one zero, 100.000 loses its zeros and then the point, and
// the zeros of the whole part stay because trimming stops at the point. A small negative such as
// -0.0004 becomes "-0.000", then "-0", which is shown as "0".
QString trimNumber(double x)
{
    QString text = fixed(x, 3);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

std::optional<int> holeAt(const std::vector<SiteHole>& holes, const MapView& view, QSizeF size, QPointF screen)
{
    std::optional<int> best;
    // Starting at the limit lets one comparison test both range and nearness. Being strict, it
    // refuses a hole exactly 12 px away and keeps the earlier of two equal ones.
    double nearest = 12;
    for (int i = 0; i < int(holes.size()); ++i) {
        if (!holes[i].position)
            continue;
        const QPointF at = view.toScreen(*holes[i].position, size);
        const double distance = std::hypot(at.x() - screen.x(), at.y() - screen.y());
        if (distance < nearest) {
            nearest = distance;
            // An index into the whole list, unplaced holes included, so the caller can use it on
            // `holes` directly.
            best = i;
        }
    }
    return best;
}

QString statusText(const MapStatus& status)
{
    QStringList parts;
    // Grid coordinates need both a pointer and a view, so without either one the readings of
    // place, value and chainage are all left out.
    if (status.hover && status.view) {
        const QPointF grid = status.view->toGrid(*status.hover, status.size);
        parts << QStringLiteral("E ") + fixed(grid.x(), 1) + QStringLiteral("  N ") + fixed(grid.y(), 1);
        if (status.surface)
            if (const std::optional<double> value = status.surface->valueAt(grid))
                parts << contourSubjectLabel(status.subject) + QStringLiteral(": ") + fixed(*value, 2)
                             + QLatin1Char(' ') + contourSubjectUnit(status.subject);
        if (status.alignments)
            for (const SiteAlignment& alignment : *status.alignments) {
                const std::optional<AlignmentLocation> place = alignment.locate(grid);
                // The limit is 100 screen pixels turned into metres: at 0.5 m per pixel an
                // alignment counts within 50 m to either side, at 2 m per pixel within 200 m. The
                // first in list order that passes is named, and the loop ends there.
                if (place && place->within && std::abs(place->offset) < 100 * status.view->metresPerPixel) {
                    parts << alignment.name + QStringLiteral(" ch ") + fixed(place->chainage, 1)
                                 + QStringLiteral(" off ") + fixed(place->offset, 1);
                    break;
                }
            }
    }
    // A missing list counts as no points. The two line tools show a hint even at zero; any other
    // tool shows a measurement, and only from two points, with the area added from three.
    const int count = status.points ? int(status.points->size()) : 0;
    if (status.tool == MapTool::sectionLine)
        parts << (count >= 2 ? QStringLiteral("Enter or double-click finishes the section line (")
                                   + QString::number(count) + QStringLiteral(" points)")
                             : QStringLiteral("Click along the line of the section, then press Enter"));
    else if (status.tool == MapTool::alignment)
        parts << (count >= 2 ? QStringLiteral("Enter or double-click finishes the alignment (") + QString::number(count)
                                   + QStringLiteral(" points)")
                             : QStringLiteral("Click along the centreline in the direction chainage rises, then press Enter"));
    else if (count >= 2) {
        QString measured = QStringLiteral("Measured ") + fixed(lineLength(*status.points), 2) + QStringLiteral(" m");
        if (count >= 3)
            measured += QStringLiteral(" · area ") + fixed(polygonArea(*status.points), 1) + QStringLiteral(" m²");
        parts << measured + QStringLiteral(" (Esc clears)");
    }
    if (status.unplaced > 0)
        parts << holesHave(status.unplaced) + QStringLiteral(" no coordinates");
    if (status.missing > 0) {
        // The label as inside a sentence: its first letter in lower case, "RL" kept.
        QString subject = contourSubjectLabel(status.subject);
        subject[0] = subject[0].toLower();
        parts << holesHave(status.missing) + QStringLiteral(" no ") + subject;
    }
    if (!status.hasGrid)
        parts << (status.unreadGrid
                      ? QStringLiteral("No basemap: ") + gridUnreadText(*status.unreadGrid)
                      : QStringLiteral("No basemap: set the coordinate system with its zone (for example MGA2020 "
                                       "Zone 56) in Project details"));
    return parts.join(QStringLiteral("   ·   "));
}

QString subjectTextOf(ContourSubject subject, const std::optional<QString>& legendName,
                      const std::vector<double>& levels)
{
    if (subject == ContourSubject::none)
        return QStringLiteral("Holes");
    QString text = contourSubjectLabel(subject);
    if (needsLegend(subject) && legendName)
        text += QStringLiteral(" · ") + *legendName;
    // The interval is read from the first two levels, which presumes even spacing: levels 10,
    // 12.5, 15 give "contours every 2.5".
    if (levels.size() >= 2)
        text += QStringLiteral(" · contours every ") + trimNumber(levels[1] - levels[0]) + QLatin1Char(' ')
                + contourSubjectUnit(subject);
    return text;
}

// The levels cut the surface's range into bands, with its lowest and highest values as outer
// edges. A range of 3 to 11 with levels 4, 6, 8, 10 gives edges 3, 4, 6, 8, 10, 11 and so five
// bands, listed from index 4 (10 to 11) down to index 0 (3 to 4).
std::vector<Band> legendBands(const Surface& surface, const std::vector<double>& levels)
{
    if (levels.empty())
        return {};
    const auto [lowest, highest] = surface.range();
    std::vector<double> edges{std::min(lowest, levels.front())};
    edges.insert(edges.end(), levels.begin(), levels.end());
    edges.push_back(std::max(highest, levels.back()));
    const int count = int(edges.size()) - 1;
    std::vector<Band> bands;
    for (int i = count - 1; i >= 0; --i)
        if (edges[i + 1] - edges[i] > 1e-9)
            bands.push_back({.index = i, .count = count, .lower = edges[i], .upper = edges[i + 1]});
    return bands;
}

QString exportBaseName(const ProjectOnDevice* project)
{
    QString base = QStringLiteral("site");
    if (project)
        base = project->project && project->project->serverId ? project->number() : project->name();
    return safeFileName(base + QStringLiteral(" site map"));
}

double spanOf(const std::vector<QPointF>& points)
{
    if (points.empty())
        return 0;
    double left = points[0].x(), right = left, bottom = points[0].y(), top = bottom;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        bottom = std::min(bottom, p.y());
        top = std::max(top, p.y());
    }
    return std::max(right - left, top - bottom);
}

std::optional<QString> chosenLegend(ContourSubject subject, const std::optional<QString>& legend,
                                    const QStringList& legends)
{
    // A subject that needs no legend gets its choice back even if the holes lack it, so the choice
    // survives a switch to such a subject and back.
    if (!needsLegend(subject) || (legend && legends.contains(*legend)))
        return legend;
    return legends.isEmpty() ? std::nullopt : std::optional(legends.front());
}

namespace {

// What a value surface is made from. `positions` and `values` run in parallel, one entry for each
// hole that has both a place and a value.
struct SurfaceSamples {
    std::vector<QPointF> positions;
    std::vector<double> values;
    std::optional<double> interval;
    QByteArray key;
};

SurfaceSamples surfaceSamples(const std::vector<SiteHole>& holes, ContourSubject subject,
                              const std::optional<QString>& legend, bool smooth, const QString& intervalText)
{
    SurfaceSamples s;
    for (const SiteHole& hole : holes)
        if (hole.position)
            if (const std::optional<double> value = hole.value(subject, legend)) {
                s.positions.push_back(*hole.position);
                s.values.push_back(*value);
            }
    bool read = false;
    const double typed = intervalText.trimmed().toDouble(&read);
    s.interval = read && std::isfinite(typed) ? std::optional(typed) : std::nullopt;
    // The samples go into the key as their bytes: thousands of holes are keyed at every
    // build of the page.
    s.key = (QString::number(int(subject)) + QLatin1Char('|') + legend.value_or(QStringLiteral("\x1f")) + QLatin1Char('|')
             + (smooth ? QLatin1Char('s') : QLatin1Char('l')) + QLatin1Char('|')
             + (s.interval ? QString::number(*s.interval, 'g', 17) : QString()) + QLatin1Char('|'))
                .toUtf8();
    // The raw bytes compare exactly, so the smallest change to a coordinate or value makes a new
    // key, and so does a change in the order of the holes. Three samples add 48 bytes of positions
    // and 24 of values.
    s.key.append(reinterpret_cast<const char*>(s.positions.data()), qsizetype(s.positions.size() * sizeof(QPointF)));
    s.key.append(reinterpret_cast<const char*>(s.values.data()), qsizetype(s.values.size() * sizeof(double)));
    return s;
}

// Bands and contours stand only where holes with a value are near, as the 3D ground does:
// a triangle joining holes farther apart than their reach (a surveyed patch and a hole
// 28 km away), or with a corner out of every hole's reach, says nothing of the open
// country it covers.
void keepNearTheSamples(Surface& surface, const std::vector<QPointF>& samples)
{
    const double reach = SiteModel::reachOf(samples);
    // Without a finite reach there is no distance to judge by, and every triangle stays.
    if (!std::isfinite(reach))
        return;
    const auto length = [](QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); };
    std::vector<char> near(surface.points.size());
    for (std::size_t i = 0; i < surface.points.size(); ++i)
        near[i] = std::any_of(samples.begin(), samples.end(),
                              [&](QPointF p) { return length(p, surface.points[i]) <= reach; });
    // Only triangles are removed. Points and values stay where they are, because the remaining
    // triangles refer to them by index. Each pass tests one corner and the edge leaving it, so
    // three passes cover the whole triangle.
    std::erase_if(surface.triangles, [&](const Triangle& t) {
        for (int e = 0; e < 3; ++e) {
            const std::size_t a = std::size_t(t[std::size_t(e)]), b = std::size_t(t[std::size_t((e + 1) % 3)]);
            if (!near[a] || length(surface.points[a], surface.points[b]) > reach)
                return true;
        }
        return false;
    });
}

// The samples in groups, each sample within `reach` of another of its group.
std::vector<std::vector<std::size_t>> groupsWithin(const std::vector<QPointF>& points, double reach)
{
    // A union-find forest: each sample starts as its own root, and a sample with no neighbour ends
    // as a group of one.
    std::vector<std::size_t> order(points.size()), parent(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        order[i] = parent[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return points[a].x() < points[b].x(); });
    const auto root = [&](std::size_t i) {
        // Each step also points the node at its grandparent, which keeps later searches short.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // In order of easting, the inner loop can stop at the first sample more than `reach` further
    // east, since all later ones are at least as far. Joining is transitive: samples at 0, 5 and 9
    // m with a reach of 5 form one group, though the outer two are 9 m apart.
    for (std::size_t a = 0; a < order.size(); ++a)
        for (std::size_t b = a + 1; b < order.size() && points[order[b]].x() - points[order[a]].x() <= reach; ++b)
            if (std::hypot(points[order[a]].x() - points[order[b]].x(), points[order[a]].y() - points[order[b]].y()) <= reach)
                parent[root(order[a])] = root(order[b]);
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::ptrdiff_t> groupOf(points.size(), -1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::ptrdiff_t& group = groupOf[root(i)];
        if (group < 0) {
            group = std::ptrdiff_t(groups.size());
            groups.emplace_back();
        }
        groups[std::size_t(group)].push_back(i);
    }
    return groups;
}

// The smooth surface of each group of holes near one another, its grid as fine as the
// group is wide and reaching no farther than the holes' reach: a patch and a hole 28 km
// away are two surfaces, not one coarse grid across the country between.
Surface smoothNearTheSamples(const std::vector<QPointF>& positions, const std::vector<double>& values)
{
    const double reach = SiteModel::reachOf(positions);
    // With no finite reach, all samples share one surface, widened by 8% of their span and not
    // trimmed.
    if (!std::isfinite(reach))
        return idwSurface(positions, values, 0.08 * spanOf(positions));
    Surface all{.points = {}, .values = {}, .triangles = {}};
    for (const std::vector<std::size_t>& group : groupsWithin(positions, reach)) {
        std::vector<QPointF> points;
        std::vector<double> levels;
        for (std::size_t i : group) {
            points.push_back(positions[i]);
            levels.push_back(values[i]);
        }
        const double span = spanOf(points);
        // A group 1000 m wide with a reach of 50 m gets a margin of 50 m, not 80.
        const double margin = std::min(0.08 * span, reach);
        Surface part = idwSurface(points, levels, margin);
        // A node inside a bent group's hull may stand far from all its holes.
        const double cell = (span + 2 * margin) / 60;
        std::vector<char> near(part.points.size());
        for (std::size_t k = 0; k < part.points.size(); ++k)
            near[k] = std::any_of(points.begin(), points.end(), [&](QPointF p) {
                // The limit never falls below `cell`: with a span of 10000 m and a reach of 100 m,
                // `cell` is 10200 / 60 = 170 m, and nodes up to 170 m from a hole are kept.
                return std::hypot(p.x() - part.points[k].x(), p.y() - part.points[k].y()) <= std::max(reach, cell);
            });
        // Each part numbers its nodes from 0, so its triangles are shifted by the nodes already
        // gathered: after a part of 400 nodes, the next part's node 0 is 400. Far nodes are copied
        // too, since leaving them out would break this plain shift.
        const int offset = int(all.points.size());
        all.points.insert(all.points.end(), part.points.begin(), part.points.end());
        all.values.insert(all.values.end(), part.values.begin(), part.values.end());
        for (const Triangle& t : part.triangles)
            if (near[std::size_t(t[0])] && near[std::size_t(t[1])] && near[std::size_t(t[2])])
                all.triangles.push_back({t[0] + offset, t[1] + offset, t[2] + offset});
    }
    return all;
}

ValueSurfaceMade buildValueSurface(SurfaceSamples s, ContourSubject subject, bool smooth)
{
    // The key is set before the early return, so an outcome without a surface (no subject, or
    // fewer than three samples) is remembered as well and not tried again for the same inputs.
    ValueSurfaceMade made{.key = std::move(s.key)};
    if (subject == ContourSubject::none || s.positions.size() < 3)
        return made;
    if (smooth)
        made.surface = smoothNearTheSamples(s.positions, s.values);
    else {
        made.surface = triangulate(s.positions, s.values);
        keepNearTheSamples(*made.surface, s.positions);
    }
    const auto [lowest, highest] = made.surface->range();
    // A typed interval counts only when above zero; an empty, unreadable, zero or negative one
    // gives way to a step chosen from the range.
    const double step = s.interval && *s.interval > 0 ? *s.interval : niceInterval(lowest, highest);
    made.levels = contourLevels(lowest, highest, step);
    made.lines = traceContours(*made.surface, made.levels);
    return made;
}

} // namespace

ValueSurfaceMade HoleValueSurface::make(const std::vector<SiteHole>& holes, ContourSubject subject,
                                        const std::optional<QString>& legend, bool smooth, const QString& intervalText)
{
    return buildValueSurface(surfaceSamples(holes, subject, legend, smooth, intervalText), subject, smooth);
}

bool HoleValueSurface::update(const std::vector<SiteHole>& holes, ContourSubject subject,
                              const std::optional<QString>& legend, bool smooth, const QString& intervalText)
{
    SurfaceSamples samples = surfaceSamples(holes, subject, legend, smooth, intervalText);
    // The samples are gathered on each call, but the costly build runs only for a new key.
    if (keyed_ && samples.key == key_)
        return false;
    return adopt(buildValueSurface(std::move(samples), subject, smooth));
}

bool HoleValueSurface::adopt(ValueSurfaceMade made)
{
    // `keyed_` tells "nothing taken yet" from a held key, so the first result is taken whatever
    // its key. Surface, levels and lines are replaced together and always belong to the same
    // inputs.
    if (keyed_ && made.key == key_)
        return false;
    key_ = std::move(made.key);
    keyed_ = true;
    ++builds_;
    surface_ = std::move(made.surface);
    levels_ = std::move(made.levels);
    lines_ = std::move(made.lines);
    return true;
}

bool TerrainContours::update(const std::vector<TerrainSurface>& surfaces, const std::optional<QString>& uuid)
{
    const TerrainSurface* chosen = nullptr;
    if (uuid)
        for (const TerrainSurface& surface : surfaces)
            if (surface.uuid == *uuid) {
                chosen = &surface;
                break;
            }
    // No choice and a uuid not in the list both give the empty key, which is also the initial one:
    // a first call without a surface reports no change, while losing a surface shown before clears
    // the contours and reports one.
    const QString key = chosen ? chosen->uuid + QLatin1Char('|') + QString::number(chosen->documentBytes()) : QString();
    if (key == key_)
        return false;
    key_ = key;
    lines_.clear();
    levels_.clear();
    if (!chosen)
        return true;
    SurfaceMesh mesh = chosen->mesh(20000);
    // The levels come from the range of the terrain surface itself, while the lines are traced on
    // the mesh made from it.
    const auto [lowest, highest] = chosen->range();
    levels_ = contourLevels(lowest, highest, niceInterval(lowest, highest, 12));
    const Surface surface{.points = std::move(mesh.points), .values = std::move(mesh.values),
                          .triangles = std::move(mesh.triangles)};
    lines_ = traceContours(surface, levels_);
    return true;
}

} // namespace drelk

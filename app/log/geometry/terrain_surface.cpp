/*
 * Keeps a terrain surface either as a tin (points, values, triangles) or as a regular grid of
 * optional levels, and gives levels, meshes, bounds and stored documents for both. The methods
 * branch on isGrid(). Tin queries use a bucket index that the first query builds inside a const
 * method and that is not rebuilt once box_ is set, so points and triangles must not change
 * afterwards. fromPoints chooses the form by the number of points, and resampled turns a surface
 * into a grid by asking valueAt at each node; mesh and fitted rely on it to cut down large tins.
 */
#include "app/log/geometry/terrain_surface.h"

#include "app/log/geometry/geometry_io.h"
#include "app/log/geometry/site_boundary.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <set>

namespace drelk {
namespace {

using kit::Json;

// Up to this many points fromPoints triangulates; above it, the points are averaged onto a grid.
constexpr int maxTriangulatedPoints = 2500;
// Larger than the limit above because it applies to tins that already have their triangles.
constexpr qsizetype maxTinPoints = 25000;


// The spacing text of notes: no decimals from 10 m, two below.
QString spacingText(double s) { return QString::number(s, 'f', s >= 10 ? 0 : 2); }

// A missing key and an explicit null count as the same. The pointer leads into the map and is
// valid as long as that value lives unchanged.
const Json* present(const Json& map, const char* key)
{
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

const Json& listOf(const Json& value, const char* key)
{
    if (!value.is_array())
        throw kit::JsonFormatError(key, "a list");
    return value;
}

double numberOf(const Json& value, const char* key)
{
    if (!value.is_number())
        throw kit::JsonFormatError(key, "a number");
    return value.get<double>();
}

int truncated(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(std::trunc(v), double(INT_MIN), double(INT_MAX)));
}

// The median gap between the distinct millimetre values of the coordinates, in metres;
// none with fewer than three distinct values.
std::optional<double> latticeSpacing(const std::vector<double>& coords)
{
    std::set<double> distinct;
    for (double c : coords)
        distinct.insert(std::round(c * 1000.0) + 0.0);
    if (distinct.size() < 3)
        return std::nullopt;
    std::vector<double> gaps;
    for (auto it = std::next(distinct.begin()); it != distinct.end(); ++it)
        gaps.push_back(*it - *std::prev(it));
    std::sort(gaps.begin(), gaps.end());
    // With an even number of gaps this takes the upper middle one. Values 0, 5, 10 and 20 m have
    // the gaps 5000, 5000 and 10000 mm, so the result is 5 m.
    return gaps[gaps.size() / 2] / 1000.0;
}

} // namespace

// These names are also what fromDocument compares with, so changing one makes stored documents
// read back as "other".
QString surfaceRoleName(SurfaceRole role)
{
    switch (role) {
    case SurfaceRole::ground: return QStringLiteral("ground");
    case SurfaceRole::design: return QStringLiteral("design");
    case SurfaceRole::other: break;
    }
    return QStringLiteral("other");
}

SurfaceFileException::SurfaceFileException(const QString& message)
    : std::runtime_error(message.toStdString())
    , message_(message)
{
}

// Makes a tin without checking it: values must run parallel to points, and each triangle must name
// existing positions, because buildIndex and tinValue index without a test.
TerrainSurface::TerrainSurface(QString uuid_, QString name_, SurfaceRole role_, std::vector<QPointF> points_,
                               std::vector<double> values_, std::vector<Triangle> triangles_,
                               std::optional<QString> note_)
    : uuid(std::move(uuid_))
    , name(std::move(name_))
    , role(role_)
    , note(std::move(note_))
    , points(std::move(points_))
    , values(std::move(values_))
    , triangles(std::move(triangles_))
{
}

// The values run along x first and then row by row, the order in which node() reads them.
TerrainSurface TerrainSurface::grid(QString uuid, QString name, SurfaceRole role, QPointF origin, double cell, int nx,
                                    int ny, std::vector<std::optional<double>> gridValues, std::optional<QString> note)
{
    TerrainSurface s;
    s.gridValues = std::move(gridValues);
    s.uuid = std::move(uuid);
    s.name = std::move(name);
    s.role = role;
    s.format = QStringLiteral("grid");
    s.note = std::move(note);
    s.origin = origin;
    s.cell = cell;
    s.nx = nx;
    s.ny = ny;
    return s;
}

TerrainSurface TerrainSurface::fromDocument(const QString& uuid, const QString& name, const Json& document)
{
    const std::optional<QString> roleText = kit::strictString(document, "role");
    SurfaceRole role = SurfaceRole::other;
    // A missing or unknown role leaves SurfaceRole::other.
    for (SurfaceRole r : {SurfaceRole::ground, SurfaceRole::design})
        if (roleText == surfaceRoleName(r))
            role = r;
    const std::optional<QString> note = kit::strictString(document, "note");

    // Any other format, or none, is read as a tin.
    if (kit::strictString(document, "format") == QLatin1String("grid")) {
        QPointF origin;
        if (const Json* o = present(document, "origin")) {
            const Json& list = listOf(*o, "origin");
            if (list.size() < 2)
                throw kit::JsonFormatError("origin", "a list of two numbers");
            origin = QPointF(numberOf(list[0], "origin"), numberOf(list[1], "origin"));
        }
        const Json* cell = present(document, "cell");
        const Json* nx = present(document, "nx");
        const Json* ny = present(document, "ny");
        const int columns = nx ? truncated(numberOf(*nx, "nx")) : 0;
        const int rows = ny ? truncated(numberOf(*ny, "ny")) : 0;
        std::vector<std::optional<double>> values;
        // An entry that is not a number becomes a gap instead of an error, unlike a bad origin,
        // cell or point coordinate.
        if (const Json* g = present(document, "grid"))
            for (const Json& v : listOf(*g, "grid"))
                values.push_back(v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt);
        // A list shorter than the grid leaves gaps at its end; one longer is cut.
        values.resize(size_t(std::max(columns, 0)) * size_t(std::max(rows, 0)));
        return grid(uuid, name, role, origin, cell ? numberOf(*cell, "cell") : 1.0, columns, rows, std::move(values),
                    note);
    }

    std::vector<QPointF> points;
    std::vector<double> values;
    if (const Json* list = present(document, "points")) {
        for (const Json& p : listOf(*list, "points")) {
            if (!p.is_array() || p.size() <= 2)
                continue;
            points.emplace_back(numberOf(p[0], "points"), numberOf(p[1], "points"));
            values.push_back(numberOf(p[2], "points"));
        }
    }
    std::vector<Triangle> triangles;
    if (const Json* list = present(document, "triangles")) {
        const int count = int(points.size());
        for (const Json& t : listOf(*list, "triangles")) {
            if (!t.is_array() || t.size() <= 2)
                continue;
            const Triangle tri{truncated(numberOf(t[0], "triangles")), truncated(numberOf(t[1], "triangles")),
                               truncated(numberOf(t[2], "triangles"))};
            // A triangle naming a point that is not there is dropped.
            if (std::all_of(tri.begin(), tri.end(), [&](int i) { return i >= 0 && i < count; }))
                triangles.push_back(tri);
        }
    }
    return TerrainSurface(uuid, name, role, std::move(points), std::move(values), std::move(triangles), note);
}

Json TerrainSurface::toDocument() const
{
    Json doc = Json::object();
    doc["schema"] = "corvek.surface.v1";
    doc["role"] = surfaceRoleName(role).toStdString();
    doc["format"] = format.toStdString();
    if (note)
        doc["note"] = note->toStdString();
    if (isGrid()) {
        doc["origin"] = Json::array({roundMm(origin.x()), roundMm(origin.y())});
        // The cell is stored unrounded because its error grows with the distance: 1.0004 m rounded
        // to 1 m would shift node 1000 by 0.4 m.
        doc["cell"] = cell;
        doc["nx"] = nx;
        doc["ny"] = ny;
        // Gaps are written as null so that the later nodes keep their places in the list.
        Json list = Json::array();
        for (const auto& v : gridValues)
            list.push_back(v ? Json(roundMm(*v)) : Json(nullptr));
        doc["grid"] = std::move(list);
    } else {
        Json list = Json::array();
        for (size_t i = 0; i < points.size(); ++i)
            list.push_back(Json::array({roundMm(points[i].x()), roundMm(points[i].y()), roundMm(values[i])}));
        doc["points"] = std::move(list);
        Json tris = Json::array();
        for (const Triangle& t : triangles)
            tris.push_back(Json::array({t[0], t[1], t[2]}));
        doc["triangles"] = std::move(tris);
    }
    return doc;
}

// Builds and serialises the whole document to measure it, so the cost grows with the surface.
qsizetype TerrainSurface::documentBytes() const { return qsizetype(kit::dumpJson(toDocument()).size()); }

QRectF TerrainSurface::bounds() const
{
    // Between nx nodes lie nx - 1 cells: 11 nodes at 2 m span 20 m. With nx at 0 the width is
    // negative, which resampled() allows for.
    if (isGrid())
        return QRectF(origin, origin + QPointF((nx - 1) * cell, (ny - 1) * cell));
    return polygonBounds(points);
}

std::vector<QPointF> TerrainSurface::outline() const
{
    if (!isGrid())
        return convexHull(points);
    const QRectF b = bounds();
    // In a QRectF top() is the smallest y, so bottom() is the northern edge here and the corners
    // run from north-west through north-east.
    return {QPointF(b.left(), b.bottom()), QPointF(b.right(), b.bottom()), QPointF(b.right(), b.top()),
            QPointF(b.left(), b.top())};
}

std::pair<double, double> TerrainSurface::range() const
{
    if (!isGrid())
        return Surface{.points = {}, .values = values, .triangles = {}}.range();
    // A grid of nothing but gaps returns these start values, infinity and minus infinity, so the
    // first exceeds the second.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const auto& v : gridValues) {
        if (v) {
            lo = std::min(lo, *v);
            hi = std::max(hi, *v);
        }
    }
    return {lo, hi};
}

std::optional<double> TerrainSurface::valueAt(QPointF p) const { return isGrid() ? gridValue(p) : tinValue(p); }

std::optional<double> TerrainSurface::node(int i, int j) const
{
    if (i < 0 || j < 0 || i >= nx || j >= ny)
        return std::nullopt;
    // With nx at 10, node (2, 3) is entry 32.
    const size_t k = size_t(i) + size_t(j) * size_t(nx);
    return k < gridValues.size() ? gridValues[k] : std::nullopt;
}

std::optional<double> TerrainSurface::gridValue(QPointF p) const
{
    const double fx = (p.x() - origin.x()) / cell;
    const double fy = (p.y() - origin.y()) / cell;
    // A zero cell gives an infinite or NaN position, which must not reach the conversion to int
    // below.
    if (!std::isfinite(fx) || !std::isfinite(fy))
        return std::nullopt;
    // The margin of 1e-9 cells lets points on the edge pass despite rounding.
    if (fx < -1e-9 || fy < -1e-9 || fx > nx - 1 + 1e-9 || fy > ny - 1 + 1e-9)
        return std::nullopt;
    // Stops at the last cell rather than the last node: with nx at 5, fx = 4 gives i = 3 and u =
    // 1. The inner max keeps the clamp limits in order when there are fewer than two nodes.
    const int i = std::clamp(int(std::floor(fx)), 0, std::max(nx - 2, 0));
    const int j = std::clamp(int(std::floor(fy)), 0, std::max(ny - 2, 0));
    const double u = fx - i;
    const double v = fy - j;
    const auto g = node(i, j);
    const auto h = node(i + 1, j);
    const auto l = node(i + 1, j + 1);
    const auto m = node(i, j + 1);
    // The cell is cut along the diagonal from g to l, as in mesh(), so levels agree with an
    // unthinned mesh. For g = 10, h = 12, l = 15, u = 0.5 and v = 0.25 the result is 10 + 1 + 0.75
    // = 11.75. Just three corners count, so a gap at h or m empties one half of the cell.
    if (u >= v) {
        if (!g || !h || !l)
            return std::nullopt;
        return *g + (*h - *g) * u + (*l - *h) * v;
    }
    if (!g || !l || !m)
        return std::nullopt;
    return *g + (*l - *m) * u + (*m - *g) * v;
}

// Needs box_ and bucketsPerSide_ to be set. Positions on or past an edge are clamped into the
// nearest bucket: with four buckets over 100 m, an offset of 30 m gives column 1, and 100 m gives
// 3 instead of 4.
int TerrainSurface::bucketOf(QPointF p) const
{
    const int n = bucketsPerSide_;
    const double width = std::max(box_->width(), 1e-9);
    const double height = std::max(box_->height(), 1e-9);
    const int column = std::clamp(int(std::floor((p.x() - box_->left()) / width * n)), 0, n - 1);
    const int row = std::clamp(int(std::floor((p.y() - box_->top()) / height * n)), 0, n - 1);
    return row * n + column;
}

void TerrainSurface::buildIndex() const
{
    box_ = bounds();
    // Aims at about four triangles per bucket: 1000 triangles give the root of 250, rounded up to
    // 16 buckets a side.
    const int n = std::max(1, int(std::ceil(std::sqrt(double(triangles.size()) / 4.0))));
    bucketsPerSide_ = n;
    buckets_.assign(size_t(n) * size_t(n), {});
    for (size_t t = 0; t < triangles.size(); ++t) {
        const QPointF& a = points[size_t(triangles[t][0])];
        const QPointF& b = points[size_t(triangles[t][1])];
        const QPointF& c = points[size_t(triangles[t][2])];
        // A triangle is entered in each bucket its bounding box touches, so a query needs to
        // search one bucket only. The bucket number splits back into row (lo / n) and column (lo %
        // n).
        const int lo = bucketOf(QPointF(std::min({a.x(), b.x(), c.x()}), std::min({a.y(), b.y(), c.y()})));
        const int hi = bucketOf(QPointF(std::max({a.x(), b.x(), c.x()}), std::max({a.y(), b.y(), c.y()})));
        for (int row = lo / n; row <= hi / n; ++row)
            for (int column = lo % n; column <= hi % n; ++column)
                buckets_[size_t(row * n + column)].push_back(int(t));
    }
}

std::optional<double> TerrainSurface::tinValue(QPointF p) const
{
    if (!box_)
        buildIndex();
    const QRectF& b = *box_;
    // Written as a negated test so that a NaN coordinate is turned away before bucketOf converts
    // it to int.
    if (!(p.x() >= b.left() - 1e-6 && p.x() < b.right() + 1e-6 && p.y() >= b.top() - 1e-6 &&
          p.y() < b.bottom() + 1e-6))
        return std::nullopt;
    // Buckets list triangles in ascending order, so where several give weights, as on a shared
    // edge, the first in the list decides.
    for (int t : buckets_[size_t(bucketOf(p))]) {
        const Triangle& tri = triangles[size_t(t)];
        const auto w = barycentricWeights(p, points[size_t(tri[0])], points[size_t(tri[1])], points[size_t(tri[2])]);
        if (w)
            return (*w)[0] * values[size_t(tri[0])] + (*w)[1] * values[size_t(tri[1])] +
                   (*w)[2] * values[size_t(tri[2])];
    }
    return std::nullopt;
}

SurfaceMesh TerrainSurface::mesh(int budget) const
{
    budget = std::max(budget, 1);
    if (!isGrid()) {
        if (triangles.size() <= size_t(budget))
            return SurfaceMesh{.points = points, .triangles = triangles, .values = values};
        const QRectF b = bounds();
        // Each cell makes two triangles, hence half the budget in cells: 200 m by 100 m with a
        // budget of 20000 gives a spacing of about 1.41 m. The second call then holds the budget
        // by thinning the grid if needed.
        return resampled(std::sqrt(b.width() * b.height() / (budget / 2.0))).mesh(budget);
    }
    SurfaceMesh mesh;
    if (nx <= 0 || ny <= 0)
        return mesh;
    // Takes each k-th node: 300 by 300 nodes and a budget of 20000 give the root of 9, so k = 3
    // and 99 by 99 cells, or 19602 triangles.
    const int k = std::max(1, int(std::ceil(std::sqrt(double(nx) * 2.0 * double(ny) / budget))));
    std::vector<int> index(size_t(nx) * size_t(ny), -1);
    // Adds a node to the mesh at its first use and returns the same position later, so
    // neighbouring triangles share corners; a gap gives -1.
    const auto lookUp = [&](int i, int j) {
        int& slot = index[size_t(i) + size_t(j) * size_t(nx)];
        if (slot < 0) {
            const auto v = node(i, j);
            if (!v)
                return -1;
            slot = int(mesh.points.size());
            mesh.points.push_back(origin + QPointF(i * cell, j * cell));
            mesh.values.push_back(*v);
        }
        return slot;
    };
    // Nodes beyond the last full step are left out: with 300 rows and k = 3 the mesh ends at row
    // 297.
    for (int j = 0; j + k < ny; j += k) {
        for (int i = 0; i + k < nx; i += k) {
            const int p = lookUp(i, j);
            const int q = lookUp(i + k, j);
            const int r = lookUp(i + k, j + k);
            const int s = lookUp(i, j + k);
            if (p >= 0 && q >= 0 && r >= 0)
                mesh.triangles.push_back({p, q, r});
            if (p >= 0 && r >= 0 && s >= 0)
                mesh.triangles.push_back({p, r, s});
        }
    }
    return mesh;
}

TerrainSurface TerrainSurface::copyWith(const QString& newName, SurfaceRole newRole) const
{
    // The copy keeps the uuid, the note and an index already built, which still fits because the
    // geometry is the same.
    TerrainSurface copy = *this;
    copy.name = newName;
    copy.role = newRole;
    return copy;
}

TerrainSurface TerrainSurface::resampled(double spacing) const
{
    const double s = std::max(spacing, 0.001);
    const QRectF b = bounds();
    // The floor keeps nodes inside the bounds: 10.5 m at 2 m gives six nodes reaching 10 m. The
    // limit of -1 makes an empty grid come out with zero columns instead of a negative count.
    const int columns = std::max(int(std::floor(b.width() / s)), -1);
    const int rows = std::max(int(std::floor(b.height() / s)), -1);
    std::vector<std::optional<double>> nodes;
    nodes.reserve(size_t(columns + 1) * size_t(rows + 1));
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
            nodes.push_back(valueAt(QPointF(b.left() + i * s, b.top() + j * s)));
    return grid(uuid, name, role, b.topLeft(), s, columns + 1, rows + 1, std::move(nodes),
                QStringLiteral("resampled to a %1 m grid").arg(spacingText(s)));
}

TerrainSurface TerrainSurface::fitted() const
{
    // A grid is returned as it is, whatever its size.
    if (isGrid() || qsizetype(points.size()) <= maxTinPoints)
        return *this;
    return resampled(fittedSpacing());
}

double TerrainSurface::fittedSpacing() const
{
    const QRectF b = bounds();
    // The extra one per cent makes room for the additional node at the end of each side: 600 m by
    // 300 m gives 1.01 m and 595 x 298 = 177310 nodes, where 1 m would give 601 x 301 = 180901.
    return std::sqrt(b.width() * b.height() / 180000.0) * 1.01;
}

TerrainSurface TerrainSurface::fromPoints(const std::vector<QPointF>& points, const std::vector<double>& levels,
                                          const QString& name)
{
    const QString inLine = QStringLiteral("The points are all in a line.");
    const size_t n = std::min(points.size(), levels.size());
    if (n <= size_t(maxTriangulatedPoints)) {
        Surface s = triangulate(points, levels);
        if (s.isEmpty())
            throw SurfaceFileException(inLine);
        return TerrainSurface(newUuid(), name, SurfaceRole::ground, std::move(s.points), std::move(s.values),
                              std::move(s.triangles));
    }

    std::vector<double> xs, ys;
    xs.reserve(n);
    ys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        xs.push_back(points[i].x());
        ys.push_back(points[i].y());
    }
    const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
    const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
    const double width = *maxX - *minX;
    const double height = *maxY - *minY;
    const double area = width * height;
    // The mean spacing if the points were spread evenly: 10000 points over 500 m by 200 m give
    // about 3.16 m.
    double s = std::max(std::sqrt(area / double(n)), 0.001);
    const auto sx = latticeSpacing(xs);
    const auto sy = latticeSpacing(ys);
    // Points already on a square lattice keep its spacing. For 101 by 101 points at 10 m the mean
    // above is about 9.9 m, which would give 102 columns and leave at least one empty.
    if (sx && sy && std::abs(*sx - *sy) < 1e-6 && *sx > 0)
        s = *sx;
    // Holds a fine lattice over a large area to about 180000 cells.
    s = std::max(s, std::sqrt(area / 180000.0));
    // Uses the same rounding as the loop below, so the farthest point lands on columns - 1 and
    // never past the end.
    const int columns = int(std::round(width / s)) + 1;
    const int rows = int(std::round(height / s)) + 1;
    // A grid one node wide or high holds no value anywhere, and points in a line would
    // make it about (length / 1 mm) nodes long: such points are refused.
    if (columns < 2 || rows < 2)
        throw SurfaceFileException(inLine);

    std::vector<double> sums(size_t(columns) * size_t(rows), 0.0);
    std::vector<int> counts(sums.size(), 0);
    for (size_t i = 0; i < n; ++i) {
        const int c = int(std::round((xs[i] - *minX) / s));
        const int r = int(std::round((ys[i] - *minY) / s));
        const size_t k = size_t(c) + size_t(r) * size_t(columns);
        sums[k] += levels[i];
        ++counts[k];
    }
    // A node that no point rounds to stays a gap and is not filled from its neighbours; levels 4
    // and 5 on one node give 4.5.
    std::vector<std::optional<double>> nodes(sums.size());
    for (size_t k = 0; k < sums.size(); ++k)
        if (counts[k] > 0)
            nodes[k] = sums[k] / counts[k];
    return grid(newUuid(), name, SurfaceRole::ground, QPointF(*minX, *minY), s, columns, rows, std::move(nodes),
                QStringLiteral("%1 points averaged onto a %2 m grid").arg(n).arg(spacingText(s)));
}

} // namespace drelk

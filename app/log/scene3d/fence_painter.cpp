#include "app/log/scene3d/fence_painter.h"

#include "app/log/scene3d/fence_shading.h"
#include "app/log/scene3d/triangle_rasteriser.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace drelk {

namespace {

// Indices of the triangles, farthest centre first; equal depths keep the scene's order.
// A radix sort over the bits of the depths: a frame orders tens of thousands.
std::vector<std::uint32_t> depthOrder(const std::vector<FenceTriangle>& triangles, const Vec3& eye, const Vec3& forward)
{
    // Keys that grow as the depth falls: the bits of a double, turned so that they
    // compare as unsigned numbers in the order of the values, then inverted.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed(triangles.size()), spare(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const auto bits = std::bit_cast<std::uint64_t>(dot(triangles[i].centre() - eye, forward));
        const std::uint64_t ordered = bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
        keyed[i] = {~ordered, std::uint32_t(i)};
    }
    // Digits of 11 bits: six stable passes, their counts all taken in one pass first.
    constexpr int digitBits = 11;
    constexpr int digits = (64 + digitBits - 1) / digitBits;
    constexpr std::uint64_t mask = (std::uint64_t(1) << digitBits) - 1;
    std::vector<std::uint32_t> starts(std::size_t(digits) * (mask + 2), 0);
    for (const auto& k : keyed)
        for (int digit = 0; digit < digits; ++digit)
            ++starts[std::size_t(digit) * (mask + 2) + ((k.first >> (digit * digitBits)) & mask) + 1];
    for (int digit = 0; digit < digits; ++digit) {
        std::uint32_t* start = starts.data() + std::size_t(digit) * (mask + 2);
        if (std::any_of(start + 1, start + mask + 2, [&](std::uint32_t n) { return n == keyed.size(); }))
            continue; // every key has the same digit here
        for (std::size_t d = 1; d < mask + 2; ++d)
            start[d] += start[d - 1];
        const int shift = digit * digitBits;
        for (const auto& k : keyed)
            spare[start[(k.first >> shift) & mask]++] = k;
        keyed.swap(spare);
    }
    std::vector<std::uint32_t> order(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i)
        order[i] = keyed[i].second;
    return order;
}

struct TextStyle {
    double size = 9;
    bool bold = false;
    bool centred = false;
    bool halo = false;
    bool middle = false;
    bool right = false;
};

QFont fontOf(const QPainter& painter, const TextStyle& style)
{
    QFont font = painter.font();
    font.setPointSizeF(style.size * 72.0 / painter.device()->logicalDpiY());
    font.setWeight(style.bold ? QFont::Bold : QFont::Normal);
    return font;
}

QSizeF textSize(const QPainter& painter, const QString& text, const TextStyle& style)
{
    return QFontMetricsF(fontOf(painter, style), painter.device())
        .boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text)
        .size();
}

void drawText(QPainter& painter, const QString& text, QPointF at, const QColor& colour, const TextStyle& style,
              const QColor& haloColour)
{
    painter.setFont(fontOf(painter, style));
    const QSizeF box = textSize(painter, text, style);
    QPointF topLeft = at;
    if (style.centred)
        topLeft -= QPointF(box.width() / 2, style.middle ? box.height() / 2 : box.height());
    if (style.right)
        topLeft.rx() -= box.width();
    const QRectF rect(topLeft, box);
    if (style.halo) {
        QColor fill = haloColour;
        fill.setAlphaF(0.85);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect.adjusted(-2, -2, 2, 2), 2, 2);
    }
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
}

// The batches of a frame: one per kind and legend, with the texture drawn on it.
class Batches {
public:
    explicit Batches(const FencePainter& painter) : p_(painter) {}

    // The batch of a triangle; scenes hold runs of one kind and legend, so the last
    // batch found is tried first.
    int of(const FenceTriangle& t)
    {
        const QString& legend = t.legend ? *t.legend : empty_;
        if (last_ >= 0 && keys_[std::size_t(last_)].first == t.kind && keys_[std::size_t(last_)].second == legend)
            return last_;
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i].first == t.kind && keys_[i].second == legend)
                return last_ = int(i);
        const bool textured = p_.textured.contains(t.kind) && !legend.isEmpty();
        keys_.emplace_back(t.kind, legend);
        hasTexture_.push_back(textured);
        textures_.push_back(textured && p_.textures ? p_.textures->of(legend) : QImage());
        return last_ = int(keys_.size()) - 1;
    }
    bool textured(int batch) const { return hasTexture_[std::size_t(batch)]; }
    const QImage* texture(int batch) const
    {
        const QImage& image = textures_[std::size_t(batch)];
        return hasTexture_[std::size_t(batch)] && p_.textures ? &image : nullptr;
    }

private:
    const FencePainter& p_;
    const QString empty_;
    std::vector<std::pair<QString, QString>> keys_;
    std::vector<bool> hasTexture_;
    std::vector<QImage> textures_; // shared copies: the cache may move its own on insertion
    int last_ = -1;
};

// One triangle as the frame draws it, in one cache line: the records are written in
// drawing order, scattered over memory. Batch −1 for one that is left out.
struct alignas(64) Projected {
    std::array<float, 6> at;     // x, y of each corner in pixels
    std::array<float, 6> texels; // u, v of each corner
    std::array<float, 3> nearness; // 1 / depth of each corner
    QRgba64 colour;
    int batch = -1;
};

// Draws the triangles back to front in batches of one kind and legend.
void drawTriangles(const FencePainter& p, QImage& image, const CameraBasis& basis, double scale)
{
    const std::vector<FenceTriangle>& triangles = p.scene.triangles;
    // Each triangle's place in the drawing order first, so that the triangles are then
    // read in scene order and their records written straight to their places.
    const std::vector<std::uint32_t> order = depthOrder(triangles, basis.eye, basis.forward);
    std::vector<std::uint32_t> place(triangles.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        place[order[k]] = std::uint32_t(k);

    Batches batches(p);
    std::vector<Projected> projected(triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const FenceTriangle& t = triangles[i];
        // A corner too near or behind the eye leaves the triangle out without ending a batch.
        const auto pa = basis.project(t.a), pb = basis.project(t.b), pc = basis.project(t.c);
        if (!pa || !pb || !pc)
            continue;
        const int batch = batches.of(t);
        const bool faded = !p.faded.isEmpty() && p.faded.contains(t.unit ? *t.unit : t.legend.value_or(QString()));
        const bool highlighted = p.highlight && !t.id.isEmpty() && t.id == *p.highlight;
        Projected& out = projected[place[i]];
        const QPointF corners[] = {pa->point * scale, pb->point * scale, pc->point * scale};
        for (std::size_t k = 0; k < 3; ++k) {
            const QPointF texel = t.uv ? QPointF((*t.uv)[k].x() * 26, -(*t.uv)[k].y() * 26) : corners[k];
            out.at[2 * k] = float(corners[k].x());
            out.at[2 * k + 1] = float(corners[k].y());
            out.texels[2 * k] = float(texel.x());
            out.texels[2 * k + 1] = float(texel.y());
        }
        out.nearness = {float(1 / pa->depth), float(1 / pb->depth), float(1 / pc->depth)};
        out.colour = triangleColour(t, lightFactor(t), batches.textured(batch), faded, highlighted).rgba64();
        out.batch = batch;
    }

    Mesh mesh;
    std::optional<DepthBuffer> depth;
    if (p.depthTested)
        depth.emplace(image.width(), image.height());
    int current = -1;
    const auto flush = [&] {
        if (!mesh.empty())
            rasterise(image, mesh, batches.texture(current), depth ? &*depth : nullptr);
        mesh.clear();
    };
    for (const Projected& t : projected) {
        if (t.batch < 0)
            continue;
        if (t.batch != current) {
            flush();
            current = t.batch;
        }
        const MeshColour colour{float(t.colour.red() / 65535.0), float(t.colour.green() / 65535.0),
                                float(t.colour.blue() / 65535.0), float(t.colour.alpha() / 65535.0)};
        for (std::size_t i = 0; i < 3; ++i) {
            mesh.positions.emplace_back(t.at[2 * i], t.at[2 * i + 1]);
            mesh.colours.push_back(colour);
            mesh.texels.emplace_back(t.texels[2 * i], t.texels[2 * i + 1]);
            if (depth)
                mesh.nearness.push_back(t.nearness[i]);
        }
    }
    flush();
}

void drawBox(const FencePainter& p, QPainter& painter, const CameraBasis& basis, bool behind)
{
    const FenceScene& s = p.scene;
    std::vector<Vec3> corners;
    for (double x : {s.min.x, s.max.x})
        for (double y : {s.min.y, s.max.y})
            for (double z : {s.min.z, s.max.z})
                corners.push_back({x, y, z});
    const double dC = ((s.min + s.max) * 0.5 - basis.eye).length();
    QColor line = p.colours.muted;
    line.setAlphaF(behind ? 0.35 : 0.6);
    painter.setPen(QPen(line, 0.8));
    for (std::size_t i = 0; i < corners.size(); ++i)
        for (std::size_t j = i + 1; j < corners.size(); ++j) {
            const Vec3 a = corners[i], b = corners[j];
            const int same = (a.x == b.x) + (a.y == b.y) + (a.z == b.z);
            if (same != 2)
                continue;
            const double dM = (Vec3::lerp(a, b, 0.5) - basis.eye).length();
            if ((dM > dC) != behind)
                continue;
            const auto pa = basis.project(a), pb = basis.project(b);
            if (pa && pb)
                painter.drawLine(pa->point, pb->point);
        }
    if (behind)
        return;
    for (const BoxText& text : boxTexts(s, basis, p.exaggeration))
        drawText(painter, text.text, text.at, p.colours.muted, {.size = 9, .right = text.right}, p.colours.surface);
}

void drawNorth(const FencePainter& p, QPainter& painter, const CameraBasis& basis, QSizeF size)
{
    const QPointF d = northDirection(p.scene, p.camera, basis);
    const QPointF anchor(size.width() - 30, 36);
    const QPointF tip = anchor + 16 * d, tail = anchor - 10 * d, side = QPointF(-d.y(), d.x()) * 6;
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.colours.ink);
    painter.drawPolygon(QPolygonF({tip, tail + side, anchor, tail - side}));
    drawText(painter, QStringLiteral("N"), tip + 9 * d, p.colours.ink,
             {.size = 10.5, .bold = true, .centred = true, .middle = true}, p.colours.surface);
}

// Holes whose columns would be under a pixel wide, as a line from collar to bottom with a
// dot at the collar: a site kilometres across still shows where its holes are.
void drawMarkers(const FencePainter& p, QPainter& painter, const CameraBasis& basis)
{
    QColor line = p.colours.ink;
    line.setAlphaF(0.5);
    for (const FenceMarker& marker : p.scene.markers) {
        const auto top = basis.project(marker.top);
        const auto bottom = basis.project(marker.bottom);
        if (!top || !bottom || basis.focal * marker.halfWidth / top->depth >= 1)
            continue;
        const bool highlighted = p.highlight == marker.uuid;
        painter.setPen(QPen(highlighted ? p.colours.accent : line, highlighted ? 2.5 : 1.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(top->point, bottom->point);
        painter.setPen(Qt::NoPen);
        painter.setBrush(highlighted ? p.colours.accent : p.colours.ink);
        const double radius = highlighted ? 4 : 2.2;
        painter.drawEllipse(top->point, radius, radius);
    }
}

QPainter& begin(QPainter& painter, double scale)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    return painter;
}

// Inside or on an edge, in either turning direction.
bool insideView(QPointF p, QPointF a, QPointF b, QPointF c)
{
    const double d1 = (p.x() - b.x()) * (a.y() - b.y()) - (a.x() - b.x()) * (p.y() - b.y());
    const double d2 = (p.x() - c.x()) * (b.y() - c.y()) - (b.x() - c.x()) * (p.y() - c.y());
    const double d3 = (p.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (p.y() - a.y());
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// Whole or one-decimal text of a coordinate, without a minus sign on a zero.
QString coordinate(double value, int decimals)
{
    const double scale = decimals ? 10 : 1;
    return QString::number(std::round(value * scale) / scale + 0.0, 'f', decimals);
}

} // namespace

std::vector<BoxText> boxTexts(const FenceScene& s, const CameraBasis& basis, double exaggeration)
{
    std::vector<BoxText> texts;
    for (const auto& [x, y] : {std::pair{s.min.x, s.min.y}, {s.max.x, s.min.y}, {s.min.x, s.max.y},
                               {s.max.x, s.max.y}})
        if (const auto at = basis.project({x, y, s.min.z}))
            texts.push_back(
                {QStringLiteral("E %1\nN %2").arg(coordinate(x + s.origin.x, 0), coordinate(y + s.origin.y, 0)),
                 at->point + QPointF(4, 2)});
    if (std::abs(s.max.z - s.min.z) < 1e-9)
        return texts;
    for (double z : {s.min.z, s.max.z})
        if (const auto at = basis.project({s.min.x, s.min.y, z}))
            texts.push_back({QStringLiteral("RL %1").arg(coordinate(z / exaggeration + s.origin.z, 1)),
                             at->point + QPointF(-6, -6), true});
    return texts;
}

QPointF northDirection(const FenceScene& scene, const FenceCamera& camera, const CameraBasis& basis)
{
    const double length = std::max(scene.size(), 1.0) * 0.05;
    const auto from = basis.project(camera.target);
    const auto to = basis.project(camera.target + Vec3{0, length, 0});
    if (from && to) {
        const QPointF v = to->point - from->point;
        const double l = std::hypot(v.x(), v.y());
        if (l > 1e-6)
            return v / l;
    }
    return {0, -1};
}

std::vector<FenceTriangle> backToFront(const std::vector<FenceTriangle>& triangles, const FenceCamera& camera)
{
    std::vector<FenceTriangle> sorted;
    sorted.reserve(triangles.size());
    for (std::size_t i : depthOrder(triangles, camera.eye(), camera.forward()))
        sorted.push_back(triangles[i]);
    return sorted;
}

void FencePainter::paint(QImage& image, QSizeF size) const
{
    const double scale = size.width() > 0 ? image.width() / size.width() : 1;
    const CameraBasis basis = camera.basis(size.width(), size.height());
    image.fill(colours.surface);
    {
        QPainter painter(&image);
        drawBox(*this, begin(painter, scale), basis, true);
    }
    drawTriangles(*this, image, basis, scale);
    QPainter painter(&image);
    begin(painter, scale);
    painter.setClipRect(QRectF(QPointF(0, 0), size));
    drawBox(*this, painter, basis, false);
    drawMarkers(*this, painter, basis);
    // Each label stands centred above its point, in the scene's order.
    const TextStyle labelStyle{.size = 11, .bold = true, .centred = true, .halo = true};
    for (const FenceLabel& label : scene.labels)
        if (const auto at = basis.project(label.at))
            drawText(painter, label.text, at->point,
                     highlight && *highlight == label.uuid && !label.uuid.isEmpty() ? colours.accent : colours.ink,
                     labelStyle, colours.surface);
    drawNorth(*this, painter, basis, size);
}

QImage FencePainter::render(QSizeF size, double scale) const
{
    QImage image(std::lround(size.width() * scale), std::lround(size.height() * scale),
                 QImage::Format_ARGB32_Premultiplied);
    paint(image, size);
    return image;
}

std::optional<ScenePick> FencePainter::pick(QPointF position, QSizeF size) const
{
    // The nearest holding triangle is the last one of the back-to-front order.
    const CameraBasis basis = camera.basis(size.width(), size.height());
    const FenceTriangle* best = nullptr;
    double bestDepth = 0;
    std::array<QPointF, 3> corners{};
    // A scene has a handful of kinds, so each is looked up in the set once and then
    // found by a plain comparison, not hashed again for every triangle.
    std::vector<std::pair<QString, bool>> kinds;
    auto isPickable = [&](const QString& kind) {
        for (const auto& [known, yes] : kinds)
            if (known == kind)
                return yes;
        kinds.emplace_back(kind, pickable.contains(kind));
        return kinds.back().second;
    };
    for (const FenceTriangle& t : scene.triangles) {
        if (!isPickable(t.kind))
            continue;
        const auto pa = basis.project(t.a), pb = basis.project(t.b), pc = basis.project(t.c);
        if (!pa || !pb || !pc || !insideView(position, pa->point, pb->point, pc->point))
            continue;
        const double depth = dot(t.centre() - basis.eye, basis.forward);
        if (!best || depth < bestDepth) {
            best = &t;
            bestDepth = depth;
            corners = {pa->point, pb->point, pc->point};
        }
    }
    if (!best)
        return std::nullopt;
    const auto [p1, p2, p3] = corners;
    const double det = (p2.y() - p3.y()) * (p1.x() - p3.x()) + (p1.y() - p3.y()) * (p3.x() - p2.x());
    if (std::abs(det) < 1e-9)
        return ScenePick{best->centre(), *best};
    const double px = position.x(), py = position.y();
    const double w1 = ((p2.y() - p3.y()) * (px - p3.x()) + (p3.x() - p2.x()) * (py - p3.y())) / det;
    const double w2 = ((p3.y() - p1.y()) * (px - p3.x()) + (p1.x() - p3.x()) * (py - p3.y())) / det;
    return ScenePick{best->a * w1 + best->b * w2 + best->c * (1 - w1 - w2), *best};
}

std::optional<SceneHit> FencePainter::hit(QPointF position, QSizeF size) const
{
    const auto picked = pick(position, size);
    if (!picked)
        return std::nullopt;
    return SceneHit{picked->triangle.id, picked->triangle.kind};
}

} // namespace drelk

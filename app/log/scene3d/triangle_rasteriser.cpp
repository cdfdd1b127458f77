#include "app/log/scene3d/triangle_rasteriser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace drelk {

namespace {

constexpr int subpixels = 16;          // fixed-point steps per pixel
constexpr double coordinateLimit = 4e6; // pixels; farther corners are not drawn
constexpr std::int64_t narrowRow = 8;   // pixels of a row's box tested one by one

struct Fixed {
    std::int64_t x;
    std::int64_t y;
};

Fixed toFixed(QPointF p) { return {std::llround(p.x() * subpixels), std::llround(p.y() * subpixels)}; }

// Twice the signed area of (p, q, s) in fixed units; positive with s left of p→q in
// the orientation the rasteriser turns every triangle to.
std::int64_t edge(Fixed p, Fixed q, Fixed s) { return (q.x - p.x) * (s.y - p.y) - (q.y - p.y) * (s.x - p.x); }

// A top or left edge owns the pixels on it; others leave them to their neighbour.
std::int64_t bias(Fixed p, Fixed q)
{
    const std::int64_t dx = q.x - p.x, dy = q.y - p.y;
    return (dy < 0 || (dy == 0 && dx > 0)) ? 0 : -1;
}

// Floor and ceiling of n / d for d > 0.
std::int64_t floorDiv(std::int64_t n, std::int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }
std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return -floorDiv(-n, d); }

// Narrows the steps [first, last] of a row to those where e + step * k >= 0.
void keepInside(std::int64_t e, std::int64_t step, std::int64_t& first, std::int64_t& last)
{
    if (step > 0)
        first = std::max(first, ceilDiv(-e, step));
    else if (step < 0)
        last = std::min(last, floorDiv(e, -step));
    else if (e < 0)
        last = first - 1;
}

struct Texture {
    const uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int width = 0;
    int height = 0;

    QRgb at(double u, double v) const
    {
        int x = static_cast<int>(std::floor(u)) % width;
        int y = static_cast<int>(std::floor(v)) % height;
        if (x < 0)
            x += width;
        if (y < 0)
            y += height;
        return reinterpret_cast<const QRgb*>(bits + y * bytesPerLine)[x];
    }
};

// The target's pixels, taken once: every row reached through the image would check
// whether it must be detached.
struct Target {
    uchar* bits;
    qsizetype bytesPerLine;
    int width;
    int height;

    QRgb* line(int y) const { return reinterpret_cast<QRgb*>(bits + y * bytesPerLine); }
};

// A premultiplied source colour rounded to whole channels.
struct Source {
    int a, r, g, b;

    Source(float fa, float fr, float fg, float fb)
        : a(static_cast<int>(fa + 0.5f))
        , r(static_cast<int>(fr + 0.5f))
        , g(static_cast<int>(fg + 0.5f))
        , b(static_cast<int>(fb + 0.5f))
    {
    }
};

// Source-over of a premultiplied source onto a premultiplied pixel.
inline void blend(QRgb& dst, const Source& s)
{
    if (s.a >= 255) {
        dst = qRgba(s.r, s.g, s.b, 255);
        return;
    }
    const int keep = 255 - s.a;
    const auto mix = [keep](int source, int d) {
        const int t = d * keep + 128;
        return std::min(source + ((t + (t >> 8)) >> 8), 255);
    };
    dst = qRgba(mix(s.r, qRed(dst)), mix(s.g, qGreen(dst)), mix(s.b, qBlue(dst)), mix(s.a, qAlpha(dst)));
}

// Where a pixel may be drawn against the nearness buffer: a hair farther than what is
// there still passes, so that faces sharing a plane or an edge draw in their order.
inline bool nearEnough(float nearness, float drawn) { return nearness >= drawn * 0.99999f; }

void drawTriangle(const Target& target, const std::array<QPointF, 3>& at, std::array<MeshColour, 3> colour,
                  std::array<QPointF, 3> texel, const Texture* texture, std::array<float, 3> near, float* depth)
{
    for (const QPointF& p : at)
        if (!(std::abs(p.x()) < coordinateLimit && std::abs(p.y()) < coordinateLimit))
            return;
    Fixed v0 = toFixed(at[0]), v1 = toFixed(at[1]), v2 = toFixed(at[2]);
    std::int64_t area = edge(v0, v1, v2);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(v1, v2);
        std::swap(colour[1], colour[2]);
        std::swap(texel[1], texel[2]);
        std::swap(near[1], near[2]);
        area = -area;
    }
    const int width = target.width, height = target.height;
    const auto pixelOf = [](std::int64_t f) { return static_cast<int>(std::floor(double(f) / subpixels)); };
    const int x0 = std::max(0, pixelOf(std::min({v0.x, v1.x, v2.x})));
    const int x1 = std::min(width - 1, pixelOf(std::max({v0.x, v1.x, v2.x})));
    const int y0 = std::max(0, pixelOf(std::min({v0.y, v1.y, v2.y})));
    const int y1 = std::min(height - 1, pixelOf(std::max({v0.y, v1.y, v2.y})));
    if (x0 > x1 || y0 > y1)
        return;

    // Edge functions at the first pixel centre, and their steps per pixel.
    const Fixed start{std::int64_t(x0) * subpixels + subpixels / 2, std::int64_t(y0) * subpixels + subpixels / 2};
    const std::int64_t b0 = bias(v1, v2), b1 = bias(v2, v0), b2 = bias(v0, v1);
    std::int64_t row0 = edge(v1, v2, start) + b0, row1 = edge(v2, v0, start) + b1, row2 = edge(v0, v1, start) + b2;
    const std::int64_t dx0 = -(v2.y - v1.y) * subpixels, dy0 = (v2.x - v1.x) * subpixels;
    const std::int64_t dx1 = -(v0.y - v2.y) * subpixels, dy1 = (v0.x - v2.x) * subpixels;
    const std::int64_t dx2 = -(v1.y - v0.y) * subpixels, dy2 = (v1.x - v0.x) * subpixels;

    const bool uniform = colour[0] == colour[1] && colour[1] == colour[2];
    const double inv = 1.0 / double(area);
    // One colour and no texture: the same source for every pixel.
    const float flatAlpha = 255.0f * colour[0].alpha;
    const Source flat(flatAlpha, colour[0].red * flatAlpha, colour[0].green * flatAlpha, colour[0].blue * flatAlpha);
    for (int y = y0; y <= y1; ++y, row0 += dy0, row1 += dy1, row2 += dy2) {
        // The row's pixels inside all three edges. A wide row works them out exactly
        // from the edge functions; a narrow one tests its few pixels (three divisions
        // cost more than that).
        std::int64_t first = 0, last = x1 - x0;
        if (last >= narrowRow) {
            keepInside(row0, dx0, first, last);
            keepInside(row1, dx1, first, last);
            keepInside(row2, dx2, first, last);
        } else {
            std::int64_t e0 = row0, e1 = row1, e2 = row2;
            while (first <= last && (e0 | e1 | e2) < 0)
                ++first, e0 += dx0, e1 += dx1, e2 += dx2;
            e0 = row0 + dx0 * last, e1 = row1 + dx1 * last, e2 = row2 + dx2 * last;
            while (last >= first && (e0 | e1 | e2) < 0)
                --last, e0 -= dx0, e1 -= dx1, e2 -= dx2;
        }
        if (first > last)
            continue;
        QRgb* line = target.line(y);
        float* drawn = depth ? depth + std::size_t(y) * std::size_t(target.width) : nullptr;
        if (uniform && !texture && !depth) {
            QRgb* const from = line + x0 + first;
            QRgb* const to = line + x0 + last + 1;
            if (flat.a >= 255)
                std::fill(from, to, qRgba(flat.r, flat.g, flat.b, 255));
            else
                for (QRgb* pixel = from; pixel != to; ++pixel)
                    blend(*pixel, flat);
            continue;
        }
        std::int64_t e0 = row0 + dx0 * first, e1 = row1 + dx1 * first;
        for (int x = x0 + int(first); x <= x0 + int(last); ++x, e0 += dx0, e1 += dx1) {
            // Weights of the corners, without the bias that only decides ownership.
            const double w0 = double(e0 - b0) * inv, w1 = double(e1 - b1) * inv, w2 = 1.0 - w0 - w1;
            if (drawn) {
                const float nearness = float(w0 * near[0] + w1 * near[1] + w2 * near[2]);
                if (!nearEnough(nearness, drawn[x]))
                    continue;
                if (colour[0].alpha >= 1 && colour[1].alpha >= 1 && colour[2].alpha >= 1)
                    drawn[x] = std::max(drawn[x], nearness);
            }
            MeshColour c = colour[0];
            if (!uniform)
                c = {float(w0 * colour[0].red + w1 * colour[1].red + w2 * colour[2].red),
                     float(w0 * colour[0].green + w1 * colour[1].green + w2 * colour[2].green),
                     float(w0 * colour[0].blue + w1 * colour[1].blue + w2 * colour[2].blue),
                     float(w0 * colour[0].alpha + w1 * colour[1].alpha + w2 * colour[2].alpha)};
            if (texture) {
                const QRgb t = texture->at(w0 * texel[0].x() + w1 * texel[1].x() + w2 * texel[2].x(),
                                           w0 * texel[0].y() + w1 * texel[1].y() + w2 * texel[2].y());
                blend(line[x], Source(qAlpha(t) * c.alpha, qRed(t) * c.red * c.alpha, qGreen(t) * c.green * c.alpha,
                                      qBlue(t) * c.blue * c.alpha));
            } else {
                const float a = 255.0f * c.alpha;
                blend(line[x], Source(a, c.red * a, c.green * a, c.blue * a));
            }
        }
    }
}

} // namespace

void rasterise(QImage& target, const Mesh& mesh, const QImage* texture, DepthBuffer* depth)
{
    QImage converted;
    Texture sampler;
    if (texture && !texture->isNull()) {
        if (texture->format() != QImage::Format_ARGB32_Premultiplied) {
            converted = texture->convertToFormat(QImage::Format_ARGB32_Premultiplied);
            texture = &converted;
        }
        sampler = {texture->constBits(), texture->bytesPerLine(), texture->width(), texture->height()};
    }
    const Target pixels{target.bits(), target.bytesPerLine(), target.width(), target.height()};
    const std::size_t count = mesh.positions.size() / 3 * 3;
    const bool tested = depth && depth->width == target.width()
                        && depth->nearness.size() == std::size_t(target.width()) * std::size_t(target.height())
                        && mesh.nearness.size() >= count;
    for (std::size_t i = 0; i < count; i += 3)
        drawTriangle(pixels, {mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]},
                     {mesh.colours[i], mesh.colours[i + 1], mesh.colours[i + 2]},
                     {mesh.texels[i], mesh.texels[i + 1], mesh.texels[i + 2]}, sampler.bits ? &sampler : nullptr,
                     tested ? std::array{mesh.nearness[i], mesh.nearness[i + 1], mesh.nearness[i + 2]}
                            : std::array{0.0f, 0.0f, 0.0f},
                     tested ? depth->nearness.data() : nullptr);
}

} // namespace drelk

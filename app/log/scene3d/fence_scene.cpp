/*
 * Refines a scene's triangles and derives a starting camera from its bounds. Triangles with long
 * edges are cut recursively at their edge midpoints, with texture coordinates halved alongside.
 */
#include "app/log/scene3d/fence_scene.h"

#include <algorithm>

namespace drelk {

namespace {

QPointF midpoint(QPointF a, QPointF b) { return (a + b) * 0.5; }

void split(const FenceTriangle& t, int level, double limit, std::vector<FenceTriangle>& out)
{
    const double longest = std::max({(t.a - t.b).length(), (t.b - t.c).length(), (t.c - t.a).length()});
    // Each level halves the edges: a longest edge of 100 with limit 30 goes to 50, then 25, giving
    // 16 pieces. The level cap holds a triangle to 256 pieces, and also ends the recursion when
    // the length is NaN.
    if (!(longest > limit || std::isnan(longest)) || level >= 4) {
        out.push_back(t);
        return;
    }
    const Vec3 ab = Vec3::lerp(t.a, t.b, 0.5), bc = Vec3::lerp(t.b, t.c, 0.5), ca = Vec3::lerp(t.c, t.a, 0.5);
    // The four children keep the parent's turning direction; uvs must list its corners in this
    // same order.
    const std::array<std::array<Vec3, 3>, 4> corners{{{t.a, ab, ca}, {ab, t.b, bc}, {ca, bc, t.c}, {ab, bc, ca}}};
    std::array<std::optional<std::array<QPointF, 3>>, 4> uvs{};
    if (t.uv) {
        const auto [ua, ub, uc] = *t.uv;
        const QPointF uab = midpoint(ua, ub), ubc = midpoint(ub, uc), uca = midpoint(uc, ua);
        uvs = {{{{ua, uab, uca}}, {{uab, ub, ubc}}, {{uca, ubc, uc}}, {{uab, ubc, uca}}}};
    }
    for (std::size_t i = 0; i < 4; ++i) {
        FenceTriangle child = t;
        child.a = corners[i][0];
        child.b = corners[i][1];
        child.c = corners[i][2];
        child.uv = uvs[i];
        split(child, level + 1, limit, out);
    }
}

} // namespace

std::vector<FenceTriangle> subdivide(const std::vector<FenceTriangle>& triangles, double limit)
{
    std::vector<FenceTriangle> out;
    out.reserve(triangles.size());
    for (const FenceTriangle& t : triangles)
        split(t, 0, limit, out);
    return out;
}

// The floor of 10 keeps the camera off its target when the scene has little or no extent.
FenceCamera fitCamera(const FenceScene& scene, double pitch, double yaw)
{
    return {.yaw = yaw,
            .pitch = pitch,
            .distance = std::max(1.5 * scene.size(), 10.0),
            .target = (scene.min + scene.max) * 0.5};
}

} // namespace drelk

#include "app/log/site3d/site_framing.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace drelk {

FenceCamera framePoints(const std::vector<Vec3>& points, double pitch, double yaw, QSizeF view)
{
    if (points.empty() || !(view.width() >= 1) || !(view.height() >= 1))
        return FenceCamera{.yaw = yaw, .pitch = pitch, .distance = 300, .target = {}}.copyWith({});
    Vec3 lo = points.front(), hi = lo;
    for (const Vec3& p : points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    FenceCamera camera = FenceCamera{.yaw = yaw, .pitch = pitch, .distance = 1, .target = (lo + hi) * 0.5}.copyWith({});
    const CameraBasis frame = camera.basis(view.width(), view.height());
    const double halfWidth = view.width() / 2 * (1 - 2 * siteFrameMargin);
    const double halfHeight = view.height() / 2 * (1 - 2 * siteFrameMargin);
    // The nearest distance at which every point lies inside the margin: a point at
    // (x, y) across the view and z along it from the target needs
    // focal · |x| / (z + distance) ≤ half the width, and the same for y.
    const auto nearest = [&](const Vec3& target) {
        double distance = 1;
        for (const Vec3& p : points) {
            const Vec3 q = p - target;
            const double along = dot(frame.forward, q);
            distance = std::max({distance, frame.focal * std::abs(dot(frame.right, q)) / halfWidth - along,
                                 frame.focal * std::abs(dot(frame.up, q)) / halfHeight - along, 0.02 - along});
        }
        return distance;
    };
    // Perspective draws the near side larger: the target is moved across the view until
    // the points' span stands in its middle, each step by the pixel size at the depths
    // of the points that bound the span.
    for (int pass = 0; pass < 24; ++pass) {
        camera = camera.copyWith({.distance = nearest(camera.target)});
        const CameraBasis basis = camera.basis(view.width(), view.height());
        std::optional<ViewPoint> left, right, top, bottom;
        for (const Vec3& p : points)
            if (const auto at = basis.project(p)) {
                if (!left || at->point.x() < left->point.x())
                    left = at;
                if (!right || at->point.x() > right->point.x())
                    right = at;
                if (!top || at->point.y() < top->point.y())
                    top = at;
                if (!bottom || at->point.y() > bottom->point.y())
                    bottom = at;
            }
        if (!left)
            break;
        const double dx = (left->point.x() + right->point.x()) / 2 - view.width() / 2;
        const double dy = (top->point.y() + bottom->point.y()) / 2 - view.height() / 2;
        if (std::abs(dx) < 0.25 && std::abs(dy) < 0.25)
            break;
        const double across = (left->depth + right->depth) / 2 / basis.focal;
        const double upDown = (top->depth + bottom->depth) / 2 / basis.focal;
        camera = camera.copyWith({.target = camera.target + basis.right * (dx * across) - basis.up * (dy * upDown)});
    }
    return camera.copyWith({.distance = nearest(camera.target)});
}

FenceCamera frameSite(const FenceScene& scene, double pitch, double yaw, QSizeF view)
{
    std::vector<Vec3> points;
    points.reserve(scene.markers.size() * 2);
    for (const FenceMarker& hole : scene.markers) {
        points.push_back(hole.top);
        points.push_back(hole.bottom);
    }
    if (points.empty())
        for (double x : {scene.min.x, scene.max.x})
            for (double y : {scene.min.y, scene.max.y})
                for (double z : {scene.min.z, scene.max.z})
                    points.push_back({x, y, z});
    return framePoints(points, pitch, yaw, view);
}

} // namespace drelk

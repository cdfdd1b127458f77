/*
 * Places an eye on a sphere around the target and projects scene points into the view by
 * perspective. Heading, elevation and distance give the eye; the eye and the vertical axis give a
 * right-handed frame, which projecting and panning both depend on. Changes return a new camera.
 * Loading from JSON bypasses the clamping that copies apply.
 */
#include "app/log/scene3d/fence_camera.h"

#include "core/src/json_values.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

constexpr Vec3 zUp{0, 0, 1};

} // namespace

std::optional<ViewPoint> CameraBasis::project(const Vec3& p) const
{
    const Vec3 v = p - eye;
    const double depth = dot(forward, v);
    // Also keeps the division below away from zero.
    if (depth <= 0.01)
        return std::nullopt;
    // Offsets shrink with depth: with focal 500 and width 800, a point 2 to the right and 10 ahead
    // lands at x = 400 + 500 * 2 / 10 = 500. The vertical term is subtracted because view y runs
    // down.
    return ViewPoint{{width / 2 + focal * dot(right, v) / depth, height / 2 - focal * dot(up, v) / depth}, depth};
}

Vec3 FenceCamera::eye() const
{
    // With yaw and pitch 0 the eye is at -y from the target, looking along +y; a positive pitch
    // raises it.
    const double c = std::cos(pitch) * distance;
    return target + Vec3{-std::sin(yaw) * c, -std::cos(yaw) * c, std::sin(pitch) * distance};
}

Vec3 FenceCamera::forward() const { return (target - eye()).unit(); }

Vec3 FenceCamera::right() const
{
    const Vec3 r = forward().cross(zUp);
    // Looking straight up or down, the cross product vanishes, so the direction comes from yaw
    // alone and matches the one at nearby pitches.
    if (r.length() >= 1e-9)
        return r.unit();
    return {std::cos(yaw), -std::sin(yaw), 0};
}

Vec3 FenceCamera::up() const { return right().cross((target - eye()).unit()).unit(); }

CameraBasis FenceCamera::basis(double width, double height) const
{
    // Repeats the formulas of right() and up() with the eye worked out once; keep them in step, or
    // panning will not match what is drawn.
    const Vec3 e = eye();
    const Vec3 f = (target - e).unit();
    const Vec3 c = f.cross(zUp);
    const Vec3 r = c.length() >= 1e-9 ? c.unit() : Vec3{std::cos(yaw), -std::sin(yaw), 0};
    return {.eye = e,
            .forward = f,
            .right = r,
            .up = r.cross(f).unit(),
            .focal = (height / 2) / std::tan(fov / 2),
            .width = width,
            .height = height};
}

std::optional<ViewPoint> FenceCamera::project(const Vec3& p, double width, double height) const
{
    return basis(width, height).project(p);
}

FenceCamera FenceCamera::pan(QPointF delta, double height) const
{
    // Scene units per pixel at the target's depth, so nearer or farther points do not follow the
    // pointer exactly. At distance 300 and height 600 it is about 0.42. The height must not be 0.
    const double k = distance * 2 * std::tan(fov / 2) / height;
    return copyWith({.target = target - right() * (delta.x() * k) + up() * (delta.y() * k)});
}

FenceCamera FenceCamera::copyWith(const CameraChanges& changes) const
{
    // Values that were not changed are clamped too, so a loaded camera out of range is corrected
    // by its first copy. A distance of at least 1 keeps the eye off the target, where there would
    // be no view direction.
    return {.yaw = changes.yaw.value_or(yaw),
            .pitch = std::clamp(changes.pitch.value_or(pitch), minPitch, maxPitch),
            .distance = std::clamp(changes.distance.value_or(distance), 1.0, 1000000.0),
            .target = changes.target.value_or(target)};
}

kit::Json FenceCamera::toJson() const
{
    return {{"yaw", yaw}, {"pitch", pitch}, {"distance", distance}, {"target", {target.x, target.y, target.z}}};
}

FenceCamera FenceCamera::fromJson(const kit::Json& value)
{
    FenceCamera camera;
    if (!value.is_object())
        return camera;
    if (const auto it = value.find("target"); it != value.end() && !it->is_null()) {
        if (!it->is_array())
            throw kit::JsonFormatError("target", "a list of numbers");
        // Every element is checked, even past the third. A list shorter than three then leaves the
        // default target, and extra numbers are ignored.
        for (const auto& element : *it)
            if (!element.is_number())
                throw kit::JsonFormatError("target", "a list of numbers");
        if (it->size() >= 3)
            camera.target = {(*it)[0].get<double>(), (*it)[1].get<double>(), (*it)[2].get<double>()};
    }
    camera.yaw = kit::strictNumber(value, "yaw").value_or(camera.yaw);
    camera.pitch = kit::strictNumber(value, "pitch").value_or(camera.pitch);
    camera.distance = kit::strictNumber(value, "distance").value_or(camera.distance);
    return camera;
}

} // namespace drelk

#pragma once
// The orbit camera of the 3D views: a heading, an elevation and a distance around a
// target point, projecting scene points into view pixels (y down).

#include "app/log/scene3d/vec3.h"
#include "core/src/json_fwd.h"

#include <QPointF>
#include <optional>

namespace drelk {

// A projected point: its place in the view and its depth along the view direction.
struct ViewPoint {
    QPointF point;
    double depth = 0;
};

// The camera's frame, worked out once and reused for many points of one frame.
struct CameraBasis {
    Vec3 eye;
    Vec3 forward;
    Vec3 right;
    Vec3 up;
    double focal = 0; // pixels per unit of (offset / depth) for the view height
    double width = 0;
    double height = 0;

    // Nothing for a point at depth 0.01 or less (behind or too near the eye).
    std::optional<ViewPoint> project(const Vec3& p) const;
};

struct CameraChanges {
    std::optional<double> yaw{};
    std::optional<double> pitch{};
    std::optional<double> distance{};
    std::optional<Vec3> target{};
};

struct FenceCamera {
    static constexpr double fov = 0.8;
    static constexpr double minPitch = -0.2;
    static constexpr double maxPitch = 1.5697963267948967;

    double yaw = -0.6;
    double pitch = 0.5;
    double distance = 300;
    Vec3 target{};

    Vec3 eye() const;
    Vec3 forward() const;
    Vec3 right() const;
    Vec3 up() const;
    CameraBasis basis(double width, double height) const;

    std::optional<ViewPoint> project(const Vec3& p, double width, double height) const;
    // Moves the target so the scene under the pointer follows a drag of `delta` pixels.
    FenceCamera pan(QPointF delta, double height) const;
    // A copy with the given fields; pitch and distance are clamped on every copy.
    FenceCamera copyWith(const CameraChanges& changes) const;

    kit::Json toJson() const;
    // Anything but a map gives the default camera; a present value of the wrong type
    // throws kit::JsonFormatError. Values are not clamped.
    static FenceCamera fromJson(const kit::Json& value);
};

} // namespace drelk

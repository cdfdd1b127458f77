#pragma once
// The triangle scene that both 3D views paint: coloured and patterned triangles in scene
// coordinates (x = easting − origin, y = northing − origin, z = (RL − origin RL) · the
// vertical exaggeration), their box, hole labels and unit keys.

#include "app/log/scene3d/fence_camera.h"
#include "app/log/scene3d/vec3.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace drelk {

struct FenceTriangle {
    Vec3 a;
    Vec3 b;
    Vec3 c;
    QString kind; // "panel", "stick", "ground", "water", "solid" or "surface"
    QString id;   // what it belongs to; "" for ground and water
    std::optional<QString> legend{};
    std::optional<QString> colour{};
    std::optional<QString> unit{};
    std::optional<std::array<QPointF, 3>> uv{}; // metres (chainage, RL) of a, b and c

    Vec3 centre() const { return (a + b + c) * 0.3333333333333333; }
};

struct FenceLabel {
    Vec3 at;
    QString text;
    QString uuid;
};

// A hole as a line from its collar to its bottom, which the painter draws where the
// hole's column is too thin to be seen.
struct FenceMarker {
    Vec3 top;
    Vec3 bottom;
    double halfWidth = 0; // of the hole's column, in scene units
    QString uuid;
};

struct FenceScene {
    std::vector<FenceTriangle> triangles;
    Vec3 origin;
    Vec3 min;
    Vec3 max;
    std::vector<FenceLabel> labels;
    QStringList units;
    std::vector<FenceMarker> markers{};

    double size() const { return (max - min).length(); }
};

// Splits every triangle into four at its edge midpoints, up to four times, until no edge
// is longer than `limit`.
std::vector<FenceTriangle> subdivide(const std::vector<FenceTriangle>& triangles, double limit);

// A camera looking at the centre of the scene's box from 1.5 times its size (at least 10).
FenceCamera fitCamera(const FenceScene& scene, double pitch = 0.5, double yaw = -0.6);

} // namespace drelk

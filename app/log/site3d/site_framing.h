#pragma once
// The whole-site camera of the 3D site view: at a given heading and elevation, as near
// as lets the holes (collars and bottoms) fill a view of a given size with a small
// margin, centred on them. Without holes the scene's box is framed.

#include "app/log/scene3d/fence_camera.h"
#include "app/log/scene3d/fence_scene.h"

#include <QSizeF>
#include <vector>

namespace drelk {

// Share of the view's width and height left free on each side.
inline constexpr double siteFrameMargin = 0.05;

// A camera at `pitch` and `yaw` whose view of `view` pixels holds every point inside the
// margin, centred on them; at least one side of their span reaches the margin.
FenceCamera framePoints(const std::vector<Vec3>& points, double pitch, double yaw, QSizeF view);

// The holes of the scene framed so, or its box when it has none.
FenceCamera frameSite(const FenceScene& scene, double pitch, double yaw, QSizeF view);

} // namespace drelk

#pragma once
// Flat light and the colour rules of the fence painter's triangles.

#include "app/log/scene3d/fence_scene.h"

#include <QColor>

namespace drelk {

// 0.62 + 0.38 · |normal · light|: both sides of a face are lit alike; a degenerate
// triangle gets 0.62.
double lightFactor(const FenceTriangle& triangle);

// The triangle's colour: ground and water fixed, surfaces, plain and textured triangles
// lit by `light`; `textured` says whether a pattern image is drawn on it.
QColor triangleColour(const FenceTriangle& triangle, double light, bool textured, bool faded, bool highlighted);

} // namespace drelk

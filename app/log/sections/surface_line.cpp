/*
 * Samples a terrain surface's level along a section line and returns the profile with the
 * surface's name and the colour of its role.
 */
#include "app/log/sections/surface_line.h"

#include "app/log/geometry/terrain_surface.h"
#include "app/log/sections/section_line.h"

namespace drelk {

QColor surfaceColour(SurfaceRole role)
{
    switch (role) {
    case SurfaceRole::ground:
        return QColor::fromRgba(0xFF8B5E34);
    case SurfaceRole::design:
        return QColor::fromRgba(0xFFD9480F);
    case SurfaceRole::other:
        break;
    }
    // Reached for other, and for a value that matches no enumerator.
    return QColor::fromRgba(0xFF7C3AED);
}

SurfaceLine surfaceLineOf(const TerrainSurface& surface, const std::vector<QPointF>& line)
{
    return {surfaceColour(surface.role), surface.name,
            profileAlong([&surface](QPointF p) { return surface.valueAt(p); }, line)};
}

} // namespace drelk

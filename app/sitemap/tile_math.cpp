/*
 * Converts between latitude and longitude, Web Mercator tile numbers and the project grid. tileOf
 * and cornerOf are inverses within the latitude limit, and cornersOnGrid carries a tile's corners
 * on to the grid.
 */
#include "app/sitemap/tile_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace drelk {
namespace {

constexpr double circumference = 40075016.686; // the Web Mercator sphere at the equator, metres
constexpr double latitudeLimit = 85.05;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }
double degrees(double radians) { return radians * 180 / std::numbers::pi; }

QPointF onGrid(const GridSystem& grid, const GeographicPosition& position)
{
    const GridPosition p = grid.toGrid(position.latitude, position.longitude);
    return {p.easting, p.northing};
}

} // namespace

int TileMath::zoomFor(int maxZoom, int tileSize, double metresPerPixel, double latitude)
{
    // At the equator, 256-pixel tiles at 1 metre per pixel give log2(156543), about 17.26, so zoom
    // 17. Zero metres per pixel gives infinity, which the clamp turns into the largest zoom.
    const double z = std::round(std::log2(std::cos(radians(latitude)) * circumference / tileSize / metresPerPixel));
    if (std::isnan(z))
        return 1;
    return int(std::clamp(z, 1.0, double(std::max(maxZoom, 1))));
}

TilePoint TileMath::tileOf(int z, double latitude, double longitude)
{
    const double n = std::ldexp(1.0, z);
    // The projection runs to infinity at the poles, so latitudes beyond the limit are drawn in to
    // it.
    const double phi = radians(std::clamp(latitude, -latitudeLimit, latitudeLimit));
    return {.x = (longitude + 180) / 360 * n,
            .y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2 * n};
}

GeographicPosition TileMath::cornerOf(int z, double x, double y)
{
    const double n = std::ldexp(1.0, z);
    const double t = std::numbers::pi * (1 - 2 * y / n);
    return {.latitude = degrees(std::atan(std::sinh(t))), .longitude = x / n * 360 - 180};
}

TileCorners TileMath::cornersOnGrid(const GridSystem& grid, int x, int y, int z)
{
    // Tile y grows southward, so the bottom edge is at y + 1.
    return {.bottomLeft = onGrid(grid, cornerOf(z, x, y + 1)),
            .topLeft = onGrid(grid, cornerOf(z, x, y)),
            .topRight = onGrid(grid, cornerOf(z, x + 1, y))};
}

} // namespace drelk

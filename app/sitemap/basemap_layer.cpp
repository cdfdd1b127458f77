/*
 * Finds which tiles cover the view and paints those the cache can supply. The view's corners go
 * from screen to project grid to latitude and longitude to tile coordinates, and their bounding
 * box is the tile range; each tile's corners then make the way back through the grid to the
 * screen. The range is checked before the cache is asked for a tile, so a refused view costs no
 * lookups.
 */
#include "app/sitemap/basemap_layer.h"

#include "app/sitemap/draw_image_on.h"
#include "app/sitemap/tile_cache.h"
#include "app/sitemap/tile_math.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace drelk {

std::optional<TileRange> basemapTiles(const MapView& view, QSizeF size, const Basemap& basemap, const GridSystem& grid)
{
    // Mercator scale changes with latitude, so the zoom is chosen for the latitude at the middle
    // of the view.
    const GeographicPosition centre = grid.toGeographic(view.centre.x(), view.centre.y());
    const int z = TileMath::zoomFor(basemap.maxZoom, basemap.tileSize, view.metresPerPixel, centre.latitude);
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    // The project grid may be turned against the tile axes, so any of the four corners can hold an
    // extreme.
    for (const QPointF corner : {QPointF(0, 0), QPointF(size.width(), 0), QPointF(0, size.height()),
                                 QPointF(size.width(), size.height())}) {
        const QPointF onGrid = view.toGrid(corner, size);
        const GeographicPosition geographic = grid.toGeographic(onGrid.x(), onGrid.y());
        const TilePoint tile = TileMath::tileOf(z, geographic.latitude, geographic.longitude);
        // This must precede the minimum and maximum, since std::min and std::max would silently
        // pass over a NaN given as the second argument.
        if (!std::isfinite(tile.x) || !std::isfinite(tile.y))
            return std::nullopt;
        minX = std::min(minX, tile.x);
        maxX = std::max(maxX, tile.x);
        minY = std::min(minY, tile.y);
        maxY = std::max(maxY, tile.y);
    }
    // Far outside the world the indices would not fit; such a view has no tiles anyway.
    const double limit = std::ldexp(1.0, 30);
    if (std::abs(minX) > limit || std::abs(maxX) > limit || std::abs(minY) > limit || std::abs(maxY) > limit)
        return std::nullopt;
    // Floor gives the tile that holds a coordinate: 3.2 to 5.7 covers columns 3, 4 and 5, and -0.4
    // lies in -1, where a plain cast would give 0.
    return TileRange {.z = z,
                      .left = int(std::floor(minX)),
                      .right = int(std::floor(maxX)),
                      .top = int(std::floor(minY)),
                      .bottom = int(std::floor(maxY))};
}

int drawBasemapLayer(QPainter& painter, const MapView& view, QSizeF size, const Basemap* basemap,
                     const std::optional<GridSystem>& grid, TileCache& cache)
{
    if (!basemap || !grid)
        return 0;
    const auto range = basemapTiles(view, size, *basemap, *grid);
    if (!range || range->count() > maxTilesPerFrame)
        return 0;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Neighbouring tiles overlap by half a pixel, so aliased edges leave no seam; edge
    // coverage would only cost time, about half of the layer's.
    painter.setRenderHint(QPainter::Antialiasing, false);
    int drawn = 0;
    for (int x = range->left; x <= range->right; ++x)
        for (int y = range->top; y <= range->bottom; ++y) {
            const auto image = cache.get(basemap->tileUrl(range->z, x, y));
            if (!image)
                continue;
            const TileCorners corners = TileMath::cornersOnGrid(*grid, x, y, range->z);
            drawImageOn(painter, *image, view.toScreen(corners.topLeft, size), view.toScreen(corners.topRight, size),
                        view.toScreen(corners.bottomLeft, size));
            ++drawn;
        }
    painter.restore();
    return drawn;
}

} // namespace drelk

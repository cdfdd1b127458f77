#pragma once
// The site map's first layer: the basemap's tiles at the zoom that suits the view,
// carried onto the project grid and drawn from the tile cache. Tiles not yet fetched are
// skipped; a view that needs more than 120 tiles shows no basemap and asks for none.

#include "app/log/grid_system.h"
#include "app/sitemap/basemap.h"
#include "app/sitemap/map_view.h"

#include <QSizeF>
#include <optional>

class QPainter;

namespace drelk {

class TileCache;

// The tiles a view covers at zoom `z`: x from `left` to `right`, y from `top` to
// `bottom`, all included.
struct TileRange {
    int z = 0;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    long long count() const { return (right - left + 1LL) * (bottom - top + 1LL); }
};

// None when a corner of the drawing area falls outside the Mercator range.
std::optional<TileRange> basemapTiles(const MapView& view, QSizeF size, const Basemap& basemap, const GridSystem& grid);

constexpr long long maxTilesPerFrame = 120;

// Draws the tiles the cache has and gives their number; 0 without a basemap or a grid.
int drawBasemapLayer(QPainter& painter, const MapView& view, QSizeF size, const Basemap* basemap,
                     const std::optional<GridSystem>& grid, TileCache& cache);

} // namespace drelk

#pragma once
// Web Mercator tile arithmetic (zoom/x/y, tiles numbered from the north-west, rows
// growing southward) and the carrying of tile corners onto the project grid, so that
// tiles can be drawn on a map whose axes are the grid's.

#include "app/log/grid_system.h"

#include <QPointF>

namespace drelk {

// Fractional tile coordinates.
struct TilePoint {
    double x = 0;
    double y = 0;
};

// Three corners of a tile on the project grid (easting, northing); the fourth follows.
struct TileCorners {
    QPointF bottomLeft;
    QPointF topLeft;
    QPointF topRight;
};

class TileMath {
public:
    TileMath() = delete;

    // The zoom whose tile pixel comes closest to `metresPerPixel` at the latitude,
    // within 1 and `maxZoom`.
    static int zoomFor(int maxZoom, int tileSize, double metresPerPixel, double latitude);
    // Latitudes are clamped to ±85.05°.
    static TilePoint tileOf(int z, double latitude, double longitude);
    // The geographic position of the tile-grid point (x, y); x and y may be fractional.
    static GeographicPosition cornerOf(int z, double x, double y);
    static TileCorners cornersOnGrid(const GridSystem& grid, int x, int y, int z);
};

} // namespace drelk

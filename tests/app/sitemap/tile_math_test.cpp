// Web Mercator tiles against the published formulas and PROJ's EPSG:3857, the zoom
// chosen for a scale, and tile corners carried onto the project grid.
#include "app/sitemap/tile_math.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace drelk {
namespace {

struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct TransformDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};

TEST(TileMath, TileCoordinatesMatchPublishedFormulasAndProj)
{
    std::unique_ptr<PJ_CONTEXT, ContextDeleter> context(proj_context_create());
    proj_context_set_enable_network(context.get(), 0);
    std::unique_ptr<PJ, TransformDeleter> raw(proj_create_crs_to_crs(context.get(), "EPSG:4326", "EPSG:3857", nullptr));
    ASSERT_TRUE(raw) << proj_context_errno_string(context.get(), proj_context_errno(context.get()));
    std::unique_ptr<PJ, TransformDeleter> mercator(proj_normalize_for_visualization(context.get(), raw.get()));
    const double halfWorld = std::numbers::pi * 6378137;

    const struct {
        double latitude, longitude;
    } points[] {{-33.8568, 151.2153}, {0, 0}, {51.4779, -0.0015}, {-85.0, 179.99}, {64.1466, -21.9426}, {-41.29, 174.78}};
    for (const auto& point : points)
        for (const int z : {1, 5, 12, 19}) {
            SCOPED_TRACE(testing::Message() << point.latitude << ", " << point.longitude << " at " << z);
            const TilePoint tile = TileMath::tileOf(z, point.latitude, point.longitude);
            const double n = std::ldexp(1.0, z);
            const double phi = point.latitude * std::numbers::pi / 180;
            // The usual slippy-map formulas.
            EXPECT_NEAR(tile.x, (point.longitude + 180) / 360 * n, 1e-9);
            EXPECT_NEAR(tile.y, (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * n, 1e-6);
            // PROJ's Web Mercator metres, counted in tiles from the north-west.
            const PJ_COORD metres = proj_trans(mercator.get(), PJ_FWD, proj_coord(point.longitude, point.latitude, 0, 0));
            EXPECT_NEAR(tile.x, (metres.xy.x + halfWorld) / (2 * halfWorld) * n, 1e-6);
            EXPECT_NEAR(tile.y, (halfWorld - metres.xy.y) / (2 * halfWorld) * n, 1e-6);
            // And back.
            const GeographicPosition corner = TileMath::cornerOf(z, tile.x, tile.y);
            EXPECT_NEAR(corner.latitude, point.latitude, 1e-9);
            EXPECT_NEAR(corner.longitude, point.longitude, 1e-9);
        }
}

TEST(TileMath, LatitudesPastTheLimitClampToIt)
{
    for (const double latitude : {85.05, -85.05}) {
        const TilePoint limit = TileMath::tileOf(3, latitude, 10);
        const TilePoint beyond = TileMath::tileOf(3, latitude > 0 ? 89.9 : -90, 10);
        EXPECT_DOUBLE_EQ(beyond.y, limit.y);
        EXPECT_TRUE(std::isfinite(beyond.y));
    }
    EXPECT_GT(TileMath::tileOf(0, 85.05, 0).y, 0.0); // not the ±85.0511 edge of the world
}

TEST(TileMath, ZoomRoundsToTheNearestTilePixel)
{
    const double equatorPixel = 40075016.686 / 256; // ground metres of a pixel at zoom 0
    const struct {
        double metresPerPixel;
        double latitude;
        int maxZoom;
        int expected;
    } cases[] {
        {equatorPixel / 1024, 0, 19, 10},
        {equatorPixel / 1024 * std::sqrt(2.0) * 0.999, 0, 19, 10}, // just below half a step
        {equatorPixel / 1024 * std::sqrt(2.0) * 1.001, 0, 19, 9},  // just past it
        {equatorPixel / 1024 / 2, 60, 19, 10},                      // cos 60° halves the pixel
        {0.001, 0, 19, 19},                                         // held at the top zoom
        {0.001, 0, 15, 15},
        {1e9, 0, 19, 1},                                            // and at 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metresPerPixel << " at " << c.latitude);
        EXPECT_EQ(TileMath::zoomFor(c.maxZoom, 256, c.metresPerPixel, c.latitude), c.expected);
    }
    EXPECT_EQ(TileMath::zoomFor(19, 512, equatorPixel / 1024, 0), 9);
}

TEST(TileMath, CornersOnTheGridComeBackThroughToGeographic)
{
    const GridSystem grid = *GridSystem::parse(QStringLiteral("MGA2020 Zone 56"));
    const int z = 17;
    const TilePoint tile = TileMath::tileOf(z, -33.8568, 151.2153);
    const int x = int(std::floor(tile.x)), y = int(std::floor(tile.y));
    const TileCorners corners = TileMath::cornersOnGrid(grid, x, y, z);
    const struct {
        QPointF onGrid;
        double tx, ty;
    } expected[] {{corners.topLeft, 0, 0}, {corners.topRight, 1, 0}, {corners.bottomLeft, 0, 1}};
    for (const auto& e : expected) {
        const GeographicPosition back = grid.toGeographic(e.onGrid.x(), e.onGrid.y());
        const GeographicPosition corner = TileMath::cornerOf(z, x + e.tx, y + e.ty);
        EXPECT_NEAR(back.latitude, corner.latitude, 1e-9);
        EXPECT_NEAR(back.longitude, corner.longitude, 1e-9);
    }
    // North is up and east is right on the grid, near enough: the top edge runs east.
    EXPECT_GT(corners.topRight.x(), corners.topLeft.x());
    EXPECT_GT(corners.topLeft.y(), corners.bottomLeft.y());
}

} // namespace
} // namespace drelk

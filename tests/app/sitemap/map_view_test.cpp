// The grid-to-screen transform and the views that fitting, zooming and panning make.
#include "app/sitemap/map_view.h"

#include <gtest/gtest.h>

namespace drelk {
namespace {

// The tolerance is absolute. Near a northing of 6250000 neighbouring doubles are about 1e-9 apart,
// so the default allows hardly more than one rounding step there.
void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(MapView, CarriesGridPointsToTheScreenAndBack)
{
    const MapView view {.centre = QPointF(334000, 6250000), .metresPerPixel = 0.5};
    const QSizeF size(800, 600);
    expectNear(view.toScreen(QPointF(334000, 6250000), size), QPointF(400, 300));
    // North is up: a point 50 m north and 100 m east is 100 px up and 200 px right.
    expectNear(view.toScreen(QPointF(334100, 6250050), size), QPointF(600, 200));
    expectNear(view.toGrid(QPointF(600, 200), size), QPointF(334100, 6250050));
}

// The margin is 60 px on each side, leaving 1000 × 500 px. The points span 1000 × 100 m, needing
// 1.0 and 0.2 m a pixel; the larger is used so that both directions fit.
TEST(MapView, FitsThePointsWithinTheMargin)
{
    const QSizeF size(1120, 620);
    const MapView view = MapView::fit({QPointF(100, 200), QPointF(1100, 300), QPointF(600, 250)}, size);
    expectNear(view.centre, QPointF(600, 250));
    EXPECT_DOUBLE_EQ(view.metresPerPixel, 1.0); // 1000 m over the 1000 px usable width
    expectNear(view.toScreen(QPointF(100, 200), size), QPointF(60, 360));
}

TEST(MapView, FitsOnePointOrCoincidentPointsCentredWithTwentyMetres)
{
    const QSizeF size(620, 420); // usable 500 × 300: the shorter side shows 20 m
    for (const auto& points : {std::vector<QPointF> {QPointF(334000, 6250000)},
                               std::vector<QPointF> {QPointF(334000, 6250000), QPointF(334000, 6250000)}}) {
        const MapView view = MapView::fit(points, size);
        expectNear(view.centre, QPointF(334000, 6250000));
        EXPECT_DOUBLE_EQ(view.metresPerPixel, 20.0 / 300);
    }
    // With no points there is nothing to centre on, so the default view comes back whatever the
    // size.
    EXPECT_EQ(MapView::fit({}, size), MapView {});
    // Narrower than the margins: one usable pixel.
    EXPECT_DOUBLE_EQ(MapView::fit({QPointF(0, 0), QPointF(30, 0)}, QSizeF(100, 1000)).metresPerPixel, 30.0);
}

// A factor above 1 zooms in. The centre must be worked out from the scale after clamping: 1e6 asks
// for 1e-6 m a pixel but gets 0.005, and a centre based on the unclamped scale would let the
// anchored point slide.
TEST(MapView, ZoomKeepsThePointUnderTheAnchorAlsoAtTheLimits)
{
    const QSizeF size(800, 600);
    const MapView view {.centre = QPointF(1000, 2000), .metresPerPixel = 1};
    const QPointF anchor(100, 500);
    const QPointF under = view.toGrid(anchor, size);
    for (const double factor : {2.0, 0.5, 1e6, 1e-6}) {
        SCOPED_TRACE(factor);
        const MapView zoomed = view.zoom(anchor, size, factor);
        EXPECT_DOUBLE_EQ(zoomed.metresPerPixel, std::clamp(1 / factor, 0.005, 2000.0));
        expectNear(zoomed.toGrid(anchor, size), under, 1e-6);
    }
}

TEST(MapView, PanFollowsTheDrag)
{
    const MapView view {.centre = QPointF(1000, 2000), .metresPerPixel = 2};
    const QSizeF size(800, 600);
    const QPointF grid(1100, 1900);
    const QPointF before = view.toScreen(grid, size);
    // The centre moves against the drag: 30 px right and 40 px up at 2 m a pixel take it 60 m west
    // and 80 m south, to (940, 1920).
    const MapView moved = view.pan(QPointF(30, -40));
    expectNear(moved.toScreen(grid, size), before + QPointF(30, -40));
    EXPECT_EQ(moved.metresPerPixel, 2);
}

} // namespace
} // namespace drelk

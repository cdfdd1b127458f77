/*
 * Converts between grid and screen, and makes new views by solving the same linear relation for
 * the centre. The y terms change sign because northing grows upwards and screen y downwards.
 */
#include "app/sitemap/map_view.h"

#include "app/log/geometry/site_boundary.h"

#include <algorithm>

namespace drelk {
namespace {

constexpr double margin = 60;
constexpr double smallestSpan = 20;
constexpr double finestScale = 0.005;
constexpr double coarsestScale = 2000;

} // namespace

QPointF MapView::toScreen(QPointF grid, QSizeF size) const
{
    return {(grid.x() - centre.x()) / metresPerPixel + size.width() / 2,
            (centre.y() - grid.y()) / metresPerPixel + size.height() / 2};
}

QPointF MapView::toGrid(QPointF screen, QSizeF size) const
{
    return {centre.x() + (screen.x() - size.width() / 2) * metresPerPixel,
            centre.y() - (screen.y() - size.height() / 2) * metresPerPixel};
}

MapView MapView::fit(const std::vector<QPointF>& points, QSizeF size)
{
    if (points.empty())
        return {};
    const QRectF box = polygonBounds(points);
    // At least 1 px, so an area smaller than its margins gives no zero or negative divisor.
    const double usableWidth = std::max(size.width() - 2 * margin, 1.0);
    const double usableHeight = std::max(size.height() - 2 * margin, 1.0);
    const double spanX = std::max(box.width(), smallestSpan);
    const double spanY = std::max(box.height(), smallestSpan);
    // The larger ratio fits both spans: 200 m by 50 m in 520 by 320 px gives max(200/400, 50/200)
    // = 0.5.
    return {.centre = box.center(),
            .metresPerPixel = std::max(spanX / usableWidth, spanY / usableHeight)};
}

MapView MapView::zoom(QPointF anchor, QSizeF size, double factor) const
{
    const QPointF g = toGrid(anchor, size);
    // Clamped before the centre is worked out, so the anchor holds its grid point even at a limit.
    const double scale = std::clamp(metresPerPixel / factor, finestScale, coarsestScale);
    return {.centre = QPointF(g.x() - (anchor.x() - size.width() / 2) * scale,
                              g.y() + (anchor.y() - size.height() / 2) * scale),
            .metresPerPixel = scale};
}

MapView MapView::pan(QPointF delta) const
{
    return {.centre = QPointF(centre.x() - delta.x() * metresPerPixel, centre.y() + delta.y() * metresPerPixel),
            .metresPerPixel = metresPerPixel};
}

} // namespace drelk

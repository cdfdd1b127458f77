#pragma once
// The transform between the project grid (x easting, y northing, metres; north up) and
// the screen (logical pixels from the top left of the drawing area, y down), with the
// fitting, zooming and panning that make new views.

#include <QPointF>
#include <QSizeF>
#include <vector>

namespace drelk {

struct MapView {
    QPointF centre;             // the grid point at the middle of the drawing area
    double metresPerPixel = 1.0; // positive

    QPointF toScreen(QPointF grid, QSizeF size) const;
    QPointF toGrid(QPointF screen, QSizeF size) const;

    // A view showing every point within a 60 px margin, each span at least 20 m; one
    // point, or points that coincide, are centred with the 20 m span; no points give the
    // default view.
    static MapView fit(const std::vector<QPointF>& points, QSizeF size);
    // Scaled by `factor` (above 1 zooms in) about `anchor`, which keeps showing the same
    // grid point; metres per pixel stay within 0.005 and 2000.
    MapView zoom(QPointF anchor, QSizeF size, double factor) const;
    // Follows a drag of `delta` screen pixels.
    MapView pan(QPointF delta) const;

    bool operator==(const MapView&) const = default;
};

} // namespace drelk

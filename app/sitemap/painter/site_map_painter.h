#pragma once
// One frame of the site map: basemap tiles, the placed site plan, grid lines when nothing
// else gives orientation, CAD overlays, terrain surfaces and their contours, the cut/fill
// map, boundaries, colour bands and contours of a hole value, alignments, holes with
// labels and the working line; then the scale bar, north arrow, cut/fill key and the
// basemap's attribution. It keeps no state: the page makes a new one for every frame.

#include "app/log/geometry/site_alignment.h"
#include "app/log/geometry/site_boundary.h"
#include "app/log/geometry/site_overlay.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/log/geometry/triangulation.h"
#include "app/log/grid_system.h"
#include "app/sitemap/basemap.h"
#include "app/sitemap/contours.h"
#include "app/sitemap/cut_fill_map.h"
#include "app/sitemap/map_view.h"
#include "app/sitemap/plan/site_plan.h"
#include "app/sitemap/site_hole.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace drelk {

class TileCache;

// The theme colours the frame is drawn in.
struct SiteMapColours {
    QColor background; // page, label halos, planned holes' fill
    QColor ink;        // labels, scale bar, north arrow, hole-value contours
    QColor muted;      // grid labels, attribution, key frame, holes of other statuses
    QColor line;       // grid lines
    QColor accent;     // complete holes, the selected hole's ring
};

struct SiteMapFrame {
    MapView view{};
    TileCache* tiles = nullptr; // none draws no tiles
    std::optional<Basemap> basemap{};
    std::optional<GridSystem> grid{};
    SiteMapColours colours{};
    std::vector<SiteHole> holes{};
    std::optional<QString> selectedUuid{};
    // A second label line of a hole, or none; given while a contour subject is chosen.
    std::function<std::optional<QString>(const SiteHole&)> holeLabel{};
    std::optional<SitePlan> plan{};
    std::optional<QImage> planImage{};
    std::vector<SiteOverlay> overlays{};
    std::vector<TerrainSurface> surfaces{};
    std::vector<ContourLine> terrainLines{};
    std::vector<double> terrainLevels{}; // ascending
    std::optional<CutFillMap> cutFill{};
    std::vector<SiteBoundary> boundaries{};
    std::optional<Surface> surface{}; // the hole value surface
    bool bandsShown = false;
    std::vector<ContourLine> contourLines{};
    std::vector<double> levels{}; // ascending
    std::vector<SiteAlignment> alignments{};
    std::vector<QPointF> points{}; // clicked with the measure, section-line or alignment tool
};

class SiteMapPainter {
public:
    // Reads the frame where it lies (a frame holds every hole with its records, too much
    // to copy for each paint): the frame outlives the painter.
    explicit SiteMapPainter(const SiteMapFrame& frame);

    // The map, then its furniture.
    void paint(QPainter& painter, QSizeF size) const;
    // What moves with the ground: everything but the furniture.
    void paintMap(QPainter& painter, QSizeF size) const;
    // What stands still on the screen while the map moves under it: the scale bar, the
    // north arrow, the cut/fill key and the basemap's attribution.
    void paintFurniture(QPainter& painter, QSizeF size) const;
    // Every new painter repaints.
    bool shouldRepaint(const SiteMapPainter&) const { return true; }

private:
    const SiteMapFrame& frame_;
};

// The segment from the last point of the line being drawn to the pointer, dashed in the
// working line's colour.
void drawRubberBand(QPainter& painter, QPointF from, QPointF to);

// The first of 1, 2, 5 and 10 times the power of ten below `x` that is at least `x`.
double niceStep(double x);
// "200 m", "0.5 m", "2.0 km".
QString scaleBarText(double metres);
// Every fifth multiple of the interval, negative ones included.
bool isMajorContour(double level, double interval);
// "#RRGGBB" as an opaque colour; grey for text that does not read.
QColor overlayLayerColour(const QString& text);
// The font size of an overlay text `screenHeight` pixels high; none below 5 pixels.
std::optional<double> overlayTextSize(double screenHeight);

// The label boxes of holes at screen points, each label `sizes[i]`, in the order given
// (earlier labels get the better places): right, left, above or below the hole, the first
// that overlaps no hole, no earlier label and no `blocked` box (the grid's labels, the
// scale bar, north arrow, key and attribution); when all four overlap, the first clear of
// the blocked boxes; else the right place. Boxes that only touch do not overlap.
std::vector<QRectF> holeLabelPlaces(const std::vector<QPointF>& points, const std::vector<QSizeF>& sizes,
                                    const std::vector<QRectF>& blocked = {});

} // namespace drelk

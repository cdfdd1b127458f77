#pragma once
// What the site map page works out from its state without widgets: the tools, the hole
// under the pointer, the status text at the foot of the map, the texts that name what the
// map shows, the colour bands of the legend, the value surface of the holes and the
// contours of a terrain surface, each rebuilt only when what it is made of changes.

#include "app/log/geometry/site_alignment.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/log/geometry/triangulation.h"
#include "app/sitemap/contours.h"
#include "app/sitemap/map_view.h"
#include "app/sitemap/site_hole.h"

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

struct ProjectOnDevice;

enum class MapTool { select, measure, addHole, sectionLine, alignment };

// In the order the toolbar shows them.
const std::vector<MapTool>& mapTools();
// "Select", "Measure", "Add hole", "Section line", "Alignment".
QString mapToolLabel(MapTool tool);
// The tools that click points: measure, section line and alignment.
bool drawsPoints(MapTool tool);

// x with three decimals, trailing zeros and a bare point dropped: 1.5 → "1.5", 2 → "2".
QString trimNumber(double x);

// The index of the placed hole nearest the screen point, less than 12 px away; the first
// of equally near holes.
std::optional<int> holeAt(const std::vector<SiteHole>& holes, const MapView& view, QSizeF size, QPointF screen);

struct MapStatus {
    std::optional<QPointF> hover{}; // the screen point under the pointer
    std::optional<MapView> view{};
    QSizeF size{};
    const Surface* surface = nullptr;
    ContourSubject subject = ContourSubject::none;
    const std::vector<SiteAlignment>* alignments = nullptr;
    MapTool tool = MapTool::select;
    const std::vector<QPointF>* points = nullptr;
    int unplaced = 0;
    int missing = 0;
    bool hasGrid = false;
    // The coordinate system the investigations name, when it is not a grid the map reads.
    std::optional<QString> unreadGrid{};
};

// The parts that apply, joined with "   ·   ".
QString statusText(const MapStatus& status);

inline const QString needCoordinates
    = QStringLiteral("Holes need coordinates to be placed: type them in the holes table.");
inline const QString loadingHoles = QStringLiteral("Loading the holes…");
inline const QString projectGone = QStringLiteral("This project is no longer on this computer.");

// "Holes" for no subject; else the label, the legend's name for the unit subjects, and
// the contour interval when there are two levels or more.
QString subjectTextOf(ContourSubject subject, const std::optional<QString>& legendName,
                      const std::vector<double>& levels);

struct Band {
    int index = 0; // counted from the lowest band
    int count = 0;
    double lower = 0;
    double upper = 0;
};

// The bands of the legend, highest first; bands thinner than 1e-9 left out.
std::vector<Band> legendBands(const Surface& surface, const std::vector<double>& levels);

// "<number> site map" of a project known to the server, "<name> site map" of one not yet
// there, "site site map" without a project; made safe as a file name.
QString exportBaseName(const ProjectOnDevice* project);

// The legend the unit subjects contour: the one chosen while the holes still have it,
// else the most frequent (`legends` as `legendsIn` gives them); other subjects keep it.
std::optional<QString> chosenLegend(ContourSubject subject, const std::optional<QString>& legend,
                                    const QStringList& legends);

// A value surface with its contours, and the key of what it was made of.
struct ValueSurfaceMade {
    QByteArray key;
    std::optional<Surface> surface{};
    std::vector<double> levels{};
    std::vector<ContourLine> lines{};
};

// The surface of a hole value behind the contours and colour bands.
class HoleValueSurface {
public:
    // The surface these inputs make, on any thread.
    static ValueSurfaceMade make(const std::vector<SiteHole>& holes, ContourSubject subject,
                                 const std::optional<QString>& legend, bool smooth, const QString& intervalText);
    // Rebuilds when the subject, legend, method, interval or a sample changed; true then.
    bool update(const std::vector<SiteHole>& holes, ContourSubject subject, const std::optional<QString>& legend,
                bool smooth, const QString& intervalText);
    // Takes a surface made elsewhere unless it has the key of the one held; true when taken.
    bool adopt(ValueSurfaceMade made);

    const std::optional<Surface>& surface() const { return surface_; }
    const std::vector<double>& levels() const { return levels_; }
    const std::vector<ContourLine>& lines() const { return lines_; }
    // How many times the surface was made anew.
    int builds() const { return builds_; }

private:
    QByteArray key_;
    bool keyed_ = false;
    std::optional<Surface> surface_;
    std::vector<double> levels_;
    std::vector<ContourLine> lines_;
    int builds_ = 0;
};

// The contours of the terrain surface chosen for them, traced on its drawing mesh.
class TerrainContours {
public:
    bool update(const std::vector<TerrainSurface>& surfaces, const std::optional<QString>& uuid);
    const std::vector<ContourLine>& lines() const { return lines_; }
    const std::vector<double>& levels() const { return levels_; }

private:
    QString key_;
    std::vector<ContourLine> lines_;
    std::vector<double> levels_;
};

// The larger of the points' extents in easting and in northing.
double spanOf(const std::vector<QPointF>& points);

} // namespace drelk

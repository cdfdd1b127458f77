#pragma once
// The site map document of one project: its holes on the project's map grid over a
// basemap from the server, with the site plan picture, CAD overlays, alignments, terrain
// surfaces with their contours, boundaries, a cut/fill map, and contours or colour bands
// of a value the holes carry. The toolbar above the map chooses what is contoured, the
// basemap, the site data and the tool; the map takes clicks, double clicks, drags, the
// wheel and pinches, Enter and Escape, and says at its foot what lies under the pointer.
//
// The page is built again from the projects, holes and records streams; the value
// surface, the terrain contours and the records stream are made anew only when what they
// are made of changes. A pointer move changes only the status text.

#include "app/data/rows_on_device.h"
#include "app/desktop/hole_records_watch.h"
#include "app/desktop/sitemap/site_map_model.h"
#include "app/log/geometry/site_alignment.h"
#include "app/log/geometry/site_boundary.h"
#include "app/log/geometry/site_overlay.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/sitemap/basemap.h"
#include "app/sitemap/cut_fill_map.h"
#include "app/sitemap/map_view.h"
#include "app/sitemap/plan/site_plan.h"
#include "app/sitemap/plan/site_plan_sync.h"
#include "core/src/clock.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedLayout;

namespace drelk {

class AppServices;
class BandLegend;
class DocumentsController;
class GridHandles;
class HoleCard;
class SiteMapCanvas;
class StatusStrip;
class TileCache;
struct VolumesShown;

// The push of a changed plan opacity to the server, 800 ms after the last change. Its
// timer keeps it, so it still runs after the page has closed.
struct PlanPush {
    std::optional<SitePlan> plan;
    std::unique_ptr<kit::TimerHandle> timer;
    int generation = 0;
};

class SiteMapPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString notInBuild = QStringLiteral("This is not in this build yet.");
    static inline const QString chooseImage = QStringLiteral("Choose the image with its world file.");

    SiteMapPage(AppServices& services, DocumentsController& documents, GridHandles& grids, QString projectUuid,
                kit::Clock& clock, QWidget* parent = nullptr);
    ~SiteMapPage() override;

    const QString& projectUuid() const { return projectUuid_; }

    // --- state, for the toolbar and tests ---
    const std::optional<MapView>& view() const { return view_; }
    QSizeF mapSize() const;
    MapTool tool() const { return tool_; }
    void setTool(MapTool tool);
    const std::vector<QPointF>& points() const { return points_; }
    const std::optional<QString>& selectedUuid() const { return selectedUuid_; }
    ContourSubject subject() const { return subject_; }
    const std::optional<QString>& legend() const { return legend_; }
    const std::vector<SiteHole>& holes() const { return holes_; }
    const std::optional<SitePlan>& plan() const { return plan_; }
    const std::optional<QImage>& planImage() const { return planImage_; }
    const HoleValueSurface& valueSurface() const { return surface_; }
    const std::optional<Basemap>& basemap() const { return basemap_; }
    // The texts at the foot of the map.
    QString statusText() const;
    // What the map shows, for the band legend and the sheet.
    QString subjectText() const;
    // The name of the reference data's ground pattern of that code, else the code.
    QString legendName(const QString& code) const;
    // Whether the project is gone from this computer (only the message shows).
    bool projectGone() const { return gone_; }

    SiteMapCanvas* canvas() const { return canvas_; }
    TileCache* tiles() const { return tiles_.get(); }
    StatusStrip* statusStrip() const { return status_; }
    BandLegend* bandLegend() const { return legendPanel_; }
    HoleCard* holeCard() const { return card_; }
    QLabel* titleLabel() const { return title_; }
    QComboBox* subjectBox() const { return subjectBox_; }
    QComboBox* legendBox() const { return legendBox_; }
    QPushButton* methodButton(bool smooth) const;
    QLineEdit* intervalField() const { return interval_; }
    QPushButton* bandsChip() const { return bandsChip_; }
    QPushButton* toolButton(MapTool tool) const;
    QPushButton* fitButton() const { return fit_; }
    // The menu faces: "basemap", "sitePlan", "alignments", "surfaces", "cad", "export".
    QPushButton* menuButton(const QString& name) const;

    // --- commands ---
    void fit();
    // The map drawing at twice its pixel density, as PNG, without the selection ring; none
    // while the map is not shown.
    std::optional<QByteArray> snapshot() const;
    QCoro::Task<> exportMap(bool pdf);
    QCoro::Task<> addHoleAt(QPointF grid);
    QCoro::Task<> finishSectionLine();
    // The site plan menu's commands.
    QCoro::Task<> addPlan();
    QCoro::Task<> placePlan();
    QCoro::Task<> setPlanOpacity(double opacity);
    QCoro::Task<> removePlan();
    // The surfaces menu's cut/fill map: shows the volumes dialog's result, releasing the
    // map shown before; `cutFill` is the map shown, if any.
    void showCutFill(VolumesShown shown);
    const std::optional<CutFillMap>& cutFill() const { return cutFill_; }

signals:
    // After every build and every status change, for tests and the benchmark.
    void shown();

private:
    struct MenuItem {
        QString text;
        QString value; // empty for a divider when `divider`
        bool divider = false;
    };

    void buildToolbar(QWidget* bar);
    void refreshToolbar();
    void openMenu(const QString& name);
    std::vector<MenuItem> menuItems(const QString& name) const;
    void chooseMenu(const QString& name, const QString& value);
    // The alignments and CAD menus (site_map_alignments.cpp).
    std::vector<MenuItem> alignmentItems() const;
    void chooseAlignment(const QString& value);
    std::vector<MenuItem> cadItems() const;
    void chooseCad(const QString& value);
    // The alignment dialog, then the section along it or the hole placed on it.
    QCoro::Task<> openAlignment(SiteAlignment alignment);
    // The surfaces menu (site_map_surfaces.cpp).
    std::vector<MenuItem> surfaceItems() const;
    void chooseSurface(const QString& value);

    void rebuild();
    // Makes the holes of the rows on the worker, then builds the page with them.
    QCoro::Task<> makeHoles(std::vector<QString> madeOf);
    void redraw();
    void refreshStatus();
    void placeOverlays();
    SitePlanServices planServices() const;
    std::vector<Basemap> basemaps() const;
    std::vector<QPointF> placedPositions() const;

    void tap(QPointF screen);
    void doubleTap(QPointF screen);
    void pan(QPointF delta);
    void zoom(QPointF anchor, double factor);
    void escape();
    void say(const QString& text);
    QCoro::Task<> newSection(std::vector<QPointF> line);

    QCoro::Task<> loadPlan();
    static QImage decode(const QByteArray& bytes);
    void showPlan(std::optional<SitePlan> plan, std::optional<QImage> image);

    AppServices& services_;
    DocumentsController& documents_;
    GridHandles& grids_;
    QString projectUuid_;
    kit::Clock& clock_;

    // From the streams.
    std::optional<std::vector<ProjectOnDevice>> projects_;
    std::optional<std::vector<std::pair<QString, std::vector<LocationOnDevice>>>> holeRows_;
    HoleRecordsWatch records_;
    std::vector<SiteAlignment> alignments_;
    std::vector<SiteOverlay> overlays_;
    std::vector<TerrainSurface> surfaces_;
    std::vector<SiteBoundary> boundaries_;

    // What the last build made of them.
    std::optional<ProjectOnDevice> project_;
    std::optional<GridSystem> grid_;
    std::vector<LocationOnDevice> rows_;
    std::vector<SiteHole> holes_;
    // The grid's name and the rows' uuids and documents the holes were made of; none
    // once new records have come.
    std::optional<std::vector<QString>> holesMadeOf_;
    // What the holes being made on the worker are made of.
    std::optional<std::vector<QString>> holesMaking_;
    int holesGeneration_ = 0;
    // One making at a time: changes that come while it runs ask for one more after it.
    bool holesRunning_ = false;
    bool holesWanted_ = false;
    QStringList legends_;
    int unplaced_ = 0;
    int missing_ = 0;
    bool gone_ = false;

    // The page's own state.
    std::unique_ptr<TileCache> tiles_;
    std::optional<MapView> view_;
    ContourSubject subject_ = ContourSubject::groundLevel;
    std::optional<QString> legend_;
    bool smoothSurface_ = false;
    bool bandsShown_ = true;
    std::optional<Basemap> basemap_;
    bool basemapChosen_ = false;
    MapTool tool_ = MapTool::select;
    std::vector<QPointF> points_;
    std::optional<QString> selectedUuid_;
    std::optional<QPointF> hover_;
    std::optional<SitePlan> plan_;
    std::optional<QImage> planImage_;
    std::optional<CutFillMap> cutFill_;
    std::optional<QString> terrainUuid_;
    HoleValueSurface surface_;
    TerrainContours terrain_;
    // The pending push of a changed opacity; it outlives the page.
    std::shared_ptr<PlanPush> opacityPush_;

    QStackedLayout* stack_;
    QLabel* goneLabel_;
    QLabel* title_;
    QComboBox* subjectBox_;
    QComboBox* legendBox_;
    QButtonGroup* methods_;
    QWidget* methodSwitch_;
    QLineEdit* interval_;
    QPushButton* bandsChip_;
    QButtonGroup* toolGroup_;
    QPushButton* fit_;
    std::vector<std::pair<QString, QPushButton*>> menus_;
    SiteMapCanvas* canvas_;
    StatusStrip* status_;
    BandLegend* legendPanel_;
    HoleCard* card_;

    kit::Subscription projectsStream_;
    kit::Subscription holesStream_;
    kit::Subscription alignmentsStream_;
    kit::Subscription overlaysStream_;
    kit::Subscription surfacesStream_;
    kit::Subscription boundariesStream_;
};

} // namespace drelk

/*
 * Runs the site map of one project: it gathers data from the repository streams, makes drawable
 * holes of it and hands the canvas a finished frame. Stream deliveries end in rebuild, which
 * derives the page's state and calls redraw; redraw fills the frame, the legend, the card and the
 * status. Decoding holes is the slow part, so makeHoles does it on a worker and calls rebuild when
 * it is done. Pan and zoom skip both and pass only the view to the canvas. Work that waits on a
 * dialog or another document runs as a detached coroutine, during which the page may be deleted.
 */
#include "app/desktop/sitemap/site_map_page.h"

#include "app/data/repository.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/sections/open_section.h"
#include "app/desktop/sitemap/drawn_alignment.h"
#include "app/desktop/sitemap/site_map_canvas.h"
#include "app/desktop/sitemap/site_map_export.h"
#include "app/desktop/sitemap/site_map_overlays.h"
#include "app/desktop/sitemap/site_map_view_memory.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "app/sitemap/sheet/drawing_sheet_pdf.h"
#include "app/sitemap/tile_cache.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/theme_switch.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

// The widgets are made before the streams are watched, because a delivery leads to rebuild, which
// uses the stack, the canvas and the overlays.
SiteMapPage::SiteMapPage(AppServices& services, DocumentsController& documents, GridHandles& grids,
                         QString projectUuid, kit::Clock& clock, QWidget* parent)
    : QWidget(parent),
      services_(services),
      documents_(documents),
      grids_(grids),
      projectUuid_(std::move(projectUuid)),
      clock_(clock),
      records_(services.repository(), {QStringLiteral("strata"), QStringLiteral("groundwater")},
               [this] {
                   // The key that rebuild compares holds rows and grid but not these records. Both
                   // stored keys are dropped so that changed records lead to new holes although
                   // the rows are the same.
                   holesMadeOf_.reset();
                   holesMaking_.reset();
                   rebuild();
               }),
      opacityPush_(std::make_shared<PlanPush>())
{
    setObjectName(QStringLiteral("siteMapPage"));
    // The frame holds the colours of the theme it was made in.
    kit::onThemeChange(this, [this] { redraw(); });
    // The view an earlier page of this project left behind, if there is one. Without it the first
    // fit waits until the canvas has a size and a hole has a position.
    view_ = SiteMapViewMemory::of(documents_).view(projectUuid_);
    stack_ = new QStackedLayout(this);
    auto* body = new QWidget;
    // The order of adding matters: rebuild picks index 0 for the map and index 1 for the notice
    // that the project is gone.
    stack_->addWidget(body);
    goneLabel_ = new QLabel(drelk::projectGone);
    goneLabel_->setAlignment(Qt::AlignCenter);
    stack_->addWidget(goneLabel_);

    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("siteMapToolbar"));
    column->addWidget(bar);
    buildToolbar(bar);

    canvas_ = new SiteMapCanvas(clock_);
    column->addWidget(canvas_, 1);
    status_ = new StatusStrip(canvas_);
    legendPanel_ = new BandLegend(canvas_);
    card_ = new HoleCard(canvas_);
    card_->onDetails = [this](const QString& uuid) {
        documents_.show({.kind = DocumentKind::details, .locationUuid = uuid}, true);
    };
    card_->onLogSheet = [this](const QString& uuid) {
        documents_.show({.kind = DocumentKind::page, .locationUuid = uuid}, true);
    };
    canvas_->onTap = [this](QPointF at) { tap(at); };
    canvas_->onDoubleTap = [this](QPointF at) { doubleTap(at); };
    canvas_->onPan = [this](QPointF delta) { pan(delta); };
    canvas_->onZoom = [this](QPointF anchor, double factor) { zoom(anchor, factor); };
    canvas_->onHover = [this](std::optional<QPointF> at) {
        hover_ = at;
        refreshStatus();
    };
    canvas_->onEnter = [this] { kit::runDetached(finishSectionLine(), "section line"); };
    canvas_->onEscape = [this] { escape(); };
    canvas_->onResized = [this] {
        placeOverlays();
        // The first fit needs both a placed hole and a canvas with a size. Either can come last,
        // so rebuild makes the same test.
        if (!view_ && !placedPositions().empty() && mapSize().width() > 0 && mapSize().height() > 0)
            view_ = MapView::fit(placedPositions(), mapSize());
        redraw();
    };

    kit::Session& session = services_.session();
    // The headers are put together when the cache asks for them, so a token that changes later is
    // picked up; without a token the list is empty.
    tiles_ = std::make_unique<TileCache>(session.api().origin(), [&api = session.api()] {
        TileCache::Headers headers;
        if (api.token)
            headers.append({QByteArrayLiteral("Authorization"), ("Bearer " + *api.token).toUtf8()});
        return headers;
    });
    connect(tiles_.get(), &TileCache::changed, this, [this] { redraw(); });

    kit::runDetached(loadPlan(), "site plan");
    Repository& repository = services_.repository();
    alignmentsStream_ = repository.watchAlignments(projectUuid_, [this](const std::vector<SiteAlignment>& value) {
        alignments_ = value;
        rebuild();
    });
    overlaysStream_ = repository.watchOverlays(projectUuid_, [this](const std::vector<SiteOverlay>& value) {
        overlays_ = value;
        rebuild();
    });
    surfacesStream_ = repository.watchSurfaces(projectUuid_, [this](const std::vector<TerrainSurface>& value) {
        surfaces_ = value;
        rebuild();
    });
    boundariesStream_ = repository.watchBoundaries(projectUuid_, [this](const std::vector<SiteBoundary>& value) {
        boundaries_ = value;
        rebuild();
    });
    // projects_ stays unset until the first delivery, which lets rebuild tell "not loaded yet"
    // from "project gone".
    projectsStream_ = repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        rebuild();
    });
    holesStream_ = repository.watchHoles([this](const Repository::HolesByInvestigation& holes) {
        holeRows_ = holes;
        rebuild();
    });
    // Gives the page a first state without waiting for a stream to deliver.
    rebuild();
}

// The view is kept for the next page of this project, but only if there ever was one, so that a
// page closed before its first fit leaves nothing behind.
SiteMapPage::~SiteMapPage()
{
    if (view_)
        SiteMapViewMemory::of(documents_).keep(projectUuid_, *view_);
    if (tiles_)
        tiles_->dispose();
}

QSizeF SiteMapPage::mapSize() const { return QSizeF(canvas_->size()); }

// Points already set stay if the new tool draws points as well; otherwise they are dropped, so no
// unfinished line remains under a tool that cannot finish it.
void SiteMapPage::setTool(MapTool tool)
{
    tool_ = tool;
    if (!drawsPoints(tool))
        points_.clear();
    canvas_->setPrecise(tool != MapTool::select);
    canvas_->setRubberBand(drawsPoints(tool));
    redraw();
}

std::vector<QPointF> SiteMapPage::placedPositions() const
{
    std::vector<QPointF> positions;
    for (const SiteHole& hole : holes_)
        if (hole.position)
            positions.push_back(*hole.position);
    return positions;
}

// Falls back to the code itself while the reference is not loaded or has no pattern for it.
QString SiteMapPage::legendName(const QString& code) const
{
    const std::shared_ptr<const Reference> reference = services_.reference().reference();
    if (reference)
        if (const GroundPattern* pattern = reference->pattern(code))
            return pattern->name;
    return code;
}

QString SiteMapPage::subjectText() const
{
    return subjectTextOf(subject_, legend_ ? std::optional(legendName(*legend_)) : std::nullopt, surface_.levels());
}

// Gives an empty list while the reference is not loaded or lists no basemaps. rebuild takes that
// as a reason to ask again next time.
std::vector<Basemap> SiteMapPage::basemaps() const
{
    const std::shared_ptr<const Reference> reference = services_.reference().reference();
    if (!reference)
        return {};
    const auto found = reference->json.find("basemaps");
    return found == reference->json.end() ? std::vector<Basemap>{}
                                          : Basemap::fromReference(*found, services_.session().api().origin());
}

// Brings all derived state in line with the latest deliveries and can be called at any time, in
// any order of arrival. The order inside matters: project and rows first, then the grid and holes,
// then the legend, the surface and the counts, and the redraw last.
void SiteMapPage::rebuild()
{
    const ProjectOnDevice* project = nullptr;
    if (projects_)
        for (const ProjectOnDevice& candidate : *projects_)
            if (candidate.uuid() == projectUuid_) {
                project = &candidate;
                break;
            }
    // Before the first delivery of projects the page counts as loading, not as gone.
    gone_ = projects_ && !project;
    stack_->setCurrentIndex(gone_ ? 1 : 0);
    if (gone_)
        return;
    project_ = project ? std::optional(*project) : std::nullopt;

    // The holes in the project tree's order: by investigation as the project lists them,
    // each investigation's as the stream sorts them.
    rows_.clear();
    // The stream carries holes of other projects too; only investigations of this project pass.
    // The outer loop runs over the project's own list, as that sets the order of the rows.
    if (project && holeRows_)
        for (const Investigation& investigation : project->investigations)
            for (const auto& [uuid, rows] : *holeRows_)
                if (uuid == investigation.uuid)
                    rows_.insert(rows_.end(), rows.begin(), rows.end());
    QStringList uuids;
    for (const LocationOnDevice& row : rows_)
        uuids << row.location.uuid;
    if (!uuids.isEmpty())
        records_.watch(uuids);
    grid_ = gridOf(project);
    // The holes are made again only from new rows, records or grid: the other streams'
    // deliveries build the page with the holes it has.
    std::vector<QString> madeOf;
    // The key is flat: the coordinate system, then uuid and data for each row, so two holes give 2
    // × 2 + 1 = 5 entries. Comparing it whole notices a changed document, a changed order and a
    // hole added or removed.
    madeOf.reserve(rows_.size() * 2 + 1);
    madeOf.push_back(grid_ ? grid_->coordinateSystem : QString());
    for (const LocationOnDevice& row : rows_) {
        madeOf.push_back(row.location.uuid);
        madeOf.push_back(row.location.data);
    }
    // An unset holesMadeOf_ equals no key, so holes that were taken while already out of date are
    // made again. If rows go from A to B and back to A during a making, the higher generation
    // keeps the result for B from replacing A.
    if (madeOf == holesMadeOf_) {
        // Back to the holes shown: those being made are dropped when they come.
        if (holesMaking_) {
            holesMaking_.reset();
            holesWanted_ = false;
            ++holesGeneration_;
        }
    } else if (madeOf != holesMaking_) {
        // One making runs at a time. If rows change meanwhile, only the wish is noted; makeHoles
        // ends with a rebuild, which then starts the next making from the rows of that moment,
        // however many changes came in between.
        holesMaking_ = madeOf;
        if (holesRunning_)
            holesWanted_ = true;
        else
            kit::runDetached(makeHoles(std::move(madeOf)), "site map holes");
    }

    // Chosen once, at the first rebuild that has basemaps to offer: the first in the list, unless
    // one has the key "aerial". The flag keeps later rebuilds from overriding the basemap in use.
    if (!basemapChosen_) {
        const std::vector<Basemap> offered = basemaps();
        if (!offered.empty()) {
            basemapChosen_ = true;
            basemap_ = offered.front();
            for (const Basemap& basemap : offered)
                if (basemap.key == QLatin1String("aerial"))
                    basemap_ = basemap;
        }
    }

    terrain_.update(surfaces_, terrainUuid_);
    // The legend is settled before the surface, which is built from the values of that legend.
    legend_ = chosenLegend(subject_, legend_, legends_);
    surface_.update(holes_, subject_, legend_, smoothSurface_, interval_->text());
    // A hole without a position counts as unplaced only, even if it lacks the value too. Of 10
    // holes with 2 unplaced and 3 of the others lacking the value, the counts are 2 and 3.
    unplaced_ = 0;
    missing_ = 0;
    for (const SiteHole& hole : holes_) {
        if (!hole.position)
            ++unplaced_;
        else if (subject_ != ContourSubject::none && !hole.value(subject_, legend_))
            ++missing_;
    }
    if (!view_ && mapSize().width() > 0 && mapSize().height() > 0 && !placedPositions().empty())
        view_ = MapView::fit(placedPositions(), mapSize());
    redraw();
}

// Takes copies on the page's thread, makes the holes on a worker, then returns to store or drop
// them. rebuild starts it only while holesRunning_ is false, and the flag is set before the first
// wait.
QCoro::Task<> SiteMapPage::makeHoles(std::vector<QString> madeOf)
{
    // Reading thousands of hole documents and records takes the worker; the map goes on
    // with the holes it has until they come.
    struct Row {
        QString uuid;
        QString data;
    };
    // The worker gets its own copies and reads no member of the page, which may change or be
    // deleted while it runs.
    std::vector<Row> rows;
    rows.reserve(rows_.size());
    for (const LocationOnDevice& row : rows_)
        rows.push_back({row.location.uuid, row.location.data});
    struct Made {
        std::vector<SiteHole> holes;
        QStringList legends;
        ValueSurfaceMade surface;
    };
    // The value surface of the holes too, as the page's build will ask for it.
    QFuture<Made> making = QtConcurrent::run([rows = std::move(rows), grid = grid_, records = records_.records(),
                                              subject = subject_, legend = legend_, smooth = smoothSurface_,
                                              interval = interval_->text()] {
        Made made;
        made.holes.reserve(rows.size());
        for (const Row& row : rows) {
            // A hole without records is still made, with an empty object in their place.
            const auto found = records.find(row.uuid.toStdString());
            made.holes.push_back(SiteHole::from(kit::decodeDocument(row.data), grid,
                                                found != records.end() ? *found : Json::object(), row.uuid));
        }
        // The legends must be known first, since the surface is made for the legend chosen from
        // them. The choice goes through the same function as in rebuild, so both settle on the
        // same one.
        made.legends = legendsIn(made.holes);
        made.surface = HoleValueSurface::make(made.holes, subject, chosenLegend(subject, legend, made.legends), smooth,
                                              interval);
        return made;
    });
    // The page can be deleted during the wait. The guard is tested before any member is touched
    // again.
    QPointer<SiteMapPage> self(this);
    const int generation = ++holesGeneration_;
    holesRunning_ = true;
    Made made = co_await std::move(making);
    if (!self)
        co_return;
    holesRunning_ = false;
    // Holes made of rows or records that have changed since are dropped, unless the page
    // has none yet: while a sync writes rows every second, each making would otherwise be
    // overtaken by the next and the map would show none until the writes end.
    const bool latest = generation == holesGeneration_ && !holesWanted_;
    if (latest || holes_.empty()) {
        holes_ = std::move(made.holes);
        legends_ = std::move(made.legends);
        surface_.adopt(std::move(made.surface));
        // Holes taken although out of date leave the key unset, so the rebuild below cannot
        // mistake them for current and makes them again.
        holesMadeOf_ = latest ? std::optional(std::move(madeOf)) : std::nullopt;
    }
    // Clearing the key of the running making lets rebuild start the next one if rows still differ.
    // When neither condition holds, the rows had gone back to the holes shown and rebuild has
    // already cleared it.
    if (latest || holesWanted_) {
        holesWanted_ = false;
        holesMaking_.reset();
    }
    rebuild();
}

// Fills a new frame from the members instead of changing the old one, so a caller only has to set
// its member and call this. A page whose project is gone shows no map and skips it.
void SiteMapPage::redraw()
{
    if (gone_)
        return;
    SiteMapFrame frame;
    // Before the first fit there is no view, and the frame gets a default one.
    frame.view = view_.value_or(MapView{});
    frame.tiles = tiles_.get();
    // Tiles can only be laid under a known grid, so without one the basemap is left out even if
    // one is chosen.
    frame.basemap = grid_ ? basemap_ : std::nullopt;
    frame.grid = grid_;
    frame.colours = {kit::themeSurface(this), kit::themeInk(this), kit::themeMuted(this), kit::themeLine(this),
                     kit::themeAccent(this)};
    frame.holes = holes_;
    frame.selectedUuid = selectedUuid_;
    // The label function holds copies of the subject and legend, so it keeps matching this frame
    // after the page's own choice changes. Holes without the value get no label.
    if (subject_ != ContourSubject::none)
        frame.holeLabel = [subject = subject_, legend = legend_](const SiteHole& hole) -> std::optional<QString> {
            const std::optional<double> value = hole.value(subject, legend);
            return value ? std::optional(QString::number(*value, 'f', 2)) : std::nullopt;
        };
    frame.plan = plan_;
    frame.planImage = planImage_;
    frame.overlays = overlays_;
    frame.surfaces = surfaces_;
    frame.terrainLines = terrain_.lines();
    frame.terrainLevels = terrain_.levels();
    frame.cutFill = cutFill_;
    frame.boundaries = boundaries_;
    frame.surface = surface_.surface();
    frame.bandsShown = bandsShown_;
    frame.contourLines = surface_.lines();
    frame.levels = surface_.levels();
    frame.alignments = alignments_;
    frame.points = points_;
    canvas_->setFrame(std::move(frame));

    // Empty bands are the way to hide the legend, and they also clear its stored rows.
    if (bandsShown_ && surface_.surface() && !surface_.levels().empty())
        legendPanel_->show(legendBands(*surface_.surface(), surface_.levels()), subjectText());
    else
        legendPanel_->show({}, {});
    // The selection is kept as a uuid because makings replace holes_, which would leave an index
    // or pointer wrong. If the hole is missing the card hides, but the selection stays and the
    // card returns with the hole.
    const SiteHole* selected = nullptr;
    if (selectedUuid_)
        for (const SiteHole& hole : holes_)
            if (hole.uuid == *selectedUuid_) {
                selected = &hole;
                break;
            }
    if (selected)
        card_->show(*selected, subject_, legend_);
    else
        card_->hide();
    // Comes after the card is filled, since its place depends on its height.
    placeOverlays();
    refreshToolbar();
    refreshStatus();
}

QString SiteMapPage::statusText() const { return status_->text(); }

// Also called alone on hover, pan and zoom, where the texts change but the frame does not.
void SiteMapPage::refreshStatus()
{
    // The pointers refer to the page's members and serve this call only. The name of an unread
    // coordinate system is passed only when no grid was made from it.
    const MapStatus status{.hover = hover_,
                           .view = view_,
                           .size = mapSize(),
                           .surface = surface_.surface() ? &*surface_.surface() : nullptr,
                           .subject = subject_,
                           .alignments = &alignments_,
                           .tool = tool_,
                           .points = &points_,
                           .unplaced = unplaced_,
                           .missing = missing_,
                           .hasGrid = grid_.has_value(),
                           .unreadGrid = grid_ ? std::nullopt : coordinateSystemOf(project_ ? &*project_ : nullptr)};
    const bool noneplaced = !holes_.empty() && unplaced_ == int(holes_.size());
    // Rows have arrived but their first holes are still being made. This note goes before the one
    // about coordinates, which needs finished holes to judge by.
    const bool loading = holesMaking_ && holes_.empty() && !rows_.empty();
    status_->setTexts(drelk::statusText(status), loading ? loadingHoles : noneplaced ? needCoordinates : QString());
    emit shown();
}

void SiteMapPage::placeOverlays()
{
    const QSize size = canvas_->size();
    status_->setGeometry(0, size.height() - StatusStrip::height, size.width(), StatusStrip::height);
    legendPanel_->move(10, 10);
    card_->adjustSize();
    // On a canvas of 800 × 600 a card 100 high goes to x = 800 - 240 - 10 = 550 and y = 600 - 34 -
    // 100 = 466. It ends at 566, 12 px above the strip, which starts at 578.
    card_->move(size.width() - HoleCard::width - 10, size.height() - 34 - card_->height());
    // The legend and the card raise themselves when shown, so the strip is put back on top
    // afterwards.
    status_->raise();
}

// Takes in the plan, alignments, overlays and surfaces besides the holes, while the first
// automatic fit looks at placed holes only. With nothing to show or no canvas size the view stays
// as it is.
void SiteMapPage::fit()
{
    std::vector<QPointF> points = placedPositions();
    if (plan_ && plan_->placed()) {
        for (const QPointF corner : {QPointF(0, 0), QPointF(plan_->width, plan_->height)})
            if (const std::optional<QPointF> at = plan_->toGrid(corner))
                points.push_back(*at);
    }
    for (const SiteAlignment& alignment : alignments_)
        points.insert(points.end(), alignment.points.begin(), alignment.points.end());
    for (const SiteOverlay& overlay : overlays_)
        if (const std::optional<QRectF> bounds = overlay.bounds()) {
            points.push_back(bounds->topLeft());
            points.push_back(bounds->bottomRight());
        }
    for (const TerrainSurface& surface : surfaces_) {
        points.push_back(surface.bounds().topLeft());
        points.push_back(surface.bounds().bottomRight());
    }
    if (points.empty() || mapSize().width() <= 0 || mapSize().height() <= 0)
        return;
    view_ = MapView::fit(points, mapSize());
    redraw();
}

// Gives nothing while the canvas is hidden or has no size, or if the PNG cannot be written;
// exportMap then ends without a word.
std::optional<QByteArray> SiteMapPage::snapshot() const
{
    if (!canvas_->isVisible() || canvas_->width() <= 0 || canvas_->height() <= 0)
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!canvas_->printed(2, mapSize()).save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

QCoro::Task<> SiteMapPage::exportMap(bool pdf)
{
    // The picture is taken before anything is awaited, so it shows the map as it was when the
    // export was asked for.
    std::optional<QByteArray> png = snapshot();
    if (!png)
        co_return;
    const QString base = exportBaseName(project_ ? &*project_ : nullptr);
    // Each task is kept in a local before it is awaited: GCC 12 destroys a temporary of a
    // co_await operand twice.
    if (!pdf) {
        auto saving = exportSiteMapPng(this, *png, base);
        co_await std::move(saving);
        co_return;
    }
    // The sheet shows the map area as it is: its shape, and the ground across its width.
    const QSizeF size = mapSize();
    // A map of 1200 × 800 px has the aspect 1.5, and at 0.5 m per pixel it covers 600 m across.
    // The lower bound of 1 keeps a height of zero from dividing.
    const double aspect = size.width() / std::max(size.height(), 1.0);
    const double groundWidth = size.width() * (view_ ? view_->metresPerPixel : 1);
    // The sheet names the coordinate system the investigation names, read as a grid or not.
    const std::optional<QString> gridName = coordinateSystemOf(project_ ? &*project_ : nullptr);
    auto saving = exportSiteMapPdf(this, *png, gridName, base, project_, subjectText(), aspect, groundWidth);
    co_await std::move(saving);
}

void SiteMapPage::say(const QString& text) { showCommandMessage(this, text); }

void SiteMapPage::tap(QPointF screen)
{
    // Without a view a screen point has no place on the ground, so taps do nothing until the first
    // fit.
    if (!view_)
        return;
    canvas_->setFocus(Qt::MouseFocusReason);
    const QPointF grid = view_->toGrid(screen, mapSize());
    switch (tool_) {
    case MapTool::select: {
        const std::optional<int> found = holeAt(holes_, *view_, mapSize(), screen);
        // A tap that meets no hole clears the selection, and the redraw hides the card.
        selectedUuid_ = found ? std::optional(holes_[*found].uuid) : std::nullopt;
        redraw();
        break;
    }
    case MapTool::measure:
    case MapTool::sectionLine:
    case MapTool::alignment:
        // Points are kept in grid coordinates, so they stay on their ground when the map is panned
        // or zoomed.
        points_.push_back(grid);
        redraw();
        break;
    case MapTool::addHole:
        kit::runDetached(addHoleAt(grid), "new hole on the map");
        break;
    }
}

void SiteMapPage::doubleTap(QPointF screen)
{
    if (!view_)
        return;
    // With the two line tools a double tap ends the line, as Enter does; with the others it opens
    // the details of the hole under it.
    if (tool_ == MapTool::sectionLine || tool_ == MapTool::alignment) {
        kit::runDetached(finishSectionLine(), "section line");
        return;
    }
    if (const std::optional<int> found = holeAt(holes_, *view_, mapSize(), screen))
        documents_.show({.kind = DocumentKind::details, .locationUuid = holes_[*found].uuid}, true);
}

void SiteMapPage::pan(QPointF delta)
{
    if (!view_)
        return;
    view_ = view_->pan(delta);
    // Only the view goes to the canvas, which spares copying holes, surfaces and plan into a new
    // frame at each step of a drag. The status follows because other ground now lies under a
    // resting pointer.
    canvas_->setView(*view_);
    refreshStatus();
}

void SiteMapPage::zoom(QPointF anchor, double factor)
{
    if (!view_)
        return;
    view_ = view_->zoom(anchor, mapSize(), factor);
    canvas_->setView(*view_);
    refreshStatus();
}

// Drops the unfinished line and the selection together; the tool stays in hand.
void SiteMapPage::escape()
{
    points_.clear();
    selectedUuid_.reset();
    redraw();
}

QCoro::Task<> SiteMapPage::addHoleAt(QPointF grid)
{
    const DesktopDocument document{.kind = DocumentKind::holes, .locationUuid = QString(), .projectUuid = projectUuid_};
    // The holes table takes this page's place, and the page goes once this event has
    // ended: nothing of it is read after it is shown, and the table's grid, which closes
    // with its tab or its window, is followed by a guard.
    GridHandles& grids = grids_;
    // From here on only locals are used: the document, the reference to the grids and the point,
    // which came by value.
    documents_.show(document, true);
    QPointer<GridHandle> handle(gridOf(grids, document));
    if (!handle)
        co_return;
    auto readying = handle->ready();
    co_await std::move(readying);
    // The table may have closed while it was getting ready, so the guard is asked again before its
    // controller is used.
    if (!handle)
        co_return;
    GridController& controller = handle->controller();
    if (!controller.editable())
        co_return;
    // Rounds to three decimals by way of text, so 1234.56789 enters the draft as 1234.568 and not
    // with the long tail of a screen position.
    const auto rounded = [](double value) { return QString::number(value, 'f', 3).toDouble(); };
    const GridRow draft
        = controller.startDraft(Json{{"easting", rounded(grid.x())}, {"northing", rounded(grid.y())}});
    const int row = controller.rows().indexOf(draft.key);
    // Puts the cursor on the depth, as the coordinates are already filled in. If the column is not
    // there, indexOf gives -1 and the first column is taken.
    const int column = std::max(controller.columns().indexOf(QStringLiteral("final_depth")), 0);
    auto moving = controller.moveTo(row, column);
    co_await std::move(moving);
}

// Both Enter and a double tap come here, with any tool and any number of points, so the test for
// two points and a line tool stands at the start.
QCoro::Task<> SiteMapPage::finishSectionLine()
{
    if (points_.size() < 2 || (tool_ != MapTool::sectionLine && tool_ != MapTool::alignment))
        co_return;
    std::vector<QPointF> line = std::move(points_);
    // A moved-from vector has no promised content, so it is cleared outright. This happens before
    // the first wait, so a second Enter finds no points and cannot finish the same line twice.
    points_.clear();
    redraw();
    if (tool_ == MapTool::alignment) {
        auto saving = saveDrawnAlignment(this, int(alignments_.size()), std::move(line), projectUuid_, services_);
        co_await std::move(saving);
        co_return;
    }
    auto asking = newSection(std::move(line));
    co_await std::move(asking);
}

// Holes without a position are left out, since an entry needs one to be set against the line. The
// entries are copies and do not depend on holes_ while the dialog is open.
QCoro::Task<> SiteMapPage::newSection(std::vector<QPointF> line)
{
    std::vector<HoleEntry> entries;
    for (const SiteHole& hole : holes_)
        if (hole.position)
            entries.push_back({.identifier = hole.identifier, .position = *hole.position, .uuid = hole.uuid});
    sortHoleEntries(entries);
    // Nothing of the page is read after the dialog: it may have closed by then.
    auto asking = askForNewSection(this, std::move(entries), std::move(line), projectUuid_, documents_, services_);
    co_await std::move(asking);
}

} // namespace drelk

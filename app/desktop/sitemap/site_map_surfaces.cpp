// The surfaces menu of the site map page: surfaces, volumes, set RL and boundaries.
#include "app/desktop/sitemap/site_map_page.h"

#include "app/desktop/sitemap/surfaces/boundary_dialogs.h"
#include "app/desktop/sitemap/surfaces/set_rl_dialog.h"
#include "app/desktop/sitemap/surfaces/surface_dialogs.h"
#include "app/desktop/sitemap/surfaces/volumes_dialog.h"
#include "core/src/ui/detached_task.h"

#include <QPointer>

namespace drelk {

namespace {

// Offers the surfaces menu and carries out what is chosen in it, with the entries' value strings
// as the only link between the two. surfaceItems writes a fixed word, a prefix with a uuid, or a
// surface's bare uuid, and chooseSurface reads the same forms back, so a change to one needs the
// other. Dialogs are started as detached coroutines and the menu call returns at once. A change of
// terrain contours calls rebuild, while the cut/fill map needs only redraw.
const QString contoursPrefix = QStringLiteral("contours:");
const QString boundaryPrefix = QStringLiteral("boundary:");

// The volumes dialog over the page's surfaces and boundaries; its result shown on the
// page when the page is still there.
QCoro::Task<> volumesOf(QPointer<SiteMapPage> page, std::vector<SiteBoundary> boundaries,
                        std::vector<TerrainSurface> surfaces, std::optional<std::vector<QPointF>> measured)
{
    // The boundaries and surfaces are the coroutine's own copies, so stream updates while the
    // dialog is open do not change what it works on.
    auto asking = showVolumesDialog(page, std::move(boundaries), std::move(surfaces),
                                    VolumesOptions{.canShow = true, .measured = std::move(measured)});
    std::optional<VolumesShown> shown = co_await std::move(asking);
    // A dialog closed without a result leaves the map shown before in place.
    if (shown && page)
        page->showCutFill(std::move(*shown));
}

} // namespace

std::vector<SiteMapPage::MenuItem> SiteMapPage::surfaceItems() const
{
    std::vector<MenuItem> items{{QStringLiteral("Import surface (LandXML, XYZ, CSV)…"), QStringLiteral("import")}};
    // Three points are the fewest that enclose an area; with two there is only a line, and the
    // entries for a measured area are left out.
    const bool measured = tool_ == MapTool::measure && points_.size() >= 3;
    // Without surfaces the menu keeps only the import and, where there are any, the boundary
    // entries.
    if (!surfaces_.empty()) {
        items.push_back({QStringLiteral("Set hole RLs from a surface…"), QStringLiteral("rl")});
        items.push_back({measured ? QStringLiteral("Volumes in the measured area…")
                                  : QStringLiteral("Volumes between surfaces…"),
                         QStringLiteral("volumes")});
        if (cutFill_)
            items.push_back({QStringLiteral("Hide the cut and fill map"), QStringLiteral("cutfill:hide")});
        items.push_back({{}, {}, true});
        for (const TerrainSurface& surface : surfaces_)
            items.push_back({surfaceListName(surface) + QStringLiteral("…"), surface.uuid});
        items.push_back({{}, {}, true});
        items.push_back({terrainUuid_ ? QStringLiteral("No surface contours") : QStringLiteral("✓ No surface contours"),
                         contoursPrefix + QStringLiteral("none")});
        // An empty terrainUuid_ equals no uuid, so no surface is ticked while the entry above
        // carries the tick.
        for (const TerrainSurface& surface : surfaces_)
            items.push_back({(terrainUuid_ == surface.uuid ? QStringLiteral("✓ ") : QString())
                                 + QStringLiteral("Contours of ") + surface.name,
                             contoursPrefix + surface.uuid});
    }
    // The divider is added only when a boundary entry follows, so the menu does not end in a line.
    if (measured || !boundaries_.empty())
        items.push_back({{}, {}, true});
    if (measured)
        items.push_back({QStringLiteral("Save the measured area as a boundary…"), boundaryPrefix + QStringLiteral("save")});
    for (const SiteBoundary& boundary : boundaries_)
        items.push_back({QStringLiteral("Boundary: ") + boundary.name + QStringLiteral("…"), boundaryPrefix + boundary.uuid});
    return items;
}

// The order of the tests matters: "boundary:save" and "contours:none" also begin with the prefixes
// and must be met before the prefix tests, which would take "save" or "none" for a uuid. Whatever
// matches nothing else is looked up as a surface's uuid.
void SiteMapPage::chooseSurface(const QString& value)
{
    if (value == QLatin1String("import")) {
        kit::runDetached(importSurface(this, projectUuid_, services_), "surface import");
    } else if (value == QLatin1String("volumes")) {
        std::optional<std::vector<QPointF>> measured;
        if (tool_ == MapTool::measure)
            measured = points_;
        kit::runDetached(volumesOf(this, boundaries_, surfaces_, std::move(measured)), "volumes");
    } else if (value == QLatin1String("cutfill:hide")) {
        // The holes and surfaces are unchanged, so drawing again is enough.
        cutFill_.reset();
        redraw();
    } else if (value == boundaryPrefix + QStringLiteral("save")) {
        // The lambda captures nothing and takes its data as parameters. The closure is gone at the
        // end of this statement while the coroutine runs on, and parameters live in the
        // coroutine's frame where captures would not.
        kit::runDetached(
            [](QPointer<SiteMapPage> page, int count, std::vector<QPointF> points, QString project,
               AppServices& services) -> QCoro::Task<> {
                auto saving = saveBoundary(page, count, std::move(points), std::move(project), services);
                co_await std::move(saving);
                if (page) {
                    // Cleared after the wait and not before, so the measured area stays on the map
                    // while it is being saved.
                    page->points_.clear();
                    page->redraw();
                }
            }(this, int(boundaries_.size()), points_, projectUuid_, services_),
            "boundary");
    } else if (value == QLatin1String("rl")) {
        kit::runDetached(showSetRlDialog(this, grid_, rows_, services_, surfaces_), "set RL from surface");
    } else if (value == contoursPrefix + QStringLiteral("none")) {
        // The terrain contours are made during a build, so redraw alone would keep showing the old
        // ones.
        terrainUuid_.reset();
        rebuild();
    } else if (value.startsWith(contoursPrefix)) {
        // The prefix is 9 characters long, so "contours:ab12" leaves "ab12".
        terrainUuid_ = value.mid(contoursPrefix.size());
        rebuild();
    } else if (value.startsWith(boundaryPrefix)) {
        const QString uuid = value.mid(boundaryPrefix.size());
        // The boundary may have gone from the list while the menu was open; then no uuid matches
        // and nothing happens.
        for (const SiteBoundary& boundary : boundaries_)
            if (boundary.uuid == uuid) {
                kit::runDetached(showBoundaryDialog(this, boundary, services_), "boundary");
                return;
            }
    } else {
        for (const TerrainSurface& surface : surfaces_)
            if (surface.uuid == value) {
                kit::runDetached(showSurfaceDialog(this, services_, surface), "surface");
                return;
            }
    }
}

// Takes the result over and moves its boundary, grid and title into the map, so the caller's value
// is spent afterwards.
void SiteMapPage::showCutFill(VolumesShown shown)
{
    // The map shown before goes with the assignment.
    cutFill_ = CutFillMap::build(std::move(shown.boundary), std::move(shown.grid), std::move(shown.title));
    redraw();
}

} // namespace drelk

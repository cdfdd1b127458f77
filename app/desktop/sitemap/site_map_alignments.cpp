// The alignments and CAD menus of the site map page.
#include "app/data/repository.h"
#include "app/desktop/sections/open_section.h"
#include "app/desktop/sitemap/alignment_dialog.h"
#include "app/desktop/sitemap/alignment_import.h"
#include "app/desktop/sitemap/dxf_import.h"
#include "app/desktop/sitemap/overlay_layers_dialog.h"
#include "app/desktop/sitemap/place_by_chainage_dialog.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "app/services.h"
#include "core/src/ui/detached_task.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <cmath>

namespace drelk {

namespace {

// Menu values share one string space with the uuids of the listed entries. The CAD menu uses the
// import value too, which works because each menu has its own choose method.
const QString importValue = QStringLiteral("import");
const QString drawValue = QStringLiteral("draw");

// The project's alignments as stored now: the first answer of their stream.
QCoro::Task<std::vector<SiteAlignment>> firstAlignments(Repository& repository, QString projectUuid)
{
    // Shared with the callback, so the promise lives as long as either the coroutine or the
    // subscription's callback holds it.
    auto promise = std::make_shared<QPromise<std::vector<SiteAlignment>>>();
    promise->start();
    QFuture<std::vector<SiteAlignment>> future = promise->future();
    // The subscription is a local of the coroutine, so it is held while the future is awaited and
    // released once the first answer has been taken.
    kit::Subscription stream
        = repository.watchAlignments(projectUuid, [promise](const std::vector<SiteAlignment>& alignments) {
              // The stream may answer again before the subscription ends; later answers are
              // dropped because a finished promise takes no more results.
              if (promise->future().isFinished())
                  return;
              promise->addResult(alignments);
              promise->finish();
          });
    co_return co_await future;
}

// Rounds to a whole number without an exponent, so 1234.6 is shown as 1235.
QString whole(double value) { return QString::number(value, 'f', 0); }

} // namespace

std::vector<SiteMapPage::MenuItem> SiteMapPage::alignmentItems() const
{
    std::vector<MenuItem> items{{QStringLiteral("Import alignment (LandXML, CSV, Excel)…"), importValue},
                                {QStringLiteral("Draw an alignment on the map"), drawValue}};
    // The entry without text or value goes in only when alignments follow it.
    if (!alignments_.empty())
        items.push_back({{}, {}, true});
    // An alignment named A from 0 to 1234.6 reads "A (ch 0–1235)…". Its uuid is the value, so two
    // alignments with the same name are still told apart in chooseAlignment().
    for (const SiteAlignment& alignment : alignments_)
        items.push_back({alignment.name + QStringLiteral(" (ch ") + whole(alignment.startChainage) + QStringLiteral("–")
                             + whole(alignment.endChainage()) + QStringLiteral(")…"),
                         alignment.uuid});
    return items;
}

void SiteMapPage::chooseAlignment(const QString& value)
{
    if (value == importValue) {
        // The lambda captures nothing and takes what it needs as parameters, which are kept in the
        // coroutine's own frame. It can therefore go on after this call has returned, and the
        // QPointer shows whether the page still exists when the import ends.
        kit::runDetached(
            [](QPointer<SiteMapPage> self, QString project, AppServices& services) -> QCoro::Task<> {
                auto importing = importAlignments(self, project, services);
                const int count = co_await std::move(importing);
                if (self && count > 0)
                    self->say(QString::number(count) + QLatin1Char(' ')
                              + (count == 1 ? QStringLiteral("alignment") : QStringLiteral("alignments"))
                              + QStringLiteral(" imported."));
            }(this, projectUuid_, services_),
            "alignment import");
        return;
    }
    if (value == drawValue) {
        // Points left from earlier drawing are cleared before the tool starts, so the new
        // alignment begins empty.
        points_.clear();
        setTool(MapTool::alignment);
        return;
    }
    // A value that matches no alignment, such as one removed since the menu was built, does
    // nothing.
    for (const SiteAlignment& alignment : alignments_)
        if (alignment.uuid == value) {
            kit::runDetached(openAlignment(alignment), "alignment");
            return;
        }
}

// Takes the alignment by value because alignments_ may change while the dialog is open. The page
// may also go away during a wait, so self is tested before members are used again.
QCoro::Task<> SiteMapPage::openAlignment(SiteAlignment alignment)
{
    QPointer<SiteMapPage> self(this);
    AppServices& services = services_;
    const QString project = projectUuid_;
    auto showing = showAlignmentDialog(this, alignment, services);
    const std::optional<AlignmentAction> action = co_await std::move(showing);
    if (!self || !action)
        co_return;
    // The alignment as the dialog left it.
    auto reading = firstAlignments(services.repository(), project);
    const std::vector<SiteAlignment> stored = co_await std::move(reading);
    if (!self)
        co_return;
    // When the alignment is no longer stored, the copy passed in is kept and used below.
    for (const SiteAlignment& candidate : stored)
        if (candidate.uuid == alignment.uuid)
            alignment = candidate;

    if (*action == AlignmentAction::placeHole) {
        std::vector<ChainageHole> holes;
        // Every row is passed on with its editable flag; the holes are not filtered here.
        for (const LocationOnDevice& row : rows_)
            holes.push_back(chainageHoleOf(row));
        auto placing = showPlaceByChainageDialog(this, alignment, grid_, std::move(holes), services);
        co_await std::move(placing);
        co_return;
    }
    // A section needs a place for each hole, so holes without a position are left out.
    std::vector<HoleEntry> placed;
    for (const SiteHole& hole : holes_)
        if (hole.position)
            placed.push_back({.identifier = hole.identifier, .position = *hole.position, .uuid = hole.uuid});
    sortHoleEntries(placed);
    NewSectionChoices choices;
    choices.alignment = SectionAlignment{.startChainage = alignment.startChainage, .name = alignment.name};
    auto asking = askForNewSection(this, std::move(placed), alignment.points, project, documents_, services,
                                   std::move(choices));
    co_await std::move(asking);
}

std::vector<SiteMapPage::MenuItem> SiteMapPage::cadItems() const
{
    std::vector<MenuItem> items{{QStringLiteral("Import CAD drawing (DXF)…"), importValue}};
    // As in the alignment menu, the blank entry appears only when overlays follow.
    if (!overlays_.empty())
        items.push_back({{}, {}, true});
    for (const SiteOverlay& overlay : overlays_)
        items.push_back({QStringLiteral("Layers of ") + overlay.name + QStringLiteral("…"), overlay.uuid});
    return items;
}

void SiteMapPage::chooseCad(const QString& value)
{
    if (value == importValue) {
        // The bounds of the holes already placed go along with the import, taken at the moment of
        // choosing.
        kit::runDetached(importDxf(this, holesBounds(placedPositions()), projectUuid_, services_), "DXF import");
        return;
    }
    for (const SiteOverlay& overlay : overlays_)
        if (overlay.uuid == value) {
            kit::runDetached(showOverlayLayersDialog(this, overlay, services_), "overlay layers");
            return;
        }
}

} // namespace drelk

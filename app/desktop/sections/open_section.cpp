/*
 * Gathers what the new section dialog needs and opens the section it makes. openNewSection()
 * reduces the holes on the device to the placed ones of the project and passes them to
 * askForNewSection(), which callers with a line or their own holes can use directly. That function
 * waits for one list of the project's sections, shows the dialog and opens a tab for the result.
 * The calling widget may vanish during either wait, so it is watched and checked after each.
 */
#include "app/desktop/sections/open_section.h"

#include "app/data/repository.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/sections/new_section_dialog.h"
#include "app/services.h"
#include "app/sitemap/site_hole.h"
#include "core/src/json_values.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QWidget>
#include <QCoroFuture>
#include <algorithm>
#include <memory>

namespace drelk {

namespace {

// The first list of the project's sections that the repository's stream gives.
QCoro::Task<std::vector<SectionOnDevice>> firstSections(Repository& repository, QString projectUuid)
{
    // Shared between this coroutine and the stream's callback, whose copy keeps it alive for as
    // long as the callback exists.
    auto promise = std::make_shared<QPromise<std::vector<SectionOnDevice>>>();
    promise->start();
    QFuture<std::vector<SectionOnDevice>> future = promise->future();
    // The subscription is a local of the coroutine, so it lasts through the wait below and ends
    // once the first list has arrived.
    kit::Subscription stream = repository.watchSections(
        projectUuid, QStringLiteral("section"), [promise](const std::vector<SectionOnDevice>& sections) {
            // The stream can deliver again before the subscription ends; lists after the first are
            // dropped, since the promise is already finished.
            if (promise->future().isFinished())
                return;
            promise->addResult(sections);
            promise->finish();
        });
    co_return co_await future;
}

} // namespace

DesktopDocument sectionDocument(const QString& projectUuid, const QString& sectionUuid)
{
    // A section has no location: its own uuid travels in recordType, and locationUuid stays empty.
    return {.kind = DocumentKind::section, .locationUuid = QString(), .recordType = sectionUuid,
            .projectUuid = projectUuid};
}

void sortHoleEntries(std::vector<HoleEntry>& holes)
{
    // Equal identifiers, such as several holes without one, fall back to the uuid, so the order
    // does not depend on how the holes came in.
    std::sort(holes.begin(), holes.end(), [](const HoleEntry& a, const HoleEntry& b) {
        const int order = naturalCompare(a.identifier, b.identifier);
        return order != 0 ? order < 0 : a.uuid < b.uuid;
    });
}

QCoro::Task<std::optional<QString>> openNewSection(QWidget* context, QStringList chosen, DocumentsController& documents,
                                                   HolesOnDevice holes, ProjectOnDevice project, AppServices& services,
                                                   bool quick)
{
    const QString projectUuid = project.uuid().value_or(QString());
    QSet<QString> investigations;
    for (const Investigation& investigation : project.investigations)
        investigations.insert(investigation.uuid);
    const std::optional<GridSystem> grid = gridOf(&project);
    std::vector<HoleEntry> entries;
    for (const auto& [uuid, hole] : holes) {
        // Holes belong to a project through their investigation, so the project's investigations
        // act as the filter.
        if (!investigations.contains(hole.location.investigationUuid))
            continue;
        const kit::Json document = hole.data();
        const std::optional<QPointF> place = SiteHole::place(document, grid);
        // A hole without a position on the grid cannot give a point of the line and is not
        // offered.
        if (!place)
            continue;
        entries.push_back({.identifier = kit::textOr(document, "identifier"), .position = *place, .uuid = uuid});
    }
    sortHoleEntries(entries);

    auto asking = askForNewSection(context, std::move(entries), std::nullopt, projectUuid, documents, services,
                                   {.chosen = chosen, .quick = quick});
    co_return co_await std::move(asking);
}

QCoro::Task<std::optional<QString>> askForNewSection(QWidget* context, std::vector<HoleEntry> holes,
                                                     std::optional<std::vector<QPointF>> line, QString projectUuid,
                                                     DocumentsController& documents, AppServices& services,
                                                     NewSectionChoices choices)
{
    QPointer<QWidget> view(context);
    auto reading = firstSections(services.repository(), projectUuid);
    std::vector<SectionOnDevice> sections = co_await std::move(reading);
    if (!view)
        co_return std::nullopt;
    QStringList names;
    // Unnamed sections count under the label "Section", the same one the dialog's source box
    // shows, so that name is then refused for a new section.
    for (const SectionOnDevice& section : sections)
        names << (section.name().isEmpty() ? QStringLiteral("Section") : section.name());
    // Replaces any sections the caller put into the choices. The names are collected first because
    // the list is moved away here.
    choices.sections = std::move(sections);

    auto asking = showNewSectionDialog(view, std::move(holes), std::move(line), projectUuid, services, names,
                                       std::move(choices));
    const std::optional<QString> made = co_await std::move(asking);
    // If the view went while the dialog was up, no tab is opened, but the uuid of the section made
    // is still returned.
    if (made && view)
        documents.show(sectionDocument(projectUuid, *made), true);
    co_return made;
}

} // namespace drelk

/*
 * Works out which project the window is about and composes the window title. The project is first
 * sought as a uuid, from the choice in the tree down to the active document, and then looked up in
 * the given list. The pointer returned leads into that list, so it holds only while the list is
 * unchanged.
 */
#include "app/desktop/workspace/workspace_focus.h"

#include "app/desktop/documents_controller.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const ProjectOnDevice* projectWithLog(const std::vector<ProjectOnDevice>& projects, const QString& logUuid)
{
    for (const ProjectOnDevice& project : projects)
        for (const Investigation& investigation : project.investigations)
            if (investigation.uuid == logUuid)
                return &project;
    return nullptr;
}

// A new project-wide kind has to be listed here, or activeProject seeks its project through the
// active hole instead of the document's own uuid.
bool isProjectLevel(DocumentKind kind)
{
    switch (kind) {
    case DocumentKind::project:
    case DocumentKind::holes:
    case DocumentKind::projectTable:
    case DocumentKind::siteMap:
    case DocumentKind::charts:
    case DocumentKind::summary:
    case DocumentKind::site3d:
    case DocumentKind::section:
    case DocumentKind::fence:
        return true;
    default:
        return false;
    }
}

} // namespace

const ProjectOnDevice* activeProject(const DocumentsController& documents, const std::vector<ProjectOnDevice>& projects,
    const HolesOnDevice& holes, const InvestigationDocuments& investigations)
{
    const std::optional<DesktopDocument> active = documents.activeDocument();
    const auto projectOfHole = [&](const std::optional<QString>& location) -> std::optional<QString> {
        // No location and an unknown hole both come out as holes.end(), so one test covers them.
        const auto hole = location ? holes.find(*location) : holes.end();
        if (hole == holes.end())
            return std::nullopt;
        const QString log = hole->second.location.investigationUuid;
        // The investigation's own document is asked first; the projects are searched only when it
        // is absent or names no project.
        if (const auto document = investigations.find(log); document != investigations.end())
            if (std::optional<QString> project = kit::readString(document->second, "project_uuid"))
                return project;
        const ProjectOnDevice* project = projectWithLog(projects, log);
        return project ? project->uuid() : std::nullopt;
    };
    // Each step runs only while no candidate is found, so a chosen investigation that no listed
    // project holds falls through to the chosen hole and then to the active document.
    std::optional<QString> candidate = documents.choice().project;
    if (!candidate && documents.choice().log)
        if (const ProjectOnDevice* project = projectWithLog(projects, *documents.choice().log))
            candidate = project->uuid();
    // A hole chosen in the tree is the window's hole, so its project is the window's
    // project, whatever project document stays active behind it.
    if (!candidate && documents.choice().hole)
        candidate = projectOfHole(documents.choice().hole);
    // A project-level document settles the matter even when its uuid is empty. The list of
    // projects gives no candidate at all, so an active hole location does not bring one in there.
    if (!candidate && active && isProjectLevel(active->kind))
        candidate = active->projectUuid;
    else if (!candidate && !(active && active->kind == DocumentKind::projects))
        candidate = projectOfHole(documents.activeLocation());
    if (!candidate)
        return nullptr;
    // The candidate has a value here, so a project without a uuid cannot match; a uuid not in the
    // list gives null.
    for (const ProjectOnDevice& project : projects)
        if (project.uuid() == candidate)
            return &project;
    return nullptr;
}

QString windowTitle(const ProjectOnDevice* project, const LocationOnDevice* hole)
{
    if (!project && !hole)
        return QStringLiteral("Kelvorand Borehole Logging");
    QStringList parts;
    if (project) {
        // Number and name form one part, and an empty one is skipped to avoid a stray space.
        // Number "12", name "Quay" and hole "BH3" give "12 Quay — BH3".
        QStringList named;
        for (const QString& part : {project->number(), project->name()})
            if (!part.isEmpty())
                named << part;
        parts << named.join(QLatin1Char(' '));
    }
    if (hole)
        parts << hole->identifier();
    return parts.join(QStringLiteral(" — "));
}

} // namespace drelk

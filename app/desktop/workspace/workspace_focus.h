#pragma once
// What the ribbon acts on, worked from the open documents, the tree's choice and the
// device's projects and holes: the active project, and the window's title.

#include "app/data/rows_on_device.h"
#include "app/desktop/output_scope.h"

#include <QString>
#include <vector>

namespace drelk {

class DocumentsController;

// The project of the tree's choice (or of its investigation, or of its hole); else that
// of a project document that is active; none for the projects list; else the project of the hole the
// window is on. Null when none of the projects matches.
const ProjectOnDevice* activeProject(const DocumentsController& documents, const std::vector<ProjectOnDevice>& projects,
    const HolesOnDevice& holes, const InvestigationDocuments& investigations);

// The project's number and name, then the hole's identifier, joined by " — "; the
// program's name with neither.
QString windowTitle(const ProjectOnDevice* project, const LocationOnDevice* hole);

} // namespace drelk

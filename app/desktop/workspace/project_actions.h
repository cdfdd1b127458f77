#pragma once
// The callbacks through which the project pages act on the workspace (create a project,
// open one as a kept tab, add an investigation, archive a project and add a hole), and
// the two project actions of the workspace itself.

#include "app/desktop/output_scope.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class QWidget;

namespace drelk {

class AppServices;
class DocumentsController;
class GridHandles;
struct ProjectOnDevice;

struct ProjectActions {
    std::function<void()> createProject;
    std::function<void(const QString& projectUuid)> openProject;
    std::function<void(const ProjectOnDevice& project)> newLog;
    std::function<void(const ProjectOnDevice& project)> archiveProject;
    // An investigation uuid and a location type ("borehole", "trial_pit", ...).
    std::function<void(const QString& investigationUuid, const QString& locationType)> newHole;
};

// "Stage " and the number of the project's investigations plus one.
QString proposedLogTitle(const ProjectOnDevice& project);

// Asks for the title of a new investigation of the project and creates it (an empty title
// names it after the project), then asks for a sync. `context` is a view of the window;
// when it goes during a wait, nothing more is done.
QCoro::Task<> newLog(QWidget* context, AppServices& services, ProjectOnDevice project);

// Asks, archives the project and closes its holes' documents, its own page, holes table,
// site map, sections and fences (each with its grid), then asks for a sync. When changes
// under the project have not reached the server, says so and offers a sync instead.
// `holes` gives the device's holes at that moment.
QCoro::Task<> archiveProject(QWidget* context, AppServices& services, DocumentsController& documents,
    GridHandles& grids, std::function<HolesOnDevice()> holes, ProjectOnDevice project);

} // namespace drelk

#pragma once
// What the command table reads of the desktop workspace and reaches through it: the
// services, the open documents, the panes, the grids and what the ribbon acts on. The
// workspace fills it; the commands ask it each time they build, test or run.

#include "app/data/rows_on_device.h"
#include "app/desktop/output_scope.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace kit {
class Preferences;
}

namespace drelk {

class AppServices;
class DesktopLayout;
class DocumentsController;
class GridController;
class GridHandle;
class GridHandles;
class RecordGrid;
struct ProjectActions;

struct CommandWorkspace {
    AppServices& services;
    kit::Preferences& preferences;
    DocumentsController& documents;
    DesktopLayout& layout;
    GridHandles& grids;
    const ProjectActions& projectActions;
    // The window's view: actions check that it is still there after a wait.
    QPointer<QWidget> window;
    std::function<const LocationOnDevice*()> activeHole;
    std::function<const ProjectOnDevice*()> activeProject;
    std::function<std::optional<QString>()> activeRecordType;
    std::function<GridController*()> activeGrid;
    // The record grid view of the active table document while it is shown, and the grid
    // handle of the active holes table; null otherwise.
    std::function<RecordGrid*()> gridView = [] { return nullptr; };
    std::function<GridHandle*()> holesGrid = [] { return nullptr; };
    // The focused row's hole while the project table shows.
    std::function<std::optional<QString>()> projectTableHole = [] { return std::nullopt; };
    std::function<OutputScope()> outputScope;
    std::function<const HolesOnDevice&()> holes;
    std::function<const InvestigationDocuments&()> investigations;
    // The site documents on this computer (sections and fences among them).
    std::function<std::vector<SectionOnDevice>()> sections = [] { return std::vector<SectionOnDevice>{}; };
    // The project tree's search box, once the tree has made it.
    QPointer<QWidget>* treeSearch = nullptr;
    std::function<void()> openPalette;
    // Whether the updater was made, and the running version ("" until known).
    std::function<bool()> hasUpdater = [] { return false; };
    std::function<QString()> appVersion = [] { return QString(); };
};

} // namespace drelk

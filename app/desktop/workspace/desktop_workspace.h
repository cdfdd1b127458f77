#pragma once
// The main window of a signed-in user on the desktop. It owns the open documents, the
// pane layout, the open grids and the registry of pages; keeps every project,
// investigation and hole on the device in memory; works out what the ribbon acts on (the
// active project, hole, record type and grid); and assembles the office window from the
// title bar, the backstage, the panes and the status bar.
//
// While it is shown, edits hold claims on their holes (released after 600 s without an
// edit). Closing the window (its close button, Ctrl+Q, Quit in the backstage) first asks
// about hole details typed and not saved (save, discard or stay), then commits the
// grids, runs one sync and gives back the claims of the holes whose changes all reached
// the server, within a bounded wait.

#include "app/data/rows_on_device.h"
#include "app/desktop/output_scope.h"
#include "app/desktop/updater/workspace_updater.h"
#include "app/desktop/workspace/page_registry.h"
#include "core/src/db/subscription.h"
#include "core/src/ui/design_colours.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class AppLifecycle;
class MessageBox;
class CommandShortcuts;
class OfficeTitleBar;
class OfficeWindow;
class Preferences;
}

namespace drelk {

class CommandTable;
class CommandTargets;
struct CommandWorkspace;
class DesktopLayout;
class DesktopStatusBar;
class DocumentArea;
class DocumentsController;
class GridController;
class GridHandles;
class TabStore;

class DesktopWorkspace : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds idleRelease{600'000};
    // How long closing the window waits for the claims to go back.
    static constexpr std::chrono::milliseconds closingWait{5'000};

    DesktopWorkspace(AppServices& services, kit::Preferences& preferences, PageRegistry pages = builtPages(),
        kit::AppLifecycle* lifecycle = nullptr, QWidget* parent = nullptr);
    ~DesktopWorkspace() override;

    AppServices& services() const { return services_; }
    DocumentsController& documents() const { return *documents_; }
    DesktopLayout& paneLayout() const { return *layout_; }
    GridHandles& grids() const { return *grids_; }
    const WorkspaceContext& context() const { return *context_; }
    const ProjectActions& projectActions() const { return projectActions_; }
    const std::vector<ProjectOnDevice>& projects() const { return projects_; }
    const HolesOnDevice& holes() const { return holes_; }
    bool holesLoaded() const { return holesLoaded_; }
    bool projectsLoaded() const { return projectsLoaded_; }
    bool tabsRestored() const;

    const LocationOnDevice* activeHole() const;
    const ProjectOnDevice* activeProject() const;
    std::optional<QString> activeRecordType() const;
    // The grid of the active table, holes or project table document; null otherwise.
    GridController* activeGrid() const;
    // The hole of the focused row while the project-wide table is showing; none otherwise.
    std::optional<QString> projectTableHole() const;
    QString windowTitle() const;
    // What the output commands act on.
    OutputScope outputScope() const;

    kit::OfficeWindow* officeWindow() const { return window_; }
    kit::OfficeTitleBar* titleBar() const { return titleBar_; }
    DocumentArea* documentArea() const { return area_; }
    DesktopStatusBar* statusBar() const { return statusBar_; }

    // The project actions of the workspace; each completes once its dialogs and writes
    // are done.
    QCoro::Task<> newLog(ProjectOnDevice project);
    QCoro::Task<> archiveProject(ProjectOnDevice project);
    QCoro::Task<> closeDocument(DesktopDocument document);
    // What closing the window does before it closes: unsaved details settled (staying
    // ends here and the window stays open), the grids committed, one sync, the claims
    // given back. Completes at once when the window already closed down.
    QCoro::Task<> closeDown();
    bool closedDown() const { return closedDown_; }

signals:
    // The window is closed down and may close.
    void closedDownChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void restyle();
    void holesChanged(const std::vector<std::pair<QString, std::vector<LocationOnDevice>>>& groups);
    void projectsChanged(const std::vector<ProjectOnDevice>& projects);
    void restoreTabs();
    void openLinkedHole();
    void showMessage(const QString& text);
    QWidget* accountFooter();

    AppServices& services_;
    kit::Preferences& preferences_;
    PageRegistry pages_;
    std::unique_ptr<DocumentsController> documents_;
    std::unique_ptr<DesktopLayout> layout_;
    std::unique_ptr<GridHandles> grids_;
    std::unique_ptr<TabStore> tabStore_;
    QPointer<QWidget> treeSearch_;
    GridKey gridKey_;
    ProjectActions projectActions_;
    std::unique_ptr<WorkspaceContext> context_;
    // The commands of the ribbon, backstage, title bar and keys, over this window.
    std::unique_ptr<CommandWorkspace> commandWorkspace_;
    std::unique_ptr<CommandTargets> commandTargets_;
    std::unique_ptr<CommandTable> commandTable_;
    // The updates of the program: the service once started (never under the test marker).
    std::unique_ptr<WorkspaceUpdater> updater_;

    InvestigationDocuments investigations_;
    HolesOnDevice holes_;
    std::vector<ProjectOnDevice> projects_;
    // The site documents of every project, for the palette.
    std::vector<SectionOnDevice> sections_;
    bool holesLoaded_ = false;
    bool projectsLoaded_ = false;

    kit::OfficeWindow* window_ = nullptr;
    kit::OfficeTitleBar* titleBar_ = nullptr;
    DocumentArea* area_ = nullptr;
    DesktopStatusBar* statusBar_ = nullptr;
    class WorkspaceBody* body_ = nullptr;
    kit::MessageBox* problem_ = nullptr;
    std::unique_ptr<kit::CommandShortcuts> shortcuts_;
    QPointer<QWidget> closingWindow_;
    bool closing_ = false;
    bool closedDown_ = false;

    kit::Subscription holesSubscription_;
    kit::Subscription projectsSubscription_;
    kit::Subscription sectionsSubscription_;
};

} // namespace drelk

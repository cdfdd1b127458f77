/*
 * Ties the desktop window together: it owns the open documents, pane layout, grids, commands, tab
 * store and updater, and watches the holes, projects and sections. Changes in most of these
 * sources lead to build(), which makes the window's widgets on its first call and later refreshes
 * them. The stored tabs return once both holes and projects have been delivered. Closing the
 * window is held back by eventFilter() until closeDown() has dealt with unsaved work. The
 * destructor takes the parts down in a fixed order, as the pages refer to the grids and documents.
 */
#include "app/desktop/workspace/desktop_workspace.h"

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/desktop/bottom_panel/bottom_tabs.h"
#include "app/desktop/commands/command_actions.h"
#include "app/desktop/commands/command_table.h"
#include "app/desktop/commands/palette_entries.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/desktop_layout.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/tab_store.h"
#include "app/desktop/workspace/close_document.h"
#include "app/desktop/workspace/desktop_status_bar.h"
#include "app/desktop/workspace/document_area.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/workspace/project_actions.h"
#include "app/desktop/workspace/project_info.h"
#include "app/desktop/workspace/unsaved_details.h"
#include "app/desktop/workspace/window_closing.h"
#include "app/desktop/workspace/workspace_focus.h"
#include "app/desktop/updater/linux_installer.h"
#include "app/desktop/updater/update_indicator.h"
#include "app/desktop/updater/workspace_updater.h"
#include "app/grid/open/grid_handles.h"
#include "app/widgets/settings/sign_out_with_care.h"
#include "app/services.h"
#include "app/sync/claim_keeper.h"
#include "core/src/account.h"
#include "core/src/api.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/app_lifecycle.h"
#include "core/src/office/command_shortcuts.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_splitter.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/kelvorand_app.h"
#include "core/src/office/office_title_bar.h"
#include "core/src/office/office_window.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/sync/return_watch.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Before an installer runs: the typing in the grids saved and sent, the holes given back.
QCoro::Task<> beforeUpdate(GridHandles& grids, kit::SyncEngine& sync, ClaimKeeper& claims)
{
    // The order matters: the typing has to be committed before the sync can send it, and the holes
    // are given back after that run, not while it still has their edits to send.
    auto committing = grids.commitAll();
    co_await std::move(committing);
    auto syncing = sync.sync();
    co_await std::move(syncing);
    claims.releaseAllEditing();
}

} // namespace

// The panes of the window laid out for the width available: the project tree, the
// documents column (document area, bottom panel) and the hole strip pane, with splitters
// between them.
class WorkspaceBody : public QWidget {
public:
    // Members are initialised in the order of their declaration, so layout_ is ready before the
    // rest. The splitter callbacks change the layout object, whose changed signal runs arrange(),
    // so a drag doesn't move the panes directly.
    WorkspaceBody(const WorkspaceContext& context, const PageRegistry& pages, const TreeActions& tree, QWidget* parent)
        : QWidget(parent)
        , layout_(context.layout)
        , tree_(pages.tree(context, tree))
        , treeSplitter_(new kit::OfficeSplitter(Qt::Horizontal, [this](double d) { layout_.resizeTree(d); }, this))
        , area_(new DocumentArea(context))
        , bottomSplitter_(new kit::OfficeSplitter(Qt::Vertical, [this](double d) { layout_.resizeBottom(d); }, this))
        , bottom_(pages.bottomPanel(context))
        , logSplitter_(new kit::OfficeSplitter(Qt::Horizontal, [this](double d) { layout_.resizeLog(d); }, this))
        , log_(pages.logPane(context))
    {
        setObjectName(QStringLiteral("workspace-body"));
        // Whatever parent the registry gave them, the panes become children here, so they are
        // placed in this widget's coordinates and deleted with it.
        for (QWidget* pane : std::initializer_list<QWidget*>{tree_, area_, bottom_, log_})
            pane->setParent(this);
        // A name that the page set itself is kept.
        tree_->setObjectName(tree_->objectName().isEmpty() ? QStringLiteral("tree-pane") : tree_->objectName());
        connect(&layout_, &DesktopLayout::changed, this, &WorkspaceBody::arrange);
    }

    DocumentArea* area() const { return area_; }

    // Places the children by hand, from the left and right edges inwards. At width 1200 with a
    // tree of 240 and a log of 300, the tree splitter is at 240, the documents run from 245 to
    // 895, the log splitter is at 895 and the log starts at 900. A side pane of width 0 is hidden
    // with its splitter and leaves its room to the documents.
    void arrange()
    {
        const PaneWidths widths = paneWidths(layout_, width());
        const int tree = static_cast<int>(widths.tree);
        const int log = static_cast<int>(widths.log);
        const int splitter = 5;
        int x = 0;
        tree_->setVisible(tree > 0);
        treeSplitter_->setVisible(tree > 0);
        if (tree > 0) {
            tree_->setGeometry(0, 0, tree, height());
            treeSplitter_->setGeometry(tree, 0, splitter, height());
            x = tree + splitter;
        }
        const int right = log > 0 ? width() - log - splitter : width();
        logSplitter_->setVisible(log > 0);
        log_->setVisible(log > 0);
        if (log > 0) {
            logSplitter_->setGeometry(right, 0, splitter, height());
            log_->setGeometry(right + splitter, 0, log, height());
        }
        const bool bottom = layout_.bottomVisible();
        // With nothing to show the bottom panel keeps its tab row, without a splitter.
        const bool sized = bottom && layout_.bottomHasContent();
        // A hidden panel takes 0, an empty one the height of its tab row, and one with content its
        // stored height, with the splitter on top. At height 800 and a bottom height of 200 the
        // documents get 595, the splitter sits at 595 and the panel at 600.
        const int bottomHeight = !bottom ? 0 : sized ? static_cast<int>(layout_.bottomHeight()) : BottomTabs::height;
        // Clamped at 0 for a window lower than its bottom panel, so the documents don't get a
        // negative height.
        const int areaHeight = bottom ? std::max(0, height() - bottomHeight - (sized ? splitter : 0)) : height();
        area_->setGeometry(x, 0, right - x, areaHeight);
        bottomSplitter_->setVisible(sized);
        bottom_->setVisible(bottom);
        if (sized)
            bottomSplitter_->setGeometry(x, areaHeight, right - x, splitter);
        if (bottom)
            bottom_->setGeometry(x, areaHeight + (sized ? splitter : 0), right - x, bottomHeight);
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    DesktopLayout& layout_;
    QWidget* tree_;
    kit::OfficeSplitter* treeSplitter_;
    DocumentArea* area_;
    kit::OfficeSplitter* bottomSplitter_;
    QWidget* bottom_;
    kit::OfficeSplitter* logSplitter_;
    QWidget* log_;
};

DesktopWorkspace::DesktopWorkspace(AppServices& services, kit::Preferences& preferences, PageRegistry pages,
    kit::AppLifecycle* lifecycle, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , preferences_(preferences)
    , pages_(std::move(pages))
    , documents_(std::make_unique<DocumentsController>())
    , layout_(std::make_unique<DesktopLayout>(services.session().store()))
    , grids_(std::make_unique<GridHandles>(
          GridHandlesServices{services.repository(), services.sync(), services.reference(), services.database(),
              requestVia(services.session().api())},
          services.session().store()))
{
    setObjectName(QStringLiteral("desktop-workspace"));
    setProperty(kit::switchesThemeInPlace, true);
    // Some of these handlers use commandTable_, which is made further down. They are merely stored
    // here, and must not be called before the constructor has come that far.
    projectActions_ = ProjectActions{
        .createProject =
            [this] { kit::runDetached(commandTable_->actions().createProject(), "New project"); },
        .openProject =
            [this](const QString& uuid) {
                documents_->show(DesktopDocument{.kind = DocumentKind::project, .projectUuid = uuid}, true);
            },
        .newLog = [this](const ProjectOnDevice& project) { kit::runDetached(newLog(project), "New investigation"); },
        .archiveProject =
            [this](const ProjectOnDevice& project) { kit::runDetached(archiveProject(project), "Archiving a project"); },
        .newHole =
            [this](const QString& investigationUuid, const QString& locationType) {
                kit::runDetached(commandTable_->actions().newHole(investigationUuid, locationType), "New hole");
            },
    };
    // Made after the documents, layout, grids and actions it is given, and before the pages, which
    // build() makes from it.
    context_ = std::make_unique<WorkspaceContext>(WorkspaceContext{
        .services = services,
        .store = services.session().store(),
        .documents = *documents_,
        .layout = *layout_,
        .grids = *grids_,
        .projectActions = projectActions_,
        .gridKey = gridKey_,
        .closeDocument = [this](const DesktopDocument& document) {
            kit::runDetached(closeDocument(document), "Closing a document");
        },
        .pages = pages_,
    });
    // The commands see the window through these callbacks, so they read the active hole, project
    // and grid at the moment they ask and not as they were at construction.
    commandWorkspace_.reset(new CommandWorkspace{
        .services = services,
        .preferences = preferences,
        .documents = *documents_,
        .layout = *layout_,
        .grids = *grids_,
        .projectActions = projectActions_,
        .window = this,
        .activeHole = [this] { return activeHole(); },
        .activeProject = [this] { return activeProject(); },
        .activeRecordType = [this] { return activeRecordType(); },
        .activeGrid = [this] { return activeGrid(); },
        .gridView = [this] { return gridKey_.grid.data(); },
        .holesGrid = [this]() -> GridHandle* {
            // With another kind of document in front, or none, the result is null.
            const auto active = documents_->activeDocument();
            return active && active->kind == DocumentKind::holes ? gridOf(*grids_, *active) : nullptr;
        },
        .projectTableHole = [this] { return projectTableHole(); },
        .outputScope = [this] { return outputScope(); },
        .holes = [this]() -> const HolesOnDevice& { return holes_; },
        .investigations = [this]() -> const InvestigationDocuments& { return investigations_; },
        .sections = [this] { return sections_; },
        .treeSearch = &treeSearch_,
        .openPalette = [this] { kit::runDetached(openPalette(*commandTable_), "The command palette"); },
        .hasUpdater = [this] { return updater_ && updater_->service(); },
        .appVersion = [this] { return updater_ ? updater_->appVersion() : QString(); },
    });
    // Two targets that need this object's members join the built-in ones before the command table
    // is made on top of them.
    commandTargets_ = std::make_unique<CommandTargets>(builtTargets());
    commandTargets_->add(QStringLiteral("signOut"),
        [this](QWidget* view, CommandWorkspace&, TargetCall) -> QCoro::Task<std::optional<QString>> {
            auto signingOut = signOutWithCare(view, ScreenServices{services_.session(), services_.repository(),
                services_.sync(), services_.reference(), services_.claims()});
            co_await std::move(signingOut);
            co_return std::nullopt;
        });
    commandTargets_->add(QStringLiteral("updates"),
        [this](QWidget*, CommandWorkspace&, TargetCall call) -> QCoro::Task<std::optional<QString>> {
            auto showing = updater_->openUpdates(call.quick);
            co_await std::move(showing);
            co_return std::nullopt;
        });
    commandTable_ = std::make_unique<CommandTable>(*commandWorkspace_, *commandTargets_);
    // Made after the command table, whose callbacks already refer to it; hasUpdater and appVersion
    // therefore test the pointer for null.
    updater_ = std::make_unique<WorkspaceUpdater>(this, updateFeed(services.session().api()),
        [this] { return beforeUpdate(*grids_, services_.sync(), services_.claims()); }, kit::Clock::system(),
        platformInstaller());
    // The first callback tells whether a tab's subject is still on the device: a hole must be in
    // holes_, a document with a project uuid must find that project, and one with neither is kept.
    // Its answers mean something once both lists have loaded, which restoreTabs() waits for. The
    // second callback collects the documents that the grids report as having held rows.
    tabStore_ = std::make_unique<TabStore>(preferences.store(), TabStore::keyFor(services.session().api().origin()),
        *documents_,
        [this](const DesktopDocument& document) {
            if (document.isHole())
                return holes_.contains(document.locationUuid);
            if (!document.projectUuid)
                return true;
            return std::any_of(projects_.begin(), projects_.end(),
                [&](const ProjectOnDevice& project) { return project.uuid() == document.projectUuid; });
        },
        [this]() -> QCoro::Task<std::vector<DesktopDocument>> {
            auto reading = grids_->withHeldRows();
            const std::vector<HeldDocument> held = co_await std::move(reading);
            std::vector<DesktopDocument> out;
            // An entry whose document can't be read back is left out.
            for (const HeldDocument& entry : held)
                if (auto document = DesktopDocument::fromJson(entry.document))
                    out.push_back(*document);
            co_return out;
        });

    // initState, in order.
    services.claims().idleRelease = idleRelease;
    grids_->onNotice = [this](const QString& text) { showMessage(text); };
    kit::runDetached(layout_->restore(), "Restoring the pane layout");
    // A null lifecycle falls back to the system's own.
    kit::AppLifecycle& life = lifecycle ? *lifecycle : kit::AppLifecycle::system();
    connect(&life, &kit::AppLifecycle::resumed, this,
        [this] { kit::runDetached(services_.sync().syncIfStale(), "Sync on resume"); });
    kit::runDetached(services.sync().syncIfStale(), "Sync at opening");
    // The window stays active while its user is away; their return counts as a resume.
    new kit::ReturnWatch(services.sync(), kit::Clock::system(), this);
    updater_->start();
    connect(&services, &AppServices::linkedHoleChanged, this, &DesktopWorkspace::openLinkedHole);
    // Runs from the event loop, after construction. If the workspace isn't visible by then,
    // openLinkedHole() leaves the link in place and showEvent() tries again.
    QTimer::singleShot(0, this, &DesktopWorkspace::openLinkedHole);
    // The callbacks use members of this object, so the destructor cancels these watches before it
    // takes the rest down.
    holesSubscription_ = services.repository().watchHoles(
        [this](const Repository::HolesByInvestigation& groups) { holesChanged(groups); });
    projectsSubscription_ = services.repository().watchProjects(
        [this](const std::vector<ProjectOnDevice>& projects) { projectsChanged(projects); });
    // The sections arrive grouped by project and are flattened into one list. The whole list is
    // replaced, so a section that has gone disappears from it too.
    sectionsSubscription_ = services.repository().watchAllSections([this](const Repository::SectionsByProject& groups) {
        sections_.clear();
        for (const auto& [project, sections] : groups)
            sections_.insert(sections_.end(), sections.begin(), sections.end());
    });

    // build() adds its widgets to layout(), so the column has to be installed before that call.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This call makes the widgets; the signals connected below lead to further calls that refresh
    // them.
    build();
    connect(documents_.get(), &DocumentsController::changed, this, &DesktopWorkspace::build);
    connect(layout_.get(), &DesktopLayout::changed, this, &DesktopWorkspace::build);
    connect(&services.sync(), &kit::SyncEngine::changed, this, &DesktopWorkspace::build);
    // restoreTabs() puts itself off while a device without projects is syncing, and this signal
    // gives it another chance when the state of the run changes.
    connect(&services.sync(), &kit::SyncEngine::changed, this, &DesktopWorkspace::restoreTabs);
    connect(&services.claims(), &ClaimKeeper::changed, this, &DesktopWorkspace::build);
    connect(&preferences, &kit::Preferences::changed, this, &DesktopWorkspace::build);
    connect(&services, &AppServices::referenceProblemChanged, this, &DesktopWorkspace::build);
}

DesktopWorkspace::~DesktopWorkspace()
{
    // dispose, in order: the stored tabs, the linked hole, the lifecycle, the claims, the
    // streams, then the pages before the grids they show.
    tabStore_.reset();
    // With these signals cut, releasing the claims below can't call build() on a window that is
    // being taken down.
    disconnect(&services_, nullptr, this, nullptr);
    disconnect(&services_.sync(), nullptr, this, nullptr);
    disconnect(&services_.claims(), nullptr, this, nullptr);
    disconnect(&preferences_, nullptr, this, nullptr);
    services_.claims().releaseAllEditing();
    services_.claims().idleRelease.reset();
    holesSubscription_.cancel();
    projectsSubscription_.cancel();
    sectionsSubscription_.cancel();
    // The top-level window may outlive this widget, so the filter is taken off before the teardown
    // goes on.
    if (closingWindow_)
        closingWindow_->removeEventFilter(this);
    shortcuts_.reset();
    // Qt deletes child widgets in the QWidget destructor, which runs after the members of this
    // class are gone. The pages inside the window use those members, so the window is deleted by
    // hand while they still exist.
    delete window_;
    window_ = nullptr;
    grids_->dispose();
    disconnect(documents_.get(), nullptr, this, nullptr);
    disconnect(layout_.get(), nullptr, this, nullptr);
}

bool DesktopWorkspace::tabsRestored() const { return tabStore_ && tabStore_->started(); }

// The result points into holes_, so it is valid until holesChanged() replaces the map and must not
// be kept across a wait. Null means that there is no active location or that its hole isn't in the
// map.
const LocationOnDevice* DesktopWorkspace::activeHole() const
{
    const std::optional<QString> location = documents_->activeLocation();
    if (!location)
        return nullptr;
    const auto hole = holes_.find(*location);
    return hole == holes_.end() ? nullptr : &hole->second;
}

// The drelk:: prefix is needed because the member hides the free function of the same name.
const ProjectOnDevice* DesktopWorkspace::activeProject() const
{
    return drelk::activeProject(*documents_, projects_, holes_, investigations_);
}

// Empty unless a table is in front, even if another kind of document carries a record type.
std::optional<QString> DesktopWorkspace::activeRecordType() const
{
    const std::optional<DesktopDocument> active = documents_->activeDocument();
    if (!active || active->kind != DocumentKind::table)
        return std::nullopt;
    return active->recordType;
}

// Null without an active document or when that document has no grid, so callers have to test it.
GridController* DesktopWorkspace::activeGrid() const
{
    const std::optional<DesktopDocument> active = documents_->activeDocument();
    GridHandle* handle = active ? gridOf(*grids_, *active) : nullptr;
    return handle ? &handle->controller() : nullptr;
}

// The rows of a project table may belong to different holes, so the hole is read from the focused
// row. The bounds test covers an empty table, a focus of -1 and a focus left beyond the end of a
// shorter list.
std::optional<QString> DesktopWorkspace::projectTableHole() const
{
    const std::optional<DesktopDocument> active = documents_->activeDocument();
    GridController* grid = active && active->kind == DocumentKind::projectTable ? activeGrid() : nullptr;
    if (!grid || grid->focus.row < 0 || grid->focus.row >= grid->rows().size())
        return std::nullopt;
    return kit::readString(grid->rows()[grid->focus.row].working(), "location_uuid");
}

QString DesktopWorkspace::windowTitle() const { return drelk::windowTitle(activeProject(), activeHole()); }

OutputScope DesktopWorkspace::outputScope() const
{
    return drelk::outputScope(activeHole(), activeProject(), documents_->choice().log, investigations_, holes_);
}

// Compares the new delivery with the old map to find the holes that have gone, closes what is open
// for them and then takes over the new map. Going from A and B to B and C closes A and adds C. On
// the first delivery the old map is empty, so nothing is closed.
void DesktopWorkspace::holesChanged(const Repository::HolesByInvestigation& groups)
{
    HolesOnDevice fresh;
    for (const auto& [log, holes] : groups)
        for (const LocationOnDevice& hole : holes)
            fresh.emplace(hole.location.uuid, hole);
    QStringList gone;
    for (const auto& [uuid, hole] : holes_)
        if (!fresh.contains(uuid))
            gone << uuid;
    // This runs before holes_ is replaced, so a build() set off by the closing still finds the old
    // rows.
    for (const QString& uuid : gone)
        closeHole(*documents_, *grids_, uuid);
    holes_ = std::move(fresh);
    // Set even when no hole was delivered, since restoreTabs() has to tell an empty device from
    // one not read yet.
    holesLoaded_ = true;
    build();
    restoreTabs();
}

// The investigations are decoded here, once per delivery, so activeProject() and outputScope() can
// read them in build() without decoding them again.
void DesktopWorkspace::projectsChanged(const std::vector<ProjectOnDevice>& projects)
{
    investigations_.clear();
    for (const ProjectOnDevice& project : projects)
        for (const Investigation& investigation : project.investigations)
            investigations_.emplace(investigation.uuid, kit::decodeDocument(investigation.data));
    projects_ = projects;
    projectsLoaded_ = true;
    build();
    restoreTabs();
}

void DesktopWorkspace::restoreTabs()
{
    // A device that holds no project yet (a new sign-in cleared it) restores after the
    // opening sync has brought the projects back, so that their tabs are found.
    if (projects_.empty() && services_.sync().syncing())
        return;
    // Both lists must be in, as the tab store's check searches them and would take the tabs of an
    // unread list for gone. Several signals lead here, and started() keeps a later call from
    // beginning a second restore.
    if (holesLoaded_ && projectsLoaded_ && !tabStore_->started())
        kit::runDetached(tabStore_->restore(), "Restoring the tabs");
}

void DesktopWorkspace::openLinkedHole()
{
    const std::optional<QString> hole = services_.linkedHole();
    // A link that comes while the workspace is hidden stays stored for a later call.
    if (!hole || !isVisible())
        return;
    // Cleared before the document is shown, so another call waiting in the event loop finds no
    // link and doesn't open it a second time.
    services_.setLinkedHole(std::nullopt);
    documents_->show(DesktopDocument{.kind = DocumentKind::details, .locationUuid = *hole}, true);
}

void DesktopWorkspace::showMessage(const QString& text)
{
    // Without a host around this widget the text is dropped; showEvent() makes one if it is
    // missing.
    if (MessageBarHost* host = MessageBarHost::of(this))
        host->showBar(MessageBar{.text = text});
}

// Makes a new footer without a parent on each call, so whoever asks for it has to place it in the
// window. The account is read at that moment, and without one the address line is empty.
QWidget* DesktopWorkspace::accountFooter()
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("account-footer"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const auto& account = services_.session().account();
    auto* email = new QLabel(account ? account->email : QString());
    email->setStyleSheet(QStringLiteral("color:white;font-size:12px;"));
    auto* signOut = new QPushButton(QStringLiteral("Sign out"));
    signOut->setObjectName(QStringLiteral("sign-out"));
    signOut->setFlat(true);
    signOut->setStyleSheet(QStringLiteral("color:white;"));
    connect(signOut, &QPushButton::clicked, this, [this] {
        kit::runDetached(signOutWithCare(this, ScreenServices{services_.session(), services_.repository(),
                             services_.sync(), services_.reference(), services_.claims()}),
            "Signing out");
    });
    column->addWidget(email, 0, Qt::AlignLeft);
    column->addWidget(signOut, 0, Qt::AlignLeft);
    return footer;
}

// Called again on many signals, so it must not make the lasting widgets twice. window_ stays null
// until the second test below, so on the first call both branches make things: first the title
// bar, body and status bar, then the window that takes them. Later calls find window_ set and pass
// new fields to what is there.
void DesktopWorkspace::build()
{
    std::vector<kit::OfficeCommand> commands = commandTable_->commands();
    std::vector<kit::OfficeCommand> quick;
    // The outer loop runs over the ids, so the quick commands keep this order whatever the order
    // in the command table. An id without a command is skipped.
    for (const char* id : {"sync.now", "edit.undo", "edit.redo"})
        for (const kit::OfficeCommand& command : commands)
            if (command.id == QLatin1String(id))
                quick.push_back(command);
    kit::OfficeTitleBarFields title{
        .appName = QStringLiteral("Borehole Logging"),
        .documentTitle = windowTitle(),
        .quickCommands = std::move(quick),
        .onSearch = [this] { commandWorkspace_->openPalette(); },
        .searchHint = QStringLiteral("Search holes, tables and commands"),
        .trailing = {},
    };
    // Decides whether the ribbon gets the extra Table Tools group below.
    const bool holesTable = documents_->activeDocument() && documents_->activeDocument()->kind == DocumentKind::holes;
    GridController* grid = activeGrid();
    std::vector<kit::BackstagePage> pages{kit::BackstagePage{
        .title = QStringLiteral("Info"),
        .icon = kit::icons::mapPin(),
        .commands = {},
        .subtitle = QStringLiteral("The project the ribbon acts on now."),
        .builder = [this](QWidget*) {
            // The builder reads the project and the holes when it is called, not when build() ran.
            // The sync error is passed on while the engine reports untrusted(), and left out
            // otherwise.
            const kit::SyncEngine& sync = services_.sync();
            return projectInfo(activeProject(), holes_, sync.untrusted() ? sync.lastError() : std::nullopt);
        },
    }};
    // On later calls just the title bar needs fields from here: the body and the status bar follow
    // the layout, documents, sync and claims through signals of their own.
    if (!window_) {
        titleBar_ = new kit::OfficeTitleBar(title);
        TreeActions tree{
            .newHole = projectActions_.newHole,
            .newLog = projectActions_.newLog,
            .openProject = projectActions_.openProject,
            .archiveProject = projectActions_.archiveProject,
            .newSection = [this](const ProjectOnDevice& project) {
                kit::runDetached(commandTable_->actions().newSection(project), "New section");
            },
            .newFence = [this](const ProjectOnDevice& project) {
                kit::runDetached(commandTable_->actions().newFence(project), "New fence");
            },
            .searchBox = &treeSearch_,
        };
        // Made from the context without a parent; the window receives it through the fields below.
        body_ = new WorkspaceBody(*context_, pages_, tree, nullptr);
        area_ = body_->area();
        statusBar_ = new DesktopStatusBar(DesktopStatusBarFields{
            .services = services_,
            .documents = *documents_,
            .onReview = [this] {
                kit::runDetached(commandTable_->actions().hand(QStringLiteral("review"), {}), "The sync review");
            },
            .updateIndicator = updater_->indicator(),
            .scopeLabel = [this] { return outputScope().label; },
        });
    } else {
        titleBar_->setFields(title);
    }
    // The commands are copied in and not moved, because the key bindings further down are made
    // from the same list. The object to listen to is the active grid, or the documents when no
    // grid is active.
    kit::OfficeWindowFields fields{
        .titleBar = titleBar_,
        .commands = commands,
        .tabs = {"Home", "Insert", "Hole", "Data", "Output", "View"},
        .contextualGroups = holesTable
            ? std::vector<kit::OfficeContextualGroup>{{QStringLiteral("Table Tools"), {QStringLiteral("Holes table")},
                  QColor(0x0F, 0x7B, 0x6C)}}
            : std::vector<kit::OfficeContextualGroup>{},
        .groupSettings = {},
        .groupOrder = {"Clipboard", "Rows", "History", "Text", "Find", "Server", "Holes", "Field", "Import", "Review",
            "Rock", "Position", "Laboratory", "Claim", "Tables", "Plans and charts", "Sections", "Model", "Log sheets",
            "Export", "Panes", "Appearance", "Account"},
        .ribbonCollapsed = layout_->ribbonCollapsed(),
        .onToggleRibbon = [this] { layout_->toggleRibbon(); },
        .backstageLabel = QStringLiteral("Project"),
        .pages = std::move(pages),
        .backstageFooter = [this] { return accountFooter(); },
        .body = body_,
        .statusBar = statusBar_,
        .listenable = grid ? static_cast<QObject*>(grid) : documents_.get(),
    };
    if (!window_) {
        // Goes into the column above the window. Its text and visibility are set again at the end
        // of each build().
        problem_ = new kit::MessageBox(services_.referenceProblem(), true, this);
        problem_->setObjectName(QStringLiteral("reference-problem"));
        layout()->addWidget(problem_);
        window_ = new kit::OfficeWindow(std::move(fields), this);
        layout()->addWidget(window_);
        // Starts without keys; setBindings() below fills them in on this call and replaces them on
        // later ones.
        shortcuts_ = std::make_unique<kit::CommandShortcuts>(this, kit::CommandBindings{});
    } else {
        window_->setFields(std::move(fields));
    }
    // The commands' keys, then the tab keys, which win over a command of the same keys.
    kit::CommandBindings bindings = kit::commandBindings(commands);
    const kit::CommandBindings tabKeys{
        {kit::primary(Qt::Key_W),
            [this] {
                // The active document is looked up when the key is pressed, and with none open the
                // key does nothing.
                if (const auto active = documents_->activeDocument())
                    context_->closeDocument(*active);
            }},
        {kit::primary(Qt::Key_Tab), [this] { documents_->next(); }},
        {kit::primary(Qt::Key_Tab, true), [this] { documents_->next(true); }},
        // Shift turns the Tab key into Backtab on most platforms.
        {kit::primary(Qt::Key_Backtab, true), [this] { documents_->next(true); }},
    };
    // A command's binding with the same keys is removed before the tab key is added, so a tab key
    // has one action. If a command also uses primary W, its binding goes and closing the active
    // document takes the place.
    for (const auto& [keys, run] : tabKeys) {
        std::erase_if(bindings, [&keys](const auto& binding) { return binding.first == keys; });
        bindings.emplace_back(keys, run);
    }
    shortcuts_->setBindings(std::move(bindings));
    problem_->setText(services_.referenceProblem(), true);
    problem_->setVisible(services_.referenceProblem().has_value());
    // Comes last so that a window made in this call is compared with the theme around it too.
    restyle();
}

void DesktopWorkspace::restyle()
{
    // The office theme over the app theme in effect around the window, applied again only
    // when the brightness differs (the window may be made before it is placed); a switch of
    // theme around the window reaches its inside in place.
    const kit::AppTheme& around = kit::themeAt(parentWidget() ? parentWidget() : this);
    if (window_ && kit::themeAt(window_->scope()).scheme.brightness != around.scheme.brightness)
        kit::applyOfficeTheme(window_->scope(), kit::officeTheme(around));
}

// The top-level window is settled once the widget is shown, and it can differ at a later showing
// if the widget was moved. The filter follows it, since a close event goes to the top-level window
// and not to this child.
void DesktopWorkspace::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A host that is already there is used again, so repeated showing doesn't stack up hosts.
    if (!MessageBarHost::of(this))
        new MessageBarHost(window());
    if (closingWindow_ != window()) {
        if (closingWindow_)
            closingWindow_->removeEventFilter(this);
        closingWindow_ = window();
        closingWindow_->installEventFilter(this);
    }
    restyle();
    // A link that came before the window was first shown opens now.
    QTimer::singleShot(0, this, &DesktopWorkspace::openLinkedHole);
}

// Holds the window open until its work is settled. The first close request is ignored and starts
// closeDown(), and further ones during that run are swallowed. Once closedDown_ is set, the
// request passes through and the window closes.
bool DesktopWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == closingWindow_ && event->type() == QEvent::Close && !closedDown_) {
        event->ignore();
        if (!closing_)
            kit::runDetached(closeDown(), "Closing the window");
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Unsaved details are settled first because that step can keep the window open; the grids, sync
// and claims are closed down after it has agreed.
QCoro::Task<> DesktopWorkspace::closeDown()
{
    if (closedDown_ || closing_)
        co_return;
    // Keeps eventFilter() from starting a second run. It has to be cleared when the window stays
    // open, or later close requests would be swallowed without effect.
    closing_ = true;
    // The workspace may be deleted during a wait, so its members are touched afterwards only if
    // self is still set.
    QPointer<DesktopWorkspace> self(this);
    auto settling = settleUnsavedDetails(this, services_, *documents_, holes_);
    const bool settled = co_await std::move(settling);
    if (!self)
        co_return;
    // The window stays open, and the next close request starts again from the beginning.
    if (!settled) {
        closing_ = false;
        co_return;
    }
    auto closing = closeDownWindow(*grids_, services_.sync(), services_.claims(), closingWait);
    co_await std::move(closing);
    if (!self)
        co_return;
    // Set before close() below, which sends a new close event through eventFilter(); without the
    // flag that event would be ignored as well.
    closedDown_ = true;
    closing_ = false;
    emit closedDownChanged();
    if (closingWindow_)
        closingWindow_->close();
}

// Returns the free function's task as it is. The project is taken by value and moved on, so the
// task doesn't depend on the caller's copy.
QCoro::Task<> DesktopWorkspace::newLog(ProjectOnDevice project)
{
    return drelk::newLog(this, services_, std::move(project));
}

QCoro::Task<> DesktopWorkspace::archiveProject(ProjectOnDevice project)
{
    // The holes go in as a callback, so the map is read when it is called and can be newer than
    // the one at the start.
    return drelk::archiveProject(this, services_, *documents_, *grids_, [this] { return holes_; }, std::move(project));
}

// The document is taken by value, since the caller's object may be gone before the task ends.
QCoro::Task<> DesktopWorkspace::closeDocument(DesktopDocument document)
{
    return drelk::closeDocument(this, services_.reference(), *documents_, *grids_, std::move(document));
}

} // namespace drelk

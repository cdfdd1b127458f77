/*
 * Makes the tree pane and connects its menus to the rest of the workspace. Some items pass
 * straight to the workspace's tree actions; the exports, the replicate dialog and the claim
 * release run as detached tasks over the services. The actions are built before the pane, which
 * takes them in its constructor, so those that need it as a parent share a pointer filled in
 * afterwards. The services and the documents controller are captured by reference and must outlive
 * the pane.
 */
#include "app/desktop/project_explorer/project_tree_pane.h"

#include "app/desktop/ags_export/ags_export.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/export/log_sheets_export.h"
#include "app/desktop/holes/replicate_dialog.h"
#include "app/desktop/project_explorer/project_explorer.h"
#include "app/desktop/workspace/page_registry.h"
#include "app/services.h"
#include "app/sync/claim_keeper.h"
#include "core/src/clock.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QLineEdit>
#include <memory>

namespace drelk {

namespace {

// The parameters are taken by value because the coroutine can outlive the call that started it; a
// reference to the menu's hole could dangle by then.
QCoro::Task<> replicate(QPointer<QWidget> pane, LocationOnDevice hole, HoleServices services)
{
    // The QPointer turns null once the pane is destroyed, and then no dialog is opened.
    if (!pane)
        co_return;
    auto showing = showReplicateHoleDialog(pane, std::move(hole), services);
    co_await std::move(showing);
}

} // namespace

QWidget* projectTreePane(const WorkspaceContext& context, const TreeActions& actions)
{
    AppServices& services = context.services;
    // The pane, once made: the menus' dialogs open over it.
    auto pane = std::make_shared<QPointer<QWidget>>();
    TreeMenuActions menus;
    menus.newHole = [newHole = actions.newHole](const Investigation& log, const QString& type) { newHole(log.uuid, type); };
    menus.newLog = actions.newLog;
    // A project without a uuid is passed on as an empty string.
    menus.openProject = [open = actions.openProject](const ProjectOnDevice& p) { open(p.uuid().value_or(QString())); };
    menus.archiveProject = actions.archiveProject;
    menus.newSection = actions.newSection;
    menus.newFence = actions.newFence;
    menus.showKept = [&documents = context.documents](const DesktopDocument& d) { documents.show(d, true); };
    // The shared pointer is read when the item is triggered, not when the lambda is made; at this
    // point it is still null.
    menus.logSheets = [pane, &services](const QString& name, const QStringList& logs,
                                        const std::vector<std::pair<QString, QString>>& labels) {
        if (*pane)
            kit::runDetached(showLogSheetsExport(*pane, name, logs, services.repository(), services.reference(), labels),
                             "log sheets export");
    };
    menus.exportAgs = [pane, &services](const QString& name, const QString& log, const QStringList& holes) {
        if (*pane)
            kit::runDetached(exportAgs(*pane, services, name, log, holes), "AGS export");
    };
    // No check of the pane here, since the coroutine makes it itself.
    menus.replicate = [pane, &services](const LocationOnDevice& hole) {
        kit::runDetached(replicate(*pane, hole,
                                   {services.repository(), services.sync(), services.reference(), services.session().api()}),
                         "replicate hole");
    };
    menus.editing = [&services](const QString& hole) { return services.claims().editing(hole); };
    menus.release = [&services](const QString& hole) { kit::runDetached(services.claims().release(hole), "release hole"); };

    auto* explorer = new ProjectExplorer(
        {services.repository(), services.reference(), context.store, context.documents, kit::Clock::system()},
        std::move(menus));
    *pane = explorer;
    // The caller may leave `searchBox` null when it has no use for the field.
    if (actions.searchBox)
        *actions.searchBox = explorer->searchBox();
    return explorer;
}

} // namespace drelk

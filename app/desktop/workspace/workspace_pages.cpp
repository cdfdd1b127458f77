// Every page of this build, by document kind, with the project tree and the page preview.
// An area adds its page here with one entry: a factory that builds the page from the
// workspace's context and the request (the document, and the hole of a hole document).

#include "app/desktop/ags_export/ags_export.h"
#include "app/desktop/bottom_panel/bottom_panel.h"
#include "app/desktop/charts/charts_page.h"
#include "app/desktop/description_builder/description_builder.h"
#include "app/desktop/field_sheets/field_sheet_pane.h"
#include "app/desktop/fence/fence_page.h"
#include "app/desktop/site3d/site3d_page.h"
#include "app/desktop/holes/dcp_pane.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/holes/holes_page.h"
#include "app/desktop/log_pane/log_pane.h"
#include "app/desktop/preview/page_preview.h"
#include "app/desktop/project/project_details_page.h"
#include "app/desktop/project_explorer/project_tree_pane.h"
#include "app/desktop/projects/projects_page.h"
#include "app/desktop/row_detail/row_detail.h"
#include "app/desktop/sections/section_page.h"
#include "app/desktop/settings/material_symbols_page.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "app/desktop/spelling/spelling.h"
#include "app/desktop/summary/project_summary_page.h"
#include "app/desktop/text_tools/log_text_tools.h"
#include "app/desktop/text_tools/text_macros.h"
#include "app/desktop/visual_log/visual_log_page.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/workspace/hole_table_page.h"
#include "app/desktop/workspace/log_sheet_document.h"
#include "app/desktop/workspace/page_registry.h"
#include "app/desktop/workspace/project_table_page.h"
#include "app/field/header_drafts.h"
#include "app/widgets/log/header_form.h"
#include "app/widgets/log/photos_pane_view.h"
#include "app/services.h"
#include "core/src/clock.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

namespace drelk {

namespace {

// The braces fill HoleServices by position, so the order here has to follow the order of its
// members. The holes page and the DCP pane both get their services through this function.
HoleServices holeServices(const WorkspaceContext& context)
{
    AppServices& services = context.services;
    return {services.repository(), services.sync(), services.reference(), services.session().api()};
}

// Also filled by position, but in another order than holeServices: the API comes first and the
// repository third, so the two lists can't be copied from one to the other.
SettingsServices settingsServices(const WorkspaceContext& context)
{
    AppServices& services = context.services;
    return {services.session().api(), services.sync(), services.repository(), services.reference(), services.database()};
}

ProjectServices projectServices(const WorkspaceContext& context)
{
    AppServices& services = context.services;
    // The callback captures a reference to the sync engine itself and not to the context, so it
    // can still run after the page's factory has returned, as long as the engine lives.
    return {services.repository(), services.reference(), [&sync = services.sync()] { sync.scheduleSync(); }};
}

// The visual log follows a changed hole row itself.
class VisualLogView final : public VisualLogPage, public HoleView {
public:
    using VisualLogPage::VisualLogPage;
    // The qualified call reaches the base page's own setHole; without the qualifier this override
    // would call itself without end. The two view classes below follow the same pattern.
    void setHole(const LocationOnDevice& hole) override { VisualLogPage::setHole(hole); }
};

// The header form follows a changed hole row itself, keeping what the user typed; its
// unsaved edits stay with the services while another tab is shown (or the window is
// built again in another theme), and come back.
class HoleHeaderView final : public HeaderFormView, public HoleView {
public:
    using HeaderFormView::HeaderFormView;
    void setHole(const LocationOnDevice& hole) override { HeaderFormView::setHole(hole); }
};

// The photos pane follows a changed hole row (its lock and claim) itself.
class HolePhotosView final : public PhotosPaneView, public HoleView {
public:
    using PhotosPaneView::PhotosPaneView;
    void setHole(const LocationOnDevice& hole) override { PhotosPaneView::setHole(hole); }
};

} // namespace

// Fills a registry with factories and returns it; no page is built in this function. Each factory
// runs later, on the context and request it is given. Those for table, page, details, photos, dcp
// and visualLog dereference request.hole without testing it, so whoever calls them must supply a
// hole.
PageRegistry builtPages()
{
    PageRegistry pages;
    pages.add(DocumentKind::table, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        return new HoleTablePage(context, request.document, *request.hole);
    });
    pages.add(DocumentKind::projectTable, [](const WorkspaceContext& context, const PageRequest& request) {
        return projectTablePage(context, request.document);
    });
    pages.add(DocumentKind::summary, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        // A document without a project still gets its page: value_or turns the missing uuid into a
        // null QString, which the page receives as its project. The pages below that take a
        // projectUuid treat a missing one the same way.
        return new ProjectSummaryPage(context.services.repository(), context.services.reference(),
            request.document.projectUuid.value_or(QString()));
    });
    pages.add(DocumentKind::siteMap, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        return new SiteMapPage(context.services, context.documents, context.grids,
            request.document.projectUuid.value_or(QString()), kit::Clock::system());
    });
    pages.add(DocumentKind::charts, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        AppServices& services = context.services;
        return new ChartsPage(services.repository(), services.session().api(), services.sync(),
            request.document.projectUuid.value_or(QString()));
    });
    pages.add(DocumentKind::page, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        return new LogSheetDocument(context, *request.hole);
    });
    pages.add(DocumentKind::holes, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        auto* page = new HolesPage(holeServices(context), request.document, context.grids, context.documents,
                                   context.store, &LogTextTools::of(context.store));
        // The page has to exist first, since the grid comes from it; hence the local variable
        // instead of a direct return. The write goes through the const context to gridKey, and
        // building another holes page with the same context replaces the grid set before.
        context.gridKey.grid = page->grid();
        return page;
    });
    pages.add(DocumentKind::details, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        AppServices& s = context.services;
        // The drafts object is found from the services, not made by the page, which is what lets
        // typed text outlive this widget. It is the last argument, so the three before it are
        // written out as null.
        return new HoleHeaderView(FieldServices{s.repository(), s.sync(), s.reference()}, *request.hole, nullptr,
                                  nullptr, nullptr, &HeaderDrafts::of(s));
    });
    pages.add(DocumentKind::photos, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        AppServices& s = context.services;
        return new HolePhotosView(FieldServices{s.repository(), s.sync(), s.reference()}, *request.hole);
    });
    pages.add(DocumentKind::dcp, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        return new DcpPane(holeServices(context), *request.hole);
    });
    pages.add(DocumentKind::project, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        const ProjectActions& actions = context.projectActions;
        return new ProjectDetailsPage(projectServices(context), request.document.projectUuid.value_or(QString()),
            {.newHole = actions.newHole, .newLog = actions.newLog, .archiveProject = actions.archiveProject,
                .exportAgs = [&services = context.services](QWidget* view, const QString& file, const QString& log) {
                    // exportAgs gives a task that can finish after this callback has returned, so
                    // it is handed to runDetached instead of being awaited. The callback captures
                    // the services and not the context, which is only a parameter of the factory.
                    kit::runDetached(exportAgs(view, services, file, log), "AGS export");
                }});
    });
    pages.add(DocumentKind::visualLog, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        AppServices& services = context.services;
        // Only this kind passes request.fallback on to its page. The service list here has
        // reference before sync, the reverse of FieldServices above.
        return new VisualLogView({services.repository(), services.reference(), services.sync(), context.grids,
                                  context.store},
                                 *request.hole, request.fallback);
    });
    pages.add(DocumentKind::section, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        return new SectionPage(context.services, context.store, request.document.projectUuid.value_or(QString()),
                               request.document.recordType.value_or(QString()), kit::Clock::system());
    });
    // The request has no name because nothing in it is used: this page, like the projects page
    // below, depends on the context alone.
    pages.add(DocumentKind::materialSymbols, [](const WorkspaceContext& context, const PageRequest&) -> QWidget* {
        return new MaterialSymbolsPage(settingsServices(context));
    });
    pages.add(DocumentKind::projects, [](const WorkspaceContext& context, const PageRequest&) -> QWidget* {
        return new ProjectsPage(context.services.repository(), context.projectActions);
    });
    pages.add(DocumentKind::fence, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        return new FencePage(context.services, context.documents, request.document.projectUuid.value_or(QString()),
                             request.document.recordType.value_or(QString()), kit::Clock::system());
    });
    pages.add(DocumentKind::site3d, [](const WorkspaceContext& context, const PageRequest& request) -> QWidget* {
        return new Site3dPage(context.services, context.store, context.documents,
                              request.document.projectUuid.value_or(QString()), kit::Clock::system());
    });
    // projectTreePane is passed as a function, not called, so the tree too is built only when the
    // registry is asked for it.
    pages.setTree(projectTreePane);
    pages.setBottomPanel([](const WorkspaceContext& context) -> QWidget* {
        AppServices& services = context.services;
        // The panel goes into a variable because its two body callbacks are set after construction
        // and must be in place before it is returned. They capture the store and the services by
        // reference, not the context.
        auto* panel = new BottomPanel({services.repository(), services.reference(), services.sync(), context.store},
                                      context.documents, context.grids, context.layout,
                                      [&grids = context.grids](const DesktopDocument& document) {
                                          return gridOf(grids, document);
                                      });
        panel->detailBody = [&store = context.store](GridController* grid, bool strata) -> QWidget* {
            // Both conditions count: (grid, true) gives the DescriptionBuilder, while (grid,
            // false) and (null, true) both give RowDetail. RowDetail can therefore be built with a
            // null grid and has to cope with one.
            if (grid && strata)
                return new DescriptionBuilder(grid, TextMacros::of(store), Spelling::of(store));
            return new RowDetail(grid, TextMacros::of(store), Spelling::of(store));
        };
        panel->sheetBody = [&services](const QString& holeUuid) -> QWidget* {
            return new FieldSheetPane(services, holeUuid);
        };
        return panel;
    });
    pages.setLogPane([](const WorkspaceContext& context) -> QWidget* {
        AppServices& s = context.services;
        return new LogPane({s.repository(), s.reference(), s.sync(), context.store}, context.documents, context.grids,
                           &context.layout);
    });
    // Unlike the tree, panel and log pane factories, this one also needs a hole's uuid, so the
    // caller chooses the hole the preview is built for.
    pages.setPagePreview([](const WorkspaceContext& context, const QString& holeUuid) -> QWidget* {
        return new PagePreview({context.services.repository(), context.services.reference(), context.services.sync(),
                                context.store},
                               context.documents, context.grids, holeUuid);
    });
    return pages;
}

} // namespace drelk

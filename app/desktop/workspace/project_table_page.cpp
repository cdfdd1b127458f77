/*
 * Builds the record grid of a project-wide table from the document's grid handle, the device store
 * and the reference data, then enters it in the context's GridKey so that commands reach it.
 */
#include "app/desktop/workspace/project_table_page.h"

#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/view/column_presets.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/workspace/document_title.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/text_tools/log_text_tools.h"
#include "app/log/reference_store.h"
#include "app/services.h"

namespace drelk {

QWidget* projectTablePage(const WorkspaceContext& context, const DesktopDocument& document)
{
    GridHandle& handle = *gridOf(context.grids, document);
    // Named here so that onEdited captures the controller itself and not the context, which need
    // not live as long as the grid. The document is captured by copy for the same reason.
    DocumentsController& documents = context.documents;
    auto* grid = new RecordGrid(RecordGridConfig{
        .controller = handle.controller(),
        .prefs = handle.prefs(),
        .store = context.store,
        .title = tableLabel(document, context.services.reference().reference().get()) + QStringLiteral(" · all holes"),
        .onEdited = [&documents, document] { documents.keep(document); },
        .headerActions = {new ColumnPresetsButton(
            handle, schemaPresets(context.services.reference().reference().get(), document.recordType, true))},
        .textTools = &LogTextTools::of(context.store),
    });
    grid->setObjectName(QStringLiteral("project-table-page"));
    // The newest grid replaces the earlier one, and the QPointer clears itself when the grid is
    // destroyed.
    context.gridKey.grid = grid;
    return grid;
}

} // namespace drelk

/*
 * Closes a document in steps: save the rows that can be saved, ask about those that can't, then
 * close. A log document goes through the hole's open tables first, and choosing to keep editing
 * there ends the run with the document still open. After that a document with a grid of its own is
 * committed and asked about in the same way. The window is held through a QPointer and tested
 * after the waits, since it may be gone when one ends.
 */
#include "app/desktop/workspace/close_document.h"

#include "app/desktop/documents_controller.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/ask_question.h"
#include "app/log/reference_store.h"

#include <QPointer>

namespace drelk {

namespace {

// The hole's open tables without a view, one per record type of the schema.
std::vector<GridController*> holeTables(const ReferenceStore& reference, const GridHandles& grids, const QString& hole)
{
    std::vector<GridController*> out;
    // Without a loaded schema the record types aren't known and the result is empty. The local
    // pointer keeps the schema alive during the loop.
    const auto current = reference.reference();
    if (!current || !current->schema)
        return out;
    for (const RecordTypePtr& type : current->schema->types()) {
        const DesktopDocument table{.kind = DocumentKind::table, .locationUuid = hole, .recordType = type->type};
        // The lookup goes by document id, so the id built here must equal the one the table was
        // opened under. A table that isn't open has no handle and is passed over.
        if (GridHandle* handle = grids.existing(table.id()))
            out.push_back(&handle->controller());
    }
    return out;
}

// Drops the rows never saved and puts the saved ones back to their stored values: the
// grid's revert of the focused row does either, so each unsaved row is focused in turn.
void discardDrafts(GridController& grid)
{
    const CellPosition focus = grid.focus;
    // From the last row up, as reverting a row that was never saved removes it and shifts the rows
    // after it. With rows 2 and 4 both new, 4 goes first and 2 is still at index 2.
    for (int index = grid.rows().size() - 1; index >= 0; --index) {
        if (!grid.rows()[index].dirty())
            continue;
        // A negative focus column is raised to 0, so the focus names a real column.
        grid.focus = CellPosition{index, std::max(0, focus.column)};
        grid.revertRow();
    }
    grid.focus = focus;
    grid.refresh();
}

} // namespace

QString rowsNotSavedTitle(int rows)
{
    return QString::number(rows) + (rows == 1 ? QStringLiteral(" row is") : QStringLiteral(" rows are"))
        + QStringLiteral(" not saved");
}

QString entriesNotSavedTitle(int entries) { return QString::number(entries) + QStringLiteral(" entries are not saved"); }

QCoro::Task<> closeDocument(QWidget* context, const ReferenceStore& reference, DocumentsController& documents,
    GridHandles& grids, DesktopDocument document)
{
    QPointer<QWidget> window(context);
    if (document.kind == DocumentKind::visualLog || document.kind == DocumentKind::page) {
        // A table may close while another commits: each is followed by a guard.
        std::vector<QPointer<GridController>> tables;
        for (GridController* table : holeTables(reference, grids, document.locationUuid))
            tables.emplace_back(table);
        // Adds up what the tables couldn't save: 2, 0 and 1 make the question speak of 3 entries.
        int held = 0;
        for (const QPointer<GridController>& table : tables) {
            if (!table)
                continue;
            auto committing = table->commitAll();
            held += co_await std::move(committing);
            if (!window)
                co_return;
        }
        if (held > 0) {
            auto asking = askQuestion(window, entriesNotSavedTitle(held),
                QStringLiteral("These drafts need correction. Keep the visual log open to finish them, or discard their "
                               "unsaved changes."),
                QStringLiteral("Keep editing"), QStringLiteral("Discard drafts"));
            const bool discard = co_await std::move(asking);
            // Choosing to keep editing ends the run here, with the drafts still in their tables.
            if (!window || !discard)
                co_return;
            // The tables may have closed during the question.
            for (GridController* table : holeTables(reference, grids, document.locationUuid))
                discardDrafts(*table);
        }
    }
    if (GridHandle* handle = grids.existing(document.id())) {
        auto committing = handle->controller().commitAll();
        // The handle isn't used after this wait, as the table may have closed meanwhile; the steps
        // below go by the document itself.
        const int held = co_await std::move(committing);
        if (!window)
            co_return;
        if (held > 0) {
            auto asking = askQuestion(window, rowsNotSavedTitle(held),
                QStringLiteral("They break a rule (the message is on each row) and are only on this screen. Close the "
                               "table and lose them?"),
                QStringLiteral("Keep the table open"), QStringLiteral("Close and discard"));
            const bool discard = co_await std::move(asking);
            if (!window)
                co_return;
            // The table with the held rows is shown again instead of being closed.
            if (!discard) {
                documents.show(document, true);
                co_return;
            }
        }
    }
    closeWithGrid(documents, grids, document);
}

} // namespace drelk

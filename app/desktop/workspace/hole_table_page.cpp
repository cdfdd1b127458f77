/*
 * Shows a hole's table document in a record grid and follows the hole's row. The constructor
 * builds the grid, and setHole() then compares each new row with the title and lock text last
 * shown: a new title builds another grid in the old one's place, while a new lock text alone is
 * handed to the grid already there.
 */
#include "app/desktop/workspace/hole_table_page.h"

#include "app/desktop/desktop_document.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/view/column_presets.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/desktop/workspace/document_title.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/text_tools/log_text_tools.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/json_values.h"

#include <QApplication>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

std::optional<QString> tableLockText(const LocationOnDevice& hole)
{
    // Another device's claim is tested first, so a hole both held and locked reads as held.
    if (hole.heldElsewhere())
        return QStringLiteral("held by ") + hole.claim->deviceName.value_or(QStringLiteral("another device"));
    if (kit::readBool(hole.data(), "is_locked") == true)
        return QStringLiteral("locked in the office");
    return std::nullopt;
}

HoleTablePage::HoleTablePage(const WorkspaceContext& context, const DesktopDocument& document,
    const LocationOnDevice& hole, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , document_(document)
{
    setObjectName(QStringLiteral("hole-table-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build(hole);
}

void HoleTablePage::setHole(const LocationOnDevice& hole)
{
    const QString title = documentTitle(document_, &hole, context_.services.reference().reference().get());
    // The title is tested first because build() takes over the lock text as well, so one build
    // covers a change of both.
    if (title != title_) {
        build(hole);
    } else if (const std::optional<QString> lock = tableLockText(hole); lock != lock_) {
        // The same grid says it: one built anew would take the keys from the user typing in it.
        lock_ = lock;
        grid_->setLockText(lock_);
    }
}

void HoleTablePage::build(const LocationOnDevice& hole)
{
    title_ = documentTitle(document_, &hole, context_.services.reference().reference().get());
    lock_ = tableLockText(hole);
    // The handle is null for kinds without a grid, so this page must be made for a table document.
    // A rebuild asks for the handle of the same document again.
    GridHandle& handle = *gridOf(context_.grids, document_);
    DocumentsController& documents = context_.documents;
    // Captured by value below, so the edit callback does not depend on the page's own member.
    const DesktopDocument document = document_;
    auto* grid = new RecordGrid(RecordGridConfig{
        .controller = handle.controller(),
        .prefs = handle.prefs(),
        .store = context_.store,
        .title = title_,
        .lockText = lock_,
        .onEdited = [&documents, document] { documents.keep(document); },
        .headerActions = {new ColumnPresetsButton(
            handle, schemaPresets(context_.services.reference().reference().get(), document_.recordType, false))},
        .textTools = &LogTextTools::of(context_.store),
    });
    if (grid_) {
        const QWidget* focused = QApplication::focusWidget();
        // The focus is looked up while the old grid still exists; once it is deleted, nothing
        // tells whether the user was typing in it.
        const bool typing = focused && grid_->isAncestorOf(focused);
        // The new grid takes over the old one's place in the layout before the old one is deleted,
        // as replacing does not delete it.
        layout()->replaceWidget(grid_, grid);
        delete grid_;
        if (typing)
            grid->table()->setFocus(Qt::OtherFocusReason);
    } else {
        layout()->addWidget(grid);
    }
    grid_ = grid;
    // The proxy and the shared grid key are set on every build, since the grid they named before
    // is gone.
    setFocusProxy(grid->table());
    context_.gridKey.grid = grid;
}

} // namespace drelk

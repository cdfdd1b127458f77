/*
 * Shows one page at a time beneath the tab strip, following the open documents and the active one.
 * Each change signal from the documents controller runs a rebuild, which compares the active
 * document's id with the one on show and swaps the page only when they differ. Replaced pages wait
 * in a retired list, and every rebuild sweeps that list before it creates a new page.
 */
#include "app/desktop/workspace/document_area.h"

#include "app/desktop/documents_controller.h"
#include "app/desktop/workspace/document_tab_strip.h"
#include "app/desktop/workspace/document_view.h"
#include "core/src/ui/design_colours.h"

#include <QPainter>
#include <algorithm>
#include <QVBoxLayout>

namespace drelk {

DocumentArea::DocumentArea(const WorkspaceContext& context, kit::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , strip_(new DocumentTabStrip(context, clock, this))
{
    setObjectName(QStringLiteral("document-area"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(strip_);
    connect(&context.documents, &DocumentsController::changed, this, &DocumentArea::rebuild);
    connect(&context.documents, &DocumentsController::focusWanted, this, [this] {
        if (page_)
            page_->setFocus(Qt::OtherFocusReason);
    });
    // The signal only reports later changes, so the first page has to be made here.
    rebuild();
}

DocumentArea::~DocumentArea() = default;

QWidget* DocumentArea::pageFor(const WorkspaceContext& context, const DesktopDocument& document)
{
    if (document.isHole())
        return new DocumentView(context, document);
    return context.pages.page(context, PageRequest{.document = document});
}

void DocumentArea::rebuild()
{
    // A page replaced while its document stays open goes once the event that replaced
    // it has ended; the page of a closed document goes at once, before anything can reach
    // a grid it still holds (grids are closed after their tabs).
    const auto& open = context_.documents.open();
    const auto isOpen = [&open](const std::optional<DesktopDocument>& document) {
        // No document counts as not open, so the projects page shown without an active document is
        // deleted at once when replaced.
        return document && std::find(open.begin(), open.end(), *document) != open.end();
    };
    const std::optional<DesktopDocument> active = context_.documents.activeDocument();
    const QString key = active ? active->id() : QString();
    const bool replace = !page_ || key_ != key;
    if (page_ && replace) {
        layout()->removeWidget(page_);
        page_->hide();
        retired_.emplace_back(shown_, page_);
    }
    std::erase_if(retired_, [&](const auto& entry) {
        if (entry.second && !isOpen(entry.first))
            delete entry.second.data();
        else if (entry.second)
            entry.second->deleteLater();
        // Deleting clears the guarded pointer, so that entry drops out now. A deferred page stays
        // listed: switch from A to B, then close A before A's page has gone, and the next sweep
        // still deletes it immediately.
        return !entry.second;
    });
    // Returns only after the sweep, because closing a background document leaves the key
    // unchanged.
    if (!replace)
        return;
    key_ = key;
    shown_ = active;
    page_ = active ? pageFor(context_, *active)
                   : context_.pages.page(context_, PageRequest{.document = DesktopDocument{.kind = DocumentKind::projects}});
    page_->setObjectName(page_->objectName().isEmpty() ? QStringLiteral("document-page") : page_->objectName());
    static_cast<QVBoxLayout*>(layout())->addWidget(page_, 1);
}

void DocumentArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kit::themeSurface(this));
}

} // namespace drelk

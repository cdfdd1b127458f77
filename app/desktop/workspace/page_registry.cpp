/*
 * Runs the factory registered for a document kind or pane with the caller's context and returns
 * the widget it makes. A slot with no factory and a factory that returns null end in the same
 * placeholder, so callers can use the result without a null check.
 */
#include "app/desktop/workspace/page_registry.h"

#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"

namespace drelk {

void PageRegistry::add(DocumentKind kind, PageFactory factory)
{
    pages_[kind] = std::move(factory);
}

QWidget* PageRegistry::page(const WorkspaceContext& context, const PageRequest& request) const
{
    const auto entry = pages_.find(request.document.kind);
    if (entry == pages_.end())
        return missing();
    QWidget* page = entry->second(context, request);
    return page ? page : missing();
}

QWidget* PageRegistry::tree(const WorkspaceContext& context, const TreeActions& actions) const
{
    // Calling an empty std::function throws, so the slot is tested before it is run.
    QWidget* tree = tree_ ? tree_(context, actions) : nullptr;
    return tree ? tree : missing();
}

QWidget* PageRegistry::pagePreview(const WorkspaceContext& context, const QString& holeUuid) const
{
    QWidget* preview = preview_ ? preview_(context, holeUuid) : nullptr;
    return preview ? preview : missing();
}

QWidget* PageRegistry::bottomPanel(const WorkspaceContext& context) const
{
    QWidget* pane = bottom_ ? bottom_(context) : nullptr;
    return pane ? pane : missing();
}

QWidget* PageRegistry::logPane(const WorkspaceContext& context) const
{
    QWidget* pane = log_ ? log_(context) : nullptr;
    return pane ? pane : missing();
}

QWidget* PageRegistry::missing()
{
    // A new placeholder without a parent is made on each call, so several panes can show one at
    // once.
    auto* empty = new kit::EmptyState(kit::icons::file(), missingTitle, missingMessage);
    empty->setObjectName(QStringLiteral("page-not-in-build"));
    return empty;
}

} // namespace drelk

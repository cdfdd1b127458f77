#pragma once
// The middle of the desktop window: the strip of document tabs over the page of the
// active document, each page under its document's id so that it keeps its state while
// its document stays active. With no document open it shows the projects list.

#include "app/desktop/workspace/page_registry.h"
#include "core/src/clock.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class DocumentTabStrip;

class DocumentArea : public QWidget {
    Q_OBJECT
public:
    // The context must outlive the area.
    explicit DocumentArea(const WorkspaceContext& context, kit::Clock& clock = kit::Clock::system(),
        QWidget* parent = nullptr);
    ~DocumentArea() override;

    DocumentTabStrip* tabStrip() const { return strip_; }
    QWidget* page() const { return page_; }
    // The id of the document the page is for; empty for the projects list of no document.
    const std::optional<QString>& pageKey() const { return key_; }

    // The page for a document: a hole document's page through its hole's watch, any
    // other straight from the registry.
    static QWidget* pageFor(const WorkspaceContext& context, const DesktopDocument& document);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    const WorkspaceContext& context_;
    DocumentTabStrip* strip_;
    QPointer<QWidget> page_;
    std::optional<QString> key_;
    // The document of the page shown, for telling whether it was closed.
    std::optional<DesktopDocument> shown_;
    // Pages replaced and not yet gone, with their documents.
    std::vector<std::pair<std::optional<DesktopDocument>, QPointer<QWidget>>> retired_;
};

} // namespace drelk

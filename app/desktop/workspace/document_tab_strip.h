#pragma once
// The strip of document tabs, one per open document in order, named from the device's
// holes, projects and sections, which it watches. The active tab is scrolled into view
// whenever another document becomes active, and kept in view when the strip or its row
// changes size.

#include "app/desktop/workspace/document_title.h"
#include "app/desktop/workspace/page_registry.h"
#include "core/src/clock.h"
#include "core/src/db/subscription.h"

#include <QWidget>
#include <optional>
#include <vector>

class QScrollArea;

namespace kit {
class OfficeDocumentTab;
}

namespace drelk {

class DocumentTabStrip : public QWidget {
    Q_OBJECT
public:
    DocumentTabStrip(const WorkspaceContext& context, kit::Clock& clock, QWidget* parent = nullptr);
    ~DocumentTabStrip() override;

    const std::vector<kit::OfficeDocumentTab*>& tabs() const { return tabs_; }
    QStringList titles() const;
    QScrollArea* scrollArea() const { return scroll_; }
    // How often the strip scrolled a tab into view.
    int reveals() const { return reveals_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // Scrolls the active tab fully into view, sliding there or at once.
    void reveal(bool animate);

    const WorkspaceContext& context_;
    kit::Clock& clock_;
    TabNames names_;
    QScrollArea* scroll_;
    QWidget* row_;
    std::vector<kit::OfficeDocumentTab*> tabs_;
    std::optional<DesktopDocument> revealed_;
    int reveals_ = 0;
    bool revealing_ = false;
    kit::Subscription sections_;
    kit::Subscription projects_;
    kit::Subscription holes_;
};

} // namespace drelk

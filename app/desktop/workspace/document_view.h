#pragma once
// The page of a hole document: watches the document's hole, shows nothing until the
// watch first answers, a notice when the hole is no longer on the device, and otherwise
// the registered page built with the hole row, again on every change of the row (a
// `HoleView` takes the row itself). The view's focus goes to its page.

#include "app/data/rows_on_device.h"
#include "app/desktop/workspace/page_registry.h"
#include "core/src/db/subscription.h"

#include <QPointer>
#include <QWidget>

namespace drelk {

class DocumentView : public QWidget {
    Q_OBJECT
public:
    static inline const QString goneText = QStringLiteral("This hole is no longer on this device.");

    DocumentView(const WorkspaceContext& context, const DesktopDocument& document, QWidget* parent = nullptr);
    ~DocumentView() override;

    // The page shown now: the document's page, the notice, or null before the first answer.
    QWidget* page() const { return page_; }

private:
    void answered(const std::optional<LocationOnDevice>& hole);
    void place(QWidget* page);

    const WorkspaceContext& context_;
    DesktopDocument document_;
    QPointer<QWidget> page_;
    bool gone_ = false;
    kit::Subscription hole_;
};

} // namespace drelk

#pragma once
// The page of a hole's table document: the record grid of the document's grid, titled
// after the document, read-only with a lock text while the hole is locked in the office
// or held by another device. An edit keeps a preview tab. A changed hole row builds the
// grid again only when its title or lock text changed.

#include "app/data/rows_on_device.h"
#include "app/desktop/workspace/page_registry.h"

#include <QWidget>
#include <optional>

namespace drelk {

class RecordGrid;

// "held by " + the claiming device (or "another device") while another device holds the
// claim; "locked in the office" for a locked hole held by no other device; none else.
std::optional<QString> tableLockText(const LocationOnDevice& hole);

class HoleTablePage : public QWidget, public HoleView {
    Q_OBJECT
public:
    HoleTablePage(const WorkspaceContext& context, const DesktopDocument& document, const LocationOnDevice& hole,
        QWidget* parent = nullptr);

    void setHole(const LocationOnDevice& hole) override;
    RecordGrid* grid() const { return grid_; }

private:
    void build(const LocationOnDevice& hole);

    WorkspaceContext context_;
    DesktopDocument document_;
    QString title_;
    std::optional<QString> lock_;
    RecordGrid* grid_ = nullptr;
};

} // namespace drelk

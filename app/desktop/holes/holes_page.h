#pragma once
// The holes document of a project: every hole of its investigations as a row of the
// record grid over the workspace's holes grid, with the Columns menu of six presets.
// The grid handle belongs to the workspace's grid handles and outlives the page; the
// page holds only its subscription to the projects on this computer.

#include "app/desktop/desktop_document.h"
#include "app/desktop/grid/view/column_presets.h"
#include "app/desktop/holes/hole_services.h"
#include "core/src/db/subscription.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QLabel;

namespace kit {
class DeviceStore;
}

namespace drelk {

class CellTextTools;
class DocumentsController;
class GridHandle;
class GridHandles;
class RecordGrid;
struct ProjectOnDevice;

class HolesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* goneText = "This project is no longer on this computer.";
    static constexpr const char* loadingText = "Loading the holes…";
    static constexpr const char* finalText = "every log of this project is final";

    // The six presets of the Columns menu, in their order; the workspace's commands
    // apply them by name (`ColumnPresetsButton::apply`).
    static const ColumnPresets& presets();

    // `store` is the device store the grid handles were made over.
    HolesPage(HoleServices services, DesktopDocument document, GridHandles& handles, DocumentsController& documents,
              kit::DeviceStore& store, const CellTextTools* textTools = nullptr, QWidget* parent = nullptr);
    ~HolesPage() override;

    const DesktopDocument& document() const { return document_; }
    GridHandle& handle() const { return handle_; }
    // The grid shown; null while the project is gone. The workspace's grid commands
    // reach the grid through it.
    RecordGrid* grid() const { return grid_; }
    QString title() const;
    std::optional<QString> lockText() const;
    // The centred text shown instead of the grid (the project gone, or its holes still
    // coming), empty while the grid shows.
    QString emptyText() const;

private:
    void show(const std::vector<ProjectOnDevice>& projects);
    void rebuild();

    HoleServices services_;
    const DesktopDocument document_;
    GridHandle& handle_;
    DocumentsController& documents_;
    kit::DeviceStore& store_;
    const CellTextTools* textTools_;

    bool arrived_ = false;
    bool gone_ = false;
    std::optional<QString> name_;
    bool hasLogs_ = false;
    struct Shown {
        QString title;
        std::optional<QString> lock;
        QString empty;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;

    RecordGrid* grid_ = nullptr;
    QLabel* empty_label_ = nullptr;
    kit::Subscription projects_;
};

} // namespace drelk

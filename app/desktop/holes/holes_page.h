#pragma once
// The holes document of a project: every hole of its investigations as a row of the
// record grid over the workspace's holes grid, with the Columns menu of six presets.
// The grid handle belongs to the workspace's grid handles and outlives the page; the
// page holds only its subscription to the projects on this computer.

#include "app/desktop/desktop_document.h"
#include "app/desktop/holes/hole_services.h"
#include "core/src/db/subscription.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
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

// A named set of columns: the preset's name and the keys of the columns it shows.
using ColumnPreset = std::pair<QString, QStringList>;

// Makes the Columns menu of a grid from its handle and presets; the workspace passes it.
using ColumnsMenuMaker = std::function<QWidget*(GridHandle& handle, const std::vector<ColumnPreset>& presets)>;

class HolesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* goneText = "This project is no longer on this computer.";
    static constexpr const char* finalText = "every log of this project is final";

    // The six presets in their order.
    static const std::vector<ColumnPreset>& presets();

    // `store` is the device store the grid handles were made over. Without a maker there
    // is no Columns menu.
    HolesPage(HoleServices services, DesktopDocument document, GridHandles& handles, DocumentsController& documents,
              kit::DeviceStore& store, ColumnsMenuMaker columnsMenu = {}, const CellTextTools* textTools = nullptr,
              QWidget* parent = nullptr);
    ~HolesPage() override;

    const DesktopDocument& document() const { return document_; }
    GridHandle& handle() const { return handle_; }
    // The grid shown; null while the project is gone. The workspace's grid commands
    // reach the grid through it.
    RecordGrid* grid() const { return grid_; }
    QString title() const;
    std::optional<QString> lockText() const;
    // The centred text shown instead of the grid, empty while the grid shows.
    QString emptyText() const;

private:
    void show(const std::vector<ProjectOnDevice>& projects);
    void rebuild();

    HoleServices services_;
    const DesktopDocument document_;
    GridHandle& handle_;
    DocumentsController& documents_;
    kit::DeviceStore& store_;
    ColumnsMenuMaker columnsMenu_;
    const CellTextTools* textTools_;

    bool arrived_ = false;
    bool gone_ = false;
    std::optional<QString> name_;
    bool hasLogs_ = false;
    struct Shown {
        QString title;
        std::optional<QString> lock;
        bool gone = false;
        bool operator==(const Shown&) const = default;
    };
    std::optional<Shown> shown_;

    RecordGrid* grid_ = nullptr;
    QLabel* gone_label_ = nullptr;
    kit::Subscription projects_;
};

} // namespace drelk

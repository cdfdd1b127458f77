#pragma once
// What the fence page and the 3D site page have alike: the toolbar (title, the view
// presets, "Fit", room for more and the "Export" menu), the status line under the canvas,
// the style sheet of the page's areas, and, without widgets, the project's holes picked
// from the holes of every investigation and the records map indexed by hole.

#include "app/data/repository.h"
#include "app/log/scene3d/fence_painter.h"
#include "core/src/office/folding_bar.h"

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace drelk {

class ElidedLabel;

// A view preset of the toolbar.
struct FencePreset {
    QString label;
    double pitch;
    double yaw;
};

// "Plan", "From the south", "From the east", "Oblique".
const std::vector<FencePreset>& fencePresets();

struct FenceToolbarActions {
    std::function<void(const FencePreset&)> preset;
    std::function<void()> fit;
    // "png" or "pdf".
    std::function<void(const QString& format)> exportAs;
};

// The toolbar's widgets; in one row, whose items fold into its "More" panel in a narrow
// window (the presets first, then the export, then "Fit" and the page's own; never the title).
struct FenceToolbar {
    kit::FoldingBar* bar = nullptr;
    QLabel* title = nullptr;
    std::vector<QPushButton*> presets;
    QPushButton* fit = nullptr;
    QPushButton* exportButton = nullptr;
    QMenu* exportMenu = nullptr;

    QPushButton* preset(const QString& label) const;
};

// The names are `prefix` + "Toolbar", "Title" and "Export"; `extra` (the page's own
// widgets) stand between "Fit" and "Export".
FenceToolbar fenceToolbar(const QString& prefix, FenceToolbarActions actions, const std::vector<QWidget*>& extra = {});

// The status line: 22 high, its text cut with an ellipsis. Named `prefix` + "Status" and
// `prefix` + "StatusText".
std::pair<QWidget*, ElidedLabel*> fenceStatusLine(const QString& prefix);

// The style sheet of the page's body, toolbar, panel, status line and empty text, each
// named by `prefix` as above, in the theme of `context`.
QString fenceBodyStyle(const QWidget* context, const QString& prefix);

// The project of that uuid, its holes from every investigation of the project, and their
// uuids in that order.
struct ProjectHoles {
    std::optional<ProjectOnDevice> project;
    std::vector<LocationOnDevice> holes;
    QStringList uuids;
};
ProjectHoles projectHoles(const std::optional<std::vector<ProjectOnDevice>>& projects, const QString& projectUuid,
                          const Repository::HolesByInvestigation& groups);

// The records map (hole uuid to its records by type) indexed once instead of scanned per
// hole; the entries point into `records`.
QHash<QString, const kit::Json*> recordsByHole(const kit::Json& records);

} // namespace drelk

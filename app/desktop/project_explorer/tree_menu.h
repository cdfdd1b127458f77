#pragma once
// The menus of the project tree's rows: every item a row offers (make a hole, an
// investigation, a section; open a view as a kept tab; export; archive; replicate;
// release a claim), the make menu of the "New…" button (the items that make something),
// and popping either up.

#include "app/desktop/project_explorer/tree_node.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QMenu;
class QWidget;

namespace drelk {

struct TreeMenuItem {
    QString label;
    std::function<void()> action;
    bool isNew = false;
};

// What the items do, in the workspace's and the services' terms.
struct TreeMenuActions {
    std::function<void(const Investigation& log, const QString& locationType)> newHole;
    std::function<void(const ProjectOnDevice& project)> newLog;
    std::function<void(const ProjectOnDevice& project)> openProject;
    std::function<void(const ProjectOnDevice& project)> archiveProject;
    std::function<void(const ProjectOnDevice& project)> newSection;
    std::function<void(const ProjectOnDevice& project)> newFence;
    // Shows a document as a kept tab.
    std::function<void(const DesktopDocument& document)> showKept;
    // The pane's choosing of a row with keep: selects it and keeps its document's tab.
    std::function<void(const TreeNode& row)> chooseKept;
    // The log sheets export: file name, investigation uuids, labels of the investigations.
    std::function<void(const QString& fileName, const QStringList& logs,
                       const std::vector<std::pair<QString, QString>>& labels)>
        logSheets;
    // The AGS export: file name, investigation uuid, hole uuids (empty: all).
    std::function<void(const QString& fileName, const QString& log, const QStringList& holes)> exportAgs;
    std::function<void(const LocationOnDevice& hole)> replicate;
    // Whether this device is editing the hole, and giving up its claim.
    std::function<bool(const QString& holeUuid)> editing;
    std::function<void(const QString& holeUuid)> release;
};

// The items of the row, in order; empty for a heading or a row that offers nothing.
std::vector<TreeMenuItem> treeMenu(const TreeNode& row, const TreeMenuActions& actions);
// Whether a project or investigation row has a make menu (a "New…" button).
bool treeMakes(const TreeNode& row, const TreeMenuActions& actions);
// "number" of the investigation's document as text, "log" without one.
QString logNumber(const Investigation& log);

// Pops the row's menu (only its make items with `onlyNew`) up at the global position,
// with a separator between the make items and the others; the chosen item's action runs
// when it is triggered. Null, and nothing shown, when the menu would be empty.
QMenu* showTreeMenu(QWidget* parent, const TreeNode& row, const TreeMenuActions& actions, QPoint global,
                    bool onlyNew = false);

} // namespace drelk

#pragma once
// One row of the project tree: what it shows (label, detail, icon, depth), what it stands
// for (project, investigation, hole, document) and its marks (unsent, held elsewhere).
// Row ids key the pane's expansion and selection: "project:" + uuid, "log:" + uuid,
// "hole:" + uuid + "/table:" + type, ...

#include "app/data/rows_on_device.h"
#include "app/desktop/desktop_document.h"

#include <QString>
#include <optional>

namespace drelk {

enum class TreeNodeKind { project, log, hole, item, heading };

// Roles of the two-tone icons the rows carry.
enum class TreeIcon {
    closedFolder,
    openFolder,
    document,
    borehole,
    testPit,
    pin,
    layers,
    table,
    picture,
    map,
    chart,
    cube,
    report,
    section,
};

struct TreeNode {
    QString id{};
    int depth = 0;
    QString label{};
    TreeNodeKind kind = TreeNodeKind::item;
    std::optional<ProjectOnDevice> project{};
    std::optional<QString> detail{};
    std::optional<TreeIcon> icon{};
    bool expandable = false;
    std::optional<DesktopDocument> document{};
    std::optional<LocationOnDevice> hole{};
    std::optional<Investigation> log{};
    bool unsent = false;
    std::optional<QString> lockedBy{};
    // A new hole whose creation the server refused: not on the server until the review
    // settles it.
    bool refused = false;
};

} // namespace drelk

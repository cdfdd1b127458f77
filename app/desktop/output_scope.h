#pragma once
// What the output commands act on: one hole, one investigation or a whole project, with
// the words the status bar shows for it, the file name stem the exports propose and the
// holes the export dialogs start with ticked. Worked from the workspace's values.

#include "app/data/rows_on_device.h"
#include "core/src/json_fwd.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <unordered_map>

namespace drelk {

struct OutputScope {
    // The one investigation the scope stands for, when there is one.
    std::optional<QString> investigation{};
    QString label{};
    // The uuids of the investigations in the scope.
    QStringList logs{};
    QString stem{};
    // None leaves the choice to the dialog.
    std::optional<QSet<QString>> ticked{};
};

// Investigation uuid → its document; hole uuid → the hole.
using InvestigationDocuments = std::unordered_map<QString, kit::Json>;
using HolesOnDevice = std::unordered_map<QString, LocationOnDevice>;

// `activeHole` and `activeProject` may be null; `chosenInvestigation` is the tree's
// choice of an investigation.
OutputScope outputScope(const LocationOnDevice* activeHole, const ProjectOnDevice* activeProject,
    const std::optional<QString>& chosenInvestigation, const InvestigationDocuments& investigations,
    const HolesOnDevice& holes);

} // namespace drelk

#pragma once
// The body of the backstage's "Info" page: the project the ribbon acts on, with its
// number, job number (when it has one), investigations, holes and whether the server
// has it yet.

#include "app/desktop/output_scope.h"

#include <QString>
#include <optional>

class QWidget;

namespace drelk {

// `project` may be null. `syncStopped`, when given, is why this device cannot sync with
// the server now: a project the server has is then not shown as synced.
QWidget* projectInfo(const ProjectOnDevice* project, const HolesOnDevice& holes,
    const std::optional<QString>& syncStopped = std::nullopt);

} // namespace drelk

#pragma once
// The body of the backstage's "Info" page: the project the ribbon acts on, with its
// number, job number (when it has one), investigations, holes and whether the server
// has it yet.

#include "app/desktop/output_scope.h"

class QWidget;

namespace drelk {

// `project` may be null.
QWidget* projectInfo(const ProjectOnDevice* project, const HolesOnDevice& holes);

} // namespace drelk

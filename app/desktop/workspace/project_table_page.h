#pragma once
// The page of a project-wide table document: the record grid of one record type over all
// holes of the project, titled by the record type and " · all holes". An edit keeps a
// preview tab.

#include "app/desktop/workspace/page_registry.h"

namespace drelk {

QWidget* projectTablePage(const WorkspaceContext& context, const DesktopDocument& document);

} // namespace drelk

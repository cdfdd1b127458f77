#pragma once
// The grids of documents: what opens the grid of a table, holes or project table
// document, and that grid itself.

#include "app/desktop/desktop_document.h"
#include "app/grid/open/grid_handles.h"

namespace drelk {

GridDocument gridDocument(const DesktopDocument& document);

// The grid of a table, holes or project table document, opened at its first use; null
// for documents of other kinds.
GridHandle* gridOf(GridHandles& grids, const DesktopDocument& document);

} // namespace drelk

#pragma once
// The grids of documents: what opens the grid of a table, holes or project table
// document, that grid itself, and closing documents together with their grids.

#include "app/desktop/desktop_document.h"
#include "app/grid/open/grid_handles.h"

namespace drelk {

class DocumentsController;

GridDocument gridDocument(const DesktopDocument& document);

// The grid of a table, holes or project table document, opened at its first use; null
// for documents of other kinds.
GridHandle* gridOf(GridHandles& grids, const DesktopDocument& document);

// Closes the document's tab, then its grid: the page goes with its tab, before the grid
// it shows.
void closeWithGrid(DocumentsController& documents, GridHandles& grids, const DesktopDocument& document);
// Closes every tab of the hole, then their grids.
void closeHole(DocumentsController& documents, GridHandles& grids, const QString& holeUuid);

} // namespace drelk

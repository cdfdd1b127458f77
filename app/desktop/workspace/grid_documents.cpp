/*
 * Translates desktop documents into the form the grid handles take, and picks the handle call that
 * fits a document's kind.
 */
#include "app/desktop/workspace/grid_documents.h"

#include <nlohmann/json.hpp>

namespace drelk {

GridDocument gridDocument(const DesktopDocument& document)
{
    // An empty hole uuid becomes no uuid at all, so that a document without a hole is not taken
    // for one with a blank key.
    return GridDocument{
        .id = document.id(),
        .document = document.toJson(),
        .locationUuid = document.locationUuid.isEmpty() ? std::nullopt : std::optional(document.locationUuid),
        .projectUuid = document.projectUuid,
        .recordType = document.recordType,
        .view = document.view,
    };
}

// The handle stays with the grid handles; callers must not delete it.
GridHandle* gridOf(GridHandles& grids, const DesktopDocument& document)
{
    switch (document.kind) {
    case DocumentKind::table:
        return &grids.of(gridDocument(document));
    case DocumentKind::holes:
        return &grids.holes(gridDocument(document));
    case DocumentKind::projectTable:
        return &grids.projectTable(gridDocument(document));
    default:
        return nullptr;
    }
}

} // namespace drelk

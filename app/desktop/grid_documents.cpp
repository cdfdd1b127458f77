/*
 * Turns a desktop document into the request its grid is opened with, picks the kind of grid from
 * the document's kind, and closes tabs ahead of the grids they show. The request carries the
 * document's id, and the grid is later closed by that same id.
 */
#include "app/desktop/grid_documents.h"

#include "app/desktop/documents_controller.h"

#include <nlohmann/json.hpp>

namespace drelk {

GridDocument gridDocument(const DesktopDocument& document)
{
    return GridDocument{
        .id = document.id(),
        .document = document.toJson(),
        .locationUuid = document.locationUuid.isEmpty() ? std::nullopt : std::optional(document.locationUuid),
        .projectUuid = document.projectUuid,
        .recordType = document.recordType,
        .view = document.view,
    };
}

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

void closeWithGrid(DocumentsController& documents, GridHandles& grids, const DesktopDocument& document)
{
    documents.close(document);
    grids.close(document.id());
}

void closeHole(DocumentsController& documents, GridHandles& grids, const QString& holeUuid)
{
    // The ids are gathered before the tabs close, since the list of open documents is what tells
    // which grids belong to the hole.
    QStringList ids;
    for (const DesktopDocument& document : documents.open())
        if (document.locationUuid == holeUuid)
            ids << document.id();
    documents.closeLocation(holeUuid);
    for (const QString& id : ids)
        grids.close(id);
}

} // namespace drelk

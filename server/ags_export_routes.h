#pragma once
// AGS 4 files of the investigations the server holds (ags_writer.h).
//
//   GET /api/v1/investigations/{uuid}/ags[?locations=<uuid>,<uuid>…] (bearer token)
//       → 200 the AGS text of the investigation's live holes, or of the listed ones
//         only; 404 "not_found" for an investigation the server does not hold live.
namespace server {

class Routes;
struct ServerContext;

void registerAgsExportRoutes(Routes& routes, ServerContext& context);

} // namespace server

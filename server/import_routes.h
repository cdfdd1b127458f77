#pragma once
// Files this server is asked to read into drafts. It reads none of them: a gINT file is
// refused at once, and a reading job for PDF logs or handwritten field sheets is made
// already failed, its error saying so, so the program's progress shows the reason.
//
//   POST /api/v1/imports/gint (multipart "file"; bearer token)
//       → 422 "This server cannot read these files; export the log as AGS 4."
//   POST /api/v1/investigations/{uuid}/log-imports (multipart "file"; bearer token)
//       → 201 {"id", "status": "failed", "error"}; 404 unless the investigation is live.
//   GET  /api/v1/investigations/{uuid}/log-imports/{id} → 200 the same job.
//   POST /api/v1/locations/{uuid}/ai-imports {"reference_uuids": [sheet uuids]}
//       → 201 {"ai_import": {"uuid", "status": "failed", "error", "stalled": false}};
//         404 unless the hole is live; 422 unless every uuid is one of the hole's
//         uploaded field sheets.
//   GET  /api/v1/locations/{uuid}/ai-imports/{job uuid} → 200 {"ai_import": the job}.

#include <string>

namespace SQLite {
class Database;
}

namespace server {

class Routes;
struct ServerContext;

void registerImportRoutes(Routes& routes, ServerContext& context);

// Throws 404 "not_found" unless the investigation `uuid` is one of the server's live rows.
void requireInvestigation(SQLite::Database& db, const std::string& uuid);

} // namespace server

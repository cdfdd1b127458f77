#pragma once
// The workspace settings that administrators keep on the server: log sheet templates
// with their versions, the log sheet settings, the material symbols and the project
// types. Every write also rewrites the reference document that "/sync/bootstrap" serves
// (its other keys kept): "log_templates" (each with its "versions"), the seven
// "borehole_logging" keys of the sheet settings, the active "ground_patterns" and
// "project_types". A new workspace starts with the standard material symbols and the
// reference's "ground_material_types" (the common soils and rocks).
//
// Reading is open to every signed-in user; "can_edit" is true, and writes are allowed,
// only for the users made workspace administrators (`grantAdmin`); others get 403
// "forbidden". Bodies that break a rule get 422 with field errors; an unknown uuid 404.
//
//   GET    /api/v1/log-templates → {"templates": [{"uuid", "name", "base_key", "version",
//          "options"}], "can_edit"}
//   POST   /api/v1/log-templates {"name", "base_key", "document", "options"} → 201
//          {"template": {...}} (version 1)
//   PUT    /api/v1/log-templates/{uuid} (same body) → 200 {"template"}: a new version
//   DELETE /api/v1/log-templates/{uuid} → 200 {}
//   GET    /api/v1/log-sheet-settings → the settings with "default_sample_codes",
//          "templates" (built-ins and workspace templates), "code_values",
//          "defect_type_values" and "can_edit"
//   PUT    /api/v1/log-sheet-settings {"footnote", "placeholders", "sample_codes",
//          "template", "codes", "header_fields", "defect_types"} → 200 {}; header fields
//          and defect types without a key are given one
//   GET    /api/v1/material-symbols → {"catalogue": {"patterns": [...]},
//          "standard_symbols", "can_edit"}
//   POST   /api/v1/material-symbols {symbol} → 201 {"symbol"}
//   PUT    /api/v1/material-symbols/{uuid} {symbol} → 200 {"symbol"} (its code stays)
//   PUT    /api/v1/ground-log/project-types {"types": object or null} → 200 {}
#include <string>

namespace server {

class Database;
class Routes;
struct ServerContext;

void registerSettingsRoutes(Routes& routes, ServerContext& context);

// Makes the user of the e-mail address (now or once they sign up) a workspace
// administrator. Works while the server runs.
void grantAdmin(Database& database, std::string email);

} // namespace server

#pragma once
// Approved laboratory values of a project's samples, for its charts.
//
//   GET /api/v1/projects/{uuid}/lab-values (bearer token)
//       → 200 {"samples": [{"location_uuid", "sample_number", "top_depth", "values"}]}:
//         one element per sample record held under the project's live holes that has
//         approved values, in the order the rows reached the server. A project that is
//         not a live row answers 404 "not_found".
//
// The values are entered by the command
//   drelk-server lab-values --data <folder> --sample <uuid> --status <status> --values <json>
// which stores the JSON object of values of one sample under one status (replacing what
// that status held) and works while the server runs.
#include <string>

namespace server {

class Database;
class Routes;
struct ServerContext;

void registerLabValueRoutes(Routes& routes, ServerContext& context);

// Stores `values` (JSON object text) for the sample under `status`; throws
// std::invalid_argument when the text is not a JSON object of numbers, or the sample
// or status is empty.
void storeLabValues(Database& database, const std::string& sample, const std::string& status,
                    const std::string& values);

} // namespace server

#pragma once
// The AGS check of the program's import and export (ags_check.h).
//
//   POST /api/v1/ags/check {"text": the whole AGS text} (bearer token)
//       → 200 {"label", "count", "breaches": [{"desc", "group", "line", "rule"}]};
//         422 with a field error when "text" is no text. The body may be as large as
//         the server takes any body (a 30 MB file and more).

#include <optional>
#include <string>
#include <string_view>

namespace server {

class Routes;
struct ServerContext;

void registerAgsRoutes(Routes& routes, ServerContext& context);

// The "text" of a check's body, in the body's own buffer when the body is {"text": …}
// alone; none when it has no text there. A body that is not a JSON object is an
// HttpError 400.
std::optional<std::string> agsTextOfBody(std::string body);

} // namespace server

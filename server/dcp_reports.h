#pragma once
// DCP tests on the server: the readings of a pushed test worked out from its scale
// readings, and its one-page PDF report.
//
//   GET /api/v1/dcp-tests/{uuid}/pdf (bearer token)
//       → 200 application/pdf: the test's hole, start depth and each reading's depths,
//         blows and millimetres per blow, and that this server works out no CBR.
//         A test the server does not hold answers 404 "not_found".
#include "server/http.h"

#include <string>

namespace server {

class Routes;
struct ServerContext;

void registerDcpReportRoutes(Routes& routes, ServerContext& context);

// Adds to each of the test's "readings" its "sequence" (1, 2, …), "cumulative_penetration_mm"
// ("scale_reading_mm" less "initial_reading_mm"), "penetration_increment_mm" (from the
// reading before) and "dcpi_mm_per_blow" (the increment over "blow_increment").
// Readings without a scale reading are left as they are.
void workOutDcpReadings(Json& test);

// The report of a stored test; `hole` is the identifier of its hole (may be empty).
std::string dcpReportPdf(const Json& test, const std::string& hole);

} // namespace server

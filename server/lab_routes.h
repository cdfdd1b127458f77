#pragma once
// The laboratory: its catalogue, requests of a hole's samples, and their results.
//
//   GET  /api/v1/lab/options (bearer token)
//       → 200 the catalogue kept in the server's settings under "lab_catalogue" (a
//         built-in one until replaced): {"available", "laboratories": [{"id", "name"}],
//         "methods": [{"id", "label", "test"}], "priorities": {key: label}}.
//   POST /api/v1/lab/requests {"laboratory", "priority", "due_at"?, "client_reference"?,
//         "instructions"?, "samples": [{"sample", "methods": [ids]}]} (bearer token)
//       → 201 {"request": {"uuid", "number", "status"}, "samples": {sample uuid: [result]}}
//         with every result of the hole's samples; the request is numbered "LR-" and
//         four digits or more. 422 with field errors for an unknown laboratory, priority,
//         method or sample, a malformed due date, or samples of more than one hole.
//   GET  /api/v1/locations/{uuid}/lab-results (bearer token)
//       → 200 {"samples": {sample uuid: [result, ...]}}: the tests requested of the hole's
//         samples, each "expected" until a laboratory reports. A hole the server does
//         not hold answers 404 "not_found".
//
// For tests, only when the environment variable DRELK_TEST_FAULTS is "1":
//   PUT  /api/v1/test/lab-catalogue {catalogue} replaces the catalogue.

namespace server {

class Routes;
struct ServerContext;

void registerLabRoutes(Routes& routes, ServerContext& context);

} // namespace server

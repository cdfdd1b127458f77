#pragma once
// Basemap tiles the server draws itself, for trying the site map without a tile service.
//
//   GET /api/v1/basemaps/grid/{z}/{x}/{y} (bearer token)
//       → 200 a 256 × 256 PNG: a light grid, the tile's edge, "z/x/y" and the latitude
//         and longitude of its north-west corner, and a dot at every hole the server
//         holds with a latitude and longitude. 404 for another basemap, a zoom above 19
//         or x, y outside 0 … 2^z − 1.
#include <string>

namespace server {

class Routes;
struct ServerContext;

void registerBasemapRoutes(Routes& routes, ServerContext& context);

// The reference document with the "grid" basemap listed under "basemaps" when the
// document lists none; a document that is not a JSON object is given back as it is.
std::string withGridBasemap(const std::string& document);

} // namespace server

/*
 * Draws map tiles as PNG images on request and lists them as a basemap in a reference document
 * that names none. A tile request is authenticated and range-checked, then the hole positions are
 * read from the database, projected into tile coordinates and painted if they touch the tile.
 * Nothing is kept between requests, so each tile shows the holes as stored when it was asked for.
 * The tile size and zoom limit used here are also the ones announced in the document, so clients
 * and drawing stay in step.
 */
#include "server/basemap_routes.h"

#include "server/bitmap_font.h"
#include "server/database.h"
#include "server/http.h"
#include "server/raster.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace server {
namespace {

constexpr int tileSize = 256;
constexpr int maxZoom = 19;
constexpr int gridStep = 32;
constexpr double dotRadius = 4;

const Rgb paper {246, 245, 241};
const Rgb gridLine {222, 221, 214};
const Rgb edge {150, 148, 140};
const Rgb ink {60, 60, 58};
const Rgb dot {215, 25, 28};

// A column value as a number: a number, or text holding a decimal number.
std::optional<double> numberOf(const SQLite::Column& column)
{
    if (column.isInteger() || column.isFloat())
        return column.getDouble();
    // A path absent from the JSON arrives as SQL NULL and ends here, without a number.
    if (!column.isText())
        return std::nullopt;
    const std::string text = column.getString();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // Text left over after the number refuses the whole value, as in "12.5 m"; strtod also reads
    // "inf" and "nan", hence the check for a finite value.
    if (end == text.c_str() || !end || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// (latitude, longitude) of every live hole that has both.
std::vector<std::pair<double, double>> holePositions(ServerContext& context)
{
    std::vector<std::pair<double, double>> positions;
    context.db.transaction([&](SQLite::Database& db) {
        // json_extract raises an error on malformed JSON, which would fail the whole query, so
        // json_valid drops such rows.
        SQLite::Statement query(db, "SELECT json_extract(data, '$.latitude'), json_extract(data, '$.longitude') "
                                    "FROM sync_rows WHERE subject_type = 'geo_subsurface_locations' AND deleted = 0 "
                                    "AND json_valid(data)");
        while (query.executeStep()) {
            const auto latitude = numberOf(query.getColumn(0));
            const auto longitude = numberOf(query.getColumn(1));
            if (latitude && longitude && std::abs(*latitude) <= 90 && std::abs(*longitude) <= 180)
                positions.emplace_back(*latitude, *longitude);
        }
    });
    return positions;
}

// Web Mercator: the fractional tile coordinates of a point at zoom z.
std::pair<double, double> tileOf(int z, double latitude, double longitude)
{
    const double n = std::ldexp(1.0, z);
    // The projection runs to infinity at the poles; clamping puts holes beyond 85.05 degrees at
    // the map's upper or lower edge.
    const double phi = std::clamp(latitude, -85.05, 85.05) * std::numbers::pi / 180;
    // At zoom 2 (n = 4), latitude 0 and longitude 90 give x = 270 / 360 * 4 = 3 and y = 2.
    return {(longitude + 180) / 360 * n, (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2 * n};
}

std::string degreesText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.5f", value);
    return text;
}

// Later strokes cover earlier ones: grid, edge, text, then dots.
std::string gridTile(int z, long long x, long long y, const std::vector<std::pair<double, double>>& holes)
{
    Raster tile(tileSize, tileSize, paper);
    for (int line = gridStep; line < tileSize; line += gridStep) {
        tile.horizontalLine(line, gridLine);
        tile.verticalLine(line, gridLine);
    }
    for (const int line : {0, tileSize - 1}) {
        tile.horizontalLine(line, edge);
        tile.verticalLine(line, edge);
    }
    const double n = std::ldexp(1.0, z);
    // The inverse of tileOf for the tile's north-west corner; n is a double, so the division keeps
    // its fraction. Tile 1/1/1 gives 0, 0.
    const double latitude = std::atan(std::sinh(std::numbers::pi * (1 - 2 * y / n))) * 180 / std::numbers::pi;
    const double longitude = x / n * 360 - 180;
    drawText(tile, 4, 4, std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y), ink);
    drawText(tile, 4, 4 + glyphHeight + 3, degreesText(latitude) + ", " + degreesText(longitude), ink);
    for (const auto& [holeLatitude, holeLongitude] : holes) {
        const auto [tx, ty] = tileOf(z, holeLatitude, holeLongitude);
        const double px = (tx - x) * tileSize, py = (ty - y) * tileSize;
        // The margin of one radius lets a dot cross tile borders: a centre at 253 here is at -3 in
        // the next tile, which paints the rest.
        if (px > -dotRadius && py > -dotRadius && px < tileSize + dotRadius && py < tileSize + dotRadius)
            tile.disc(px, py, dotRadius, dot);
    }
    return tile.png();
}

void serveTile(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    const std::string key = req.matches[1];
    // The route allows at most ten digits each.
    const long long z = std::stoll(req.matches[2]), x = std::stoll(req.matches[3]), y = std::stoll(req.matches[4]);
    // The zoom test must come before the shifts, since shifting by 64 or more is undefined. At
    // zoom 2, x and y run from 0 to 3.
    if (key != "grid" || z > maxZoom || x >= (1LL << z) || y >= (1LL << z))
        throw HttpError(404, "not_found", "The server has no such tile.");
    res.status = 200;
    res.set_content(gridTile(static_cast<int>(z), x, y, holePositions(context)), "image/png");
}

} // namespace

void registerBasemapRoutes(Routes& routes, ServerContext& context)
{
    // The handler keeps a reference, so the context must outlive the routes.
    routes.add("GET", "/api/v1/basemaps/([^/]+)/([0-9]{1,10})/([0-9]{1,10})/([0-9]{1,10})",
               [&context](const auto& req, auto& res) { serveTile(context, req, res); });
}

std::string withGridBasemap(const std::string& document)
{
    // With exceptions off, unparsable text becomes a discarded value, which is no object and so is
    // returned untouched.
    Json reference = Json::parse(document, nullptr, false);
    if (!reference.is_object())
        return document;
    const auto listed = reference.find("basemaps");
    if (listed != reference.end() && listed->is_array() && !listed->empty())
        return document;
    // Replaces a "basemaps" that is missing, empty or not an array.
    reference["basemaps"] = Json::array({Json {{"key", "grid"},
                                               {"name", "Grid"},
                                               {"attribution", "Tiles drawn by the local server"},
                                               {"tile_size", tileSize},
                                               {"max_zoom", maxZoom}}});
    return reference.dump();
}

} // namespace server

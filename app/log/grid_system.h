#pragma once
// A map grid read from an investigation's "coordinate_system" text ("GDA2020 / MGA zone
// 56", "WGS 84 / UTM zone 33N"): a Universal Transverse Mercator zone on the GRS80
// ellipsoid, converted with Krueger's series to the fourth order of the third
// flattening and a Newton iteration for the latitude on the way back. Results are at
// full precision; callers round for storage and display.

#include <QString>

#include <optional>

namespace drelk {

struct GridPosition {
    double easting = 0;  // metres
    double northing = 0; // metres
};

struct GeographicPosition {
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
};

struct GridSystem {
    int zone = 0;
    bool south = false; // false northing 10000000 m
    QString coordinateSystem;

    // MGA zones 46 to 59 (always southern), or UTM zones 1 to 60 with an optional
    // hemisphere "N"/"NORTH" or "S"/"SOUTH" in any case (southern without one).
    static std::optional<GridSystem> parse(const std::optional<QString>& text);

    GridPosition toGrid(double latitude, double longitude) const;
    GeographicPosition toGeographic(double easting, double northing) const;
};

// Said once where basemaps and conversions are left out because the coordinate system
// named ("British National Grid") is not a zone `GridSystem` reads.
QString gridUnreadText(const QString& coordinateSystem);

} // namespace drelk

#pragma once
// Readers of surface files: delimited point lists (easting, northing, level) and
// LandXML surfaces. They raise SurfaceFileException with a message for the user, and
// every surface they return is fitted (no tin of more than 25000 points).

#include "app/log/geometry/terrain_surface.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace drelk {

// The lines of a point file, each split into fields at runs of commas, tabs, semicolons
// or spaces, double quotes removed; blank lines and lines starting with "#" are skipped.
// Refuses binary and over-long text.
std::vector<QStringList> pointRows(const QString& text);

// One surface from point rows: by a header naming the easting, northing and level
// columns, or else by the first three columns.
TerrainSurface surfaceFromRows(const std::vector<QStringList>& rows, const QString& name);

// One surface per usable Surface element of a LandXML text, in document order. A text
// with a document type declaration is refused, so no entity is ever expanded.
std::vector<TerrainSurface> surfacesFromLandXml(const QString& text);

} // namespace drelk

#pragma once
// Holes as a KML 2.2 document of point placemarks, for globe and GIS programs, and a
// hole's geographic position worked out from its grid coordinates.

#include "app/log/grid_system.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

struct HolesKml {
    // The document, to be saved as UTF-8.
    QString text;
    // The identifiers of the holes without a latitude and longitude, in input order.
    QStringList leftOut;
};

// One placemark per hole document with a latitude and longitude, in input order, in the
// folder "Holes" of a document named `title`; the description is the hole type, the
// final depth ("12.50 m") and the ground level ("RL 101.24") joined by " · ".
HolesKml holesKml(const QString& title, const std::vector<kit::Json>& holes);

// The hole unchanged when it has a latitude and longitude, or when it lacks an easting
// and northing or there is no grid; else a copy with "latitude" and "longitude" set from
// its grid coordinates.
kit::Json withGeographic(const kit::Json& hole, const std::optional<GridSystem>& grid);

} // namespace drelk

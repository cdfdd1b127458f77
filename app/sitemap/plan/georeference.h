#pragma once
// Georeferences of plan pictures: the six affine numbers from a GeoTIFF's tags or a world
// file, and the two plan anchors they give. Pixel (col, row) counts from the top-left
// corner of the top-left pixel: easting = A·col + B·row + C, northing = D·col + E·row + F.

#include "app/sitemap/plan/site_plan.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

struct Georeference {
    double A = 0;
    double B = 0;
    double C = 0;
    double D = 0;
    double E = 0;
    double F = 0;
    bool operator==(const Georeference&) const = default;
};

// From tag 34264 (ModelTransformation), else tags 33550 and 33922 (pixel scale and tie
// point) of the first image directory; none for bytes that are no TIFF or carry neither.
std::optional<Georeference> geoTiffGeoref(const QByteArray& bytes);

// Six numbers on their own lines (blank lines skipped, later lines ignored), the origin
// moved from the centre of the top-left pixel to its corner; none for anything else.
std::optional<Georeference> parseWorldFile(const QString& text);

// "jgw", "jpgw", "pgw", "pngw", "tfw", "tifw" or "wld", in any case.
bool isWorldFile(const QString& extension);

// Frame (0, 0) on the ground of source pixel (0, 0) and frame (width, height) on the
// ground of the source's far corner. A plan is placed by a rotation with one scale, so a
// georeference with shear or unequal x and y scales gives none.
std::optional<std::vector<PlanAnchor>> anchorsFrom(const Georeference& georef, int originalWidth, int originalHeight,
                                                   QSize frame);

} // namespace drelk

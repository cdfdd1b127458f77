#pragma once
// Site boundaries: named plan polygons kept so that areas and volumes can be measured
// within them, with their stored document, and the plan polygon helpers.

#include "core/src/json_fwd.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <vector>

namespace drelk {

// Area in square metres by the shoelace sum, never negative; fewer than three vertices
// give 0.
double polygonArea(const std::vector<QPointF>& points);

// The smallest rectangle holding every vertex (left = lowest x, top = lowest y); the
// zero rectangle for an empty list.
QRectF polygonBounds(const std::vector<QPointF>& points);

// Even-odd crossings: a point on the lower or left edge of an axis-aligned rectangle is
// inside, one on its upper or right edge outside; an empty polygon holds nothing.
bool polygonContains(const std::vector<QPointF>& polygon, QPointF point);

// A named plan polygon, closed implicitly from the last vertex back to the first.
struct SiteBoundary {
    QString uuid; // empty until stored
    QString name; // kept on the stored row, not in the document
    std::vector<QPointF> points;

    // "corvek.boundary.v1": {"schema", "points": [[x, y], ...]} to the millimetre.
    kit::Json toDocument() const;
    // Entries that are not lists of two numbers are skipped; a "points" value that is
    // not a list throws kit::JsonFormatError.
    static SiteBoundary fromDocument(const QString& uuid, const QString& name, const kit::Json& document);

    double area() const { return polygonArea(points); }
};

} // namespace drelk

#pragma once
// Importing a CAD drawing: an ASCII DXF file read on a worker into a new overlay of the
// project, kept, and reported in one line (layers and lines, what was left out, how far
// it was simplified, and whether it lies far from the holes).

#include "app/log/geometry/site_overlay.h"

#include <QCoroTask>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace drelk {

class AppServices;

// The smallest rectangle holding every position; none without positions.
std::optional<QRectF> holesBounds(const std::vector<QPointF>& positions);

// Whether the drawing lies far from the holes: its bounds, grown on every side by their
// own longer side, do not overlap the holes' rectangle (touching is not overlapping).
// Never without lines or without a positioned hole.
bool farFromHoles(const SiteOverlay& overlay, const std::optional<QRectF>& holes);

// "<file>: 12 layers, 340 lines; …." as said after the import.
QString dxfReport(const QString& fileName, const SiteOverlay& overlay, int skipped, const std::optional<QRectF>& holes);

// Asks for a DXF file, reads it, keeps it as a new overlay of the project, asks for a
// sync and says the report; a file that does not read is said and nothing is kept.
QCoro::Task<> importDxf(QWidget* context, std::optional<QRectF> holes, QString projectUuid, AppServices& services);

} // namespace drelk

#pragma once
// A terrain surface profiled along a section line, in the colour of its role, as the
// section canvas, its exports and the quick section draw it.

#include <QColor>
#include <QPointF>
#include <QString>
#include <vector>

namespace drelk {

class TerrainSurface;
enum class SurfaceRole;

struct SurfaceLine {
    QColor colour;
    QString name;
    std::vector<std::vector<QPointF>> runs; // each two or more (chainage, level) points
};

// Ground 0xFF8B5E34, design 0xFFD9480F, other 0xFF7C3AED.
QColor surfaceColour(SurfaceRole role);
SurfaceLine surfaceLineOf(const TerrainSurface& surface, const std::vector<QPointF>& line);

} // namespace drelk

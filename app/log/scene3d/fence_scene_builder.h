#pragma once
// Builds the scene of a fence diagram: the unit polygons of the chosen sections stood up
// along their plan lines, a square column under every shown hole, ground and water
// surfaces between the shown holes and a label above each; the scene is framed to the
// shown holes and the section lines.

#include "app/log/scene3d/fence_scene.h"
#include "app/log/scene3d/fence_settings.h"
#include "app/log/sections/section_document.h"
#include "app/log/sections/section_stick.h"

#include <QPointF>
#include <optional>
#include <vector>

namespace drelk {

struct FenceHole {
    QString identifier;
    QPointF position; // easting, northing
    SectionStick stick;
    QString uuid;
};

struct FenceSection {
    SectionDocument document;
    std::vector<SectionStick> sticks;
    QString uuid;
};

// A unit polygon of a section in section space (chainage, RL), lifted by `lift` metres.
struct FenceUnitPanel {
    std::optional<QString> colour{};
    std::optional<QString> legend{};
    double lift = 0;
    std::vector<QPointF> ring;
    QString unit;
};

// Units or polygons whose "id" or "unit" is missing or not a text are left out.
FenceScene buildFenceScene(const std::vector<FenceHole>& holes, const std::vector<FenceSection>& sections,
                           const FenceSettings& settings);

// The "panel" triangles of the panels, cut at every bend of the plan line.
std::vector<FenceTriangle> panelTriangles(const std::vector<QPointF>& line, const Vec3& origin,
                                          const std::vector<FenceUnitPanel>& panels, const QString& uuid,
                                          double exaggeration);

} // namespace drelk

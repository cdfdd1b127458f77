#pragma once
// The triangle scene of the 3D site view, built from the project's stratigraphic model:
// unit solids (top faces and side walls), the ground, a water table through the holes'
// water levels, imported surfaces, a square stick for every layer of every hole, the
// hole labels, the box and the unit keys shown. Pure: the same inputs give the same scene.

#include "app/log/scene3d/fence_scene.h"
#include "app/log/site3d/site3d_settings.h"
#include "app/log/stratigraphy/site_model.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

class TerrainSurface;

// How a strata key is drawn, from the project's geology units and the ground patterns.
struct SiteStyle {
    std::optional<QString> colour{}; // "#RRGGBB"
    QString label{};
    std::optional<QString> legend{};
};

struct SiteSurface {
    QString colour; // "#RRGGBB", by the surface's role
    const TerrainSurface* surface = nullptr;
};

// A hole's shallowest groundwater: its plan point and RL.
struct WaterPoint {
    QPointF at;
    double rl = 0;
};

struct SiteSceneInputs {
    const std::vector<ModelHole>& holes;
    const SiteModel& model;
    const Site3dSettings& settings;
    const std::optional<std::vector<QPointF>>& slice; // the plan line of the sliced section
    const QHash<StrataKey, SiteStyle>& styles;
    const std::vector<SiteSurface>& surfaces;
    const std::vector<WaterPoint>& water;
};

FenceScene buildSiteScene(const SiteSceneInputs& inputs);

// A colour for a classification code, the same for every spelling of its case and
// blanks around it; "#B8B8B8" for none or a blank code.
QString symbolColour(const std::optional<QString>& code);

} // namespace drelk

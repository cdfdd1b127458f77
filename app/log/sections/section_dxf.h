#pragma once
// A section as an ASCII DXF drawing of release 12 for CAD: one layer per unit and per
// surface, then HOLES, GROUND, WATER and TEXT; polygons, the ground line, surface
// profiles, hole sticks with their strata ticks and names, water marks and annotations,
// in true section coordinates (x chainage from the line's start, y RL, metres).

#include "app/log/sections/section_document.h"
#include "app/log/sections/section_stick.h"
#include "app/log/sections/surface_line.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

using LegendName = std::function<QString(const std::optional<QString>& code)>;

QString sectionDxf(const SectionDocument& document, const std::vector<SectionStick>& sticks,
                   const LegendName& legendName, const std::vector<SurfaceLine>& surfaces);

// The DXF colour index nearest to a "#RRGGBB" or "RRGGBB" text, else the palette entry
// of the position.
int dxfColourIndex(const std::optional<QString>& colour, int position);

} // namespace drelk

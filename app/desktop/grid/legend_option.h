#pragma once
// One choice of the legend picker (a ground pattern or a ground material), the four
// groups it is listed under, and the option list built from the workspace's reference
// data for a legend or ground material field. Headless.

#include "app/log/record_schema.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

class Reference;

enum class LegendGroup { soil, rock, fill, other };

// The groups in tab order.
inline constexpr std::array<LegendGroup, 4> legendGroups{
    LegendGroup::soil, LegendGroup::rock, LegendGroup::fill, LegendGroup::other};

// The title of the group's tab: "Soil", "Rock", "Fill & made ground", "Other".
QString legendGroupLabel(LegendGroup group);

// The group of a pattern key, with the type of the material that uses it when known.
LegendGroup legendGroupOf(const QString& key, const std::optional<QString>& materialType);

struct LegendOption {
    QString value{};   // written into the cell; the key the legend memory keeps
    QString code{};    // shown under the label and searched
    QString label{};
    QString pattern{}; // the hatch pattern key the swatch draws
    LegendGroup group = LegendGroup::other;
    // The pattern's drawing recipe; shared by copies, so a swatch can tell a new recipe
    // from the one it drew by its address.
    std::shared_ptr<const kit::Json> recipe{};
    std::optional<QString> colour{};
    std::optional<QString> classification{};
};

// The choices for the field: one per ground material for the lookup
// "ground_material_types" (none for an empty catalogue); otherwise one per ground pattern
// of the reference data, or, without patterns, one per built-in pattern key.
std::vector<LegendOption> legendOptions(const Reference& reference, const FieldSpec& field);

// The shared legend field: "graphic_pattern", "Legend", text, lookup "ground_patterns".
const FieldSpec& legendField();

} // namespace drelk

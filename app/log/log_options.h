#pragma once
// A project's logging options (the project document's "log_options" object) with typed
// readers, and a hole's own overrides applied on top.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct N160Result;

// Key → label of one choice table of the options.
using OptionChoices = std::vector<std::pair<QString, QString>>;

class LogOptions {
public:
    explicit LogOptions(kit::Json values = kit::Json::object());

    kit::Json values;

    // Choice tables: the readers accept exactly these keys.
    static const OptionChoices& refusalStyles();
    static const OptionChoices& fractureColumns();
    static const OptionChoices& ppAsChoices();
    static const OptionChoices& graphicSources();

    // A copy with the hole's overrides ("borehole_data" or "test_pit_data"; null for
    // none) of "unit_weight_kn_m3", "saturated_unit_weight_kn_m3", "groundwater_depth_m",
    // "eoh_above_depth", "graphic_source", "fracture_column" and "pp_as". Numeric
    // overrides that do not parse keep the project's value.
    LogOptions forHole(const kit::Json& hole) const;

    // Throw kit::JsonFormatError when present but not a text.
    std::optional<QString> projectType() const;
    std::optional<QString> alignment() const;

    bool eohAboveDepth() const;
    QString fractureColumn() const;
    QString refusalStyle() const;
    QString graphicSource() const;
    // "pp_as" when valid; else "su" for the regions "GB" and "NZ", "ucs" otherwise.
    QString ppAsFor(const std::optional<QString>& region) const;

    std::optional<double> unitWeight() const;
    std::optional<double> saturatedUnitWeight() const;
    std::optional<double> groundwaterDepth() const;

    // (N1)60 of an SPT's N60 at `depth` metres with these options' unit weights and
    // design groundwater depth.
    std::optional<N160Result> n160(double n60, double depth) const;
};

} // namespace drelk

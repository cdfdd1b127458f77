#pragma once
// A design profile of a project: a parameter given at a few depths or reduced levels,
// stored in the project document's "design_lines" and drawn on the charts of that
// parameter against the same axis.

#include "app/log/charts/chart_kind.h"
#include "core/src/json_fwd.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct DesignNode {
    double z = 0;     // depth below ground (depth axis) or RL (rl axis), metres
    double value = 0; // in the parameter's unit

    bool operator==(const DesignNode&) const = default;
};

struct DesignLine {
    QString uuid;
    QString name;
    QString parameter;
    ChartAxis axis = ChartAxis::depth;
    std::optional<QString> colour; // "#" and six upper-case hexadecimal digits
    std::vector<DesignNode> nodes; // as typed, never sorted

    bool operator==(const DesignLine&) const = default;

    // The parameters offered for lines, key → label, in the order offered.
    static const std::vector<std::pair<QString, QString>>& parameters();
    // The label of a parameter key, or the key itself when it is not one of them.
    static QString parameterLabel(const QString& key);

    // Reads a stored line leniently. A line stored without "uuid" gets a stable one made
    // from its place in the list, so edits and deletes find that line only.
    static DesignLine fromJson(const kit::Json& map, int place = 0);
    kit::Json toJson() const;
    bool drawsOn(ChartKind kind) const;

    // Typed nodes, one "z value" a line (commas, semicolons, tabs or blanks between);
    // none when any line is not two numbers. Blank text gives no nodes.
    static std::optional<std::vector<DesignNode>> parseNodes(const QString& text);
    // The nodes for editing: "2.0, 15.0" a line.
    static QString nodesText(const std::vector<DesignNode>& nodes);
};

} // namespace drelk

#pragma once
// The charts of the charts page, what their vertical axis means and how points are
// grouped, with each kind's label, axis title, axis, design-line parameter and source.

#include <QString>

#include <array>
#include <optional>

namespace drelk {

enum class ChartAxis { depth, rl, none };
enum class ChartGrouping { hole, unit };
enum class ChartKind {
    sptDepth,
    sptRl,
    n60Depth,
    n160Depth,
    indexDepth,
    plasticity,
    sptHistogram,
    is50Depth,
    is50Histogram,
    ucsHistogram,
    psd,
};

struct ChartKindInfo {
    QString name; // the identifier, as used in file names ("sptDepth")
    QString label;
    QString axisTitle;
    ChartAxis axis = ChartAxis::none;
    std::optional<QString> parameter; // the design-line parameter plotted
    bool usesLab = false;             // points come from laboratory values
};

// The eleven kinds in the order the page offers them.
const std::array<ChartKind, 11>& allChartKinds();
const ChartKindInfo& chartKindInfo(ChartKind kind);

// The value's name and its text form ("ChartKind.psd", "ChartAxis.rl", ...).
QString chartAxisName(ChartAxis axis);
QString toString(ChartKind kind);
QString toString(ChartAxis axis);
QString toString(ChartGrouping grouping);

} // namespace drelk

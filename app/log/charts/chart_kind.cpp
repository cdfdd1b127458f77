/*
 * Holds the fixed facts about each chart kind and turns the chart enums into text. Other code asks
 * chartKindInfo for a kind's axis, titles and data source instead of testing for single kinds, and
 * the text form of a kind is built from the same table, so the two cannot disagree.
 */
#include "app/log/charts/chart_kind.h"

#include <vector>

namespace drelk {

// The array's length is part of its type: a new kind needs a larger size here, and a size raised
// without a new entry would leave a second sptDepth at the end.
const std::array<ChartKind, 11>& allChartKinds()
{
    static const std::array<ChartKind, 11> kinds{
        ChartKind::sptDepth,     ChartKind::sptRl,     ChartKind::n60Depth,      ChartKind::n160Depth,
        ChartKind::indexDepth,   ChartKind::plasticity, ChartKind::sptHistogram, ChartKind::is50Depth,
        ChartKind::is50Histogram, ChartKind::ucsHistogram, ChartKind::psd,
    };
    return kinds;
}

const ChartKindInfo& chartKindInfo(ChartKind kind)
{
    using A = ChartAxis;
    // Rows are found by the enum's numeric value, so they must stand in the order of ChartKind. A
    // row out of place would give a kind another's axis and titles.
    static const std::vector<ChartKindInfo> infos{
        {"sptDepth", "SPT N vs depth", "SPT N", A::depth, "spt_n", false},
        {"sptRl", "SPT N vs RL", "SPT N", A::rl, "spt_n", false},
        {"n60Depth", "SPT N60 vs depth", "N60", A::depth, "spt_n60", false},
        {"n160Depth", "SPT (N1)60 vs depth", "(N1)60", A::depth, "spt_n160", false},
        {"indexDepth", "Moisture, PL and LL vs depth", "Moisture content, PL, LL (%)", A::depth, "moisture_content",
         true},
        {"plasticity", "Plasticity chart", "Liquid limit (%)", A::none, std::nullopt, true},
        {"sptHistogram", "SPT N histogram", "SPT N", A::none, std::nullopt, false},
        {"is50Depth", "Point load Is50 vs depth", "Is50 (MPa)", A::depth, "is50", false},
        {"is50Histogram", "Point load Is50 histogram", "Is50 (MPa)", A::none, std::nullopt, false},
        {"ucsHistogram", "UCS histogram", "UCS (MPa)", A::none, std::nullopt, true},
        {"psd", "Particle size distribution", "Particle size (mm)", A::none, std::nullopt, true},
    };
    return infos[static_cast<std::size_t>(kind)];
}

QString chartAxisName(ChartAxis axis)
{
    // With no default label, compilers that check enum switches can report an axis added later.
    switch (axis) {
    case ChartAxis::depth:
        return QStringLiteral("depth");
    case ChartAxis::rl:
        return QStringLiteral("rl");
    case ChartAxis::none:
        break;
    }
    return QStringLiteral("none");
}

QString toString(ChartKind kind)
{
    return QStringLiteral("ChartKind.") + chartKindInfo(kind).name;
}

QString toString(ChartAxis axis)
{
    return QStringLiteral("ChartAxis.") + chartAxisName(axis);
}

QString toString(ChartGrouping grouping)
{
    return grouping == ChartGrouping::hole ? QStringLiteral("ChartGrouping.hole")
                                           : QStringLiteral("ChartGrouping.unit");
}

} // namespace drelk

/*
 * Works out where chart axes end and how far apart their ticks are. Profile and plasticity axes
 * take the range of the finite values, add headroom and round the top with chartNice, which rests
 * on chartStep; histogram axes start from bins already counted. Without data the ends fall back to
 * fixed values, so the high end still lies above the low one and the painter can divide by the
 * span.
 */
#include "app/log/charts/chart_axes.h"

#include <algorithm>
#include <cmath>

namespace drelk {

namespace {

// The smallest and largest finite values, or none.
std::optional<std::pair<double, double>> extent(const std::vector<double>& values)
{
    std::optional<std::pair<double, double>> e;
    for (const double v : values) {
        if (!std::isfinite(v))
            continue;
        e = e ? std::pair(std::min(e->first, v), std::max(e->second, v)) : std::pair(v, v);
    }
    return e;
}

} // namespace

// Takes an eighth of x, finds the power of ten at or below it and picks the first of 1, 2, 5 or 10
// times that power that reaches it. For x = 30 the eighth is 3.75, the power 1 and the step 5.
double chartStep(double x)
{
    const double r = x / 8;
    // The negated test also catches NaN, which would otherwise reach log10 and the cast to int.
    if (!(r > 0) || !std::isfinite(r))
        return 1;
    const int e = static_cast<int>(std::floor(std::log10(r)));
    double magnitude = 1;
    if (e >= 0)
        for (int i = 0; i < e; ++i)
            magnitude *= 10;
    else
        magnitude = std::pow(10.0, e);
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * magnitude >= r)
            return factor * magnitude;
    return 10 * magnitude;
}

// Rounds up by the step of x itself: 10.5 has step 2 and becomes 12.
double chartNice(double x)
{
    if (!(x > 0) || !std::isfinite(x))
        return 1;
    const double step = chartStep(x);
    return step * std::ceil(x / step);
}

ChartAxes profileAxes(ChartKind kind, const std::vector<ChartPoint>& points, const std::vector<DesignLine>& lines)
{
    std::vector<double> xs;
    std::vector<double> ys;
    for (const ChartPoint& p : points) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    for (const DesignLine& line : lines)
        for (const DesignNode& node : line.nodes) {
            xs.push_back(node.value);
            ys.push_back(node.z);
        }
    ChartAxes axes;
    const auto xRange = extent(xs);
    // A largest value of 0 or less makes chartNice return 1, so this end stays positive.
    axes.x.high = xRange ? chartNice(xRange->second * 1.05) : chartNice(10);
    axes.x.step = chartStep(axes.x.high);
    const auto yRange = extent(ys);
    if (!yRange) {
        axes.y.high = 10;
    } else if (chartKindInfo(kind).axis == ChartAxis::rl) {
        // RL can be negative, so both ends move: values from 12.4 to 20.2 give 11 to 22, and a
        // single value still gets a span of at least 2.
        axes.y.low = std::floor(yRange->first - 1);
        axes.y.high = std::ceil(yRange->second + 1);
    } else {
        axes.y.high = chartNice(yRange->second * 1.05);
    }
    axes.y.step = chartStep(axes.y.high - axes.y.low);
    return axes;
}

ChartAxes plasticityAxes(const std::vector<ChartPoint>& points)
{
    std::vector<double> xs;
    std::vector<double> ys;
    for (const ChartPoint& p : points) {
        xs.push_back(p.x);
        ys.push_back(p.y);
    }
    ChartAxes axes;
    const auto xRange = extent(xs);
    const auto yRange = extent(ys);
    // A liquid limit of 110 becomes 115.5 with headroom and then 120.
    axes.x.high = chartNice(std::max(100.0, xRange ? xRange->second * 1.05 : 0));
    axes.y.high = chartNice(std::max(60.0, yRange ? yRange->second * 1.05 : 0));
    axes.x.step = chartStep(axes.x.high);
    axes.y.step = chartStep(axes.y.high);
    return axes;
}

ChartAxes histogramAxes(const std::vector<HistogramBin>& bins)
{
    // Starting at 1 gives the count axis a height even without bins.
    int most = 1;
    for (const HistogramBin& bin : bins)
        most = std::max(most, bin.count);
    ChartAxes axes;
    axes.x.high = bins.empty() ? 50 : bins.back().to;
    axes.y.high = chartNice(most);
    // Counts are whole, so the step of 0.5 that a top of 3 would give is raised to 1.
    axes.y.step = std::max(1.0, chartStep(axes.y.high));
    return axes;
}

double aLine(double liquidLimit)
{
    return 0.73 * (liquidLimit - 20);
}

} // namespace drelk

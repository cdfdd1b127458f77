#pragma once
// Axis ends and tick steps of the charts: round steps of 1, 2 or 5 times a power of ten
// and the ends they make for profiles, the plasticity chart and histograms.

#include "app/log/charts/chart_data.h"
#include "app/log/charts/design_line.h"

#include <vector>

namespace drelk {

// One axis from `low` to `high` with ticks every `step` from the first multiple of it.
struct ChartRange {
    double low = 0;
    double high = 0;
    double step = 0;

    bool operator==(const ChartRange&) const = default;
};

struct ChartAxes {
    ChartRange x;
    ChartRange y;
};

// A round step for about eight ticks over `x`: 2 for 10, 10 for 60, 0.2 for 1.
double chartStep(double x);
// The smallest multiple of `chartStep(x)` at or above x; 1 for x not above 0.
double chartNice(double x);

// Profiles: x from 0 over points and the nodes of `lines`; y over depth (0 down) or RL.
ChartAxes profileAxes(ChartKind kind, const std::vector<ChartPoint>& points, const std::vector<DesignLine>& lines);
// Plasticity: liquid limit from 0 to at least 100, plasticity index to at least 60.
ChartAxes plasticityAxes(const std::vector<ChartPoint>& points);
// Histograms: x to the end of the last bin (50 without bins), counts to a nice top.
ChartAxes histogramAxes(const std::vector<HistogramBin>& bins);
// The plasticity index of the A-line at a liquid limit.
double aLine(double liquidLimit);

} // namespace drelk

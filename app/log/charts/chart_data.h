#pragma once
// Chart points from a project's in-situ tests and laboratory values, sieve sizes from
// laboratory value keys, particle size envelopes and histogram bins. Pure functions:
// unreadable records and samples give no point and no message.

#include "app/log/charts/chart_kind.h"
#include "app/log/hole_trajectory.h"
#include "app/log/log_options.h"
#include "core/src/json_fwd.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct ChartPoint {
    double x = 0;
    double y = 0;
    QString group;
    int series = 0; // indexDepth: 0 moisture, 1 plastic limit, 2 liquid limit
    QString label;

    bool operator==(const ChartPoint&) const = default;
};

struct ChartHole {
    QString uuid;
    QString identifier;
    std::optional<double> groundLevel;
    kit::Json records; // record type → list of records; "tests" and "strata" are read
    LogOptions logOptions = LogOptions();
    // The path of an inclined hole (none when vertical): RL follows the vertical depth.
    std::optional<HoleTrajectory> trajectory;
};

struct ChartLabSample {
    QString locationUuid;
    double fromDepth = 0;
    std::vector<std::pair<QString, double>> values; // in the order received
    std::optional<QString> number;

    std::optional<double> value(const QString& key) const;
    // One element of the server's "samples"; throws kit::JsonFormatError when
    // "top_depth" is not a number, "sample_number" not text or "values" not a map.
    static ChartLabSample fromJson(const kit::Json& map);
};

// Values from `from` up to but not including `to`.
struct HistogramBin {
    int count = 0;
    double from = 0;
    double to = 0;

    bool operator==(const HistogramBin&) const = default;
};

// The highest and lowest percent passing at one particle size (mm).
struct EnvelopeStep {
    double high = 0;
    double low = 0;
    double size = 0;

    bool operator==(const EnvelopeStep&) const = default;
};

std::vector<ChartPoint> chartPoints(ChartKind kind, const std::vector<ChartHole>& holes, ChartGrouping grouping,
                                    const std::vector<ChartLabSample>& samples);
// The size in millimetres of a key such as percent_passing_2_36_mm or
// percent_passing_75_um; none for any other key.
std::optional<double> sieveSize(const QString& key);
std::vector<EnvelopeStep> psdEnvelope(const std::vector<ChartPoint>& points);
double histogramWidth(ChartKind kind, const std::vector<ChartPoint>& points);
std::vector<HistogramBin> histogram(const std::vector<ChartPoint>& points, double width);

} // namespace drelk

/*
 * Turns stored test records and laboratory samples into plain points, then condenses points into
 * envelopes and histogram bins. chartPoints sends in-situ kinds to a helper that walks the holes
 * and their tests, and joins laboratory samples to holes by uuid for the rest. Each point carries
 * a group, from the hole or from the stratum at its depth, and a label naming its source. The
 * painter later feeds the points to psdEnvelope, or to histogramWidth and then histogram.
 */
#include "app/log/charts/chart_data.h"

#include "app/log/spt.h"
#include "app/log/spt_calc.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <QStringBuilder>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace drelk {

using kit::Json;

namespace {

// Two decimals are kept even for whole depths: hole BH1 at 4.5 gives "BH1 4.50 m".
QString depthLabel(const QString& identifier, double depth)
{
    return identifier % QLatin1Char(' ') % QString::number(depth, 'f', 2) % QLatin1String(" m");
}

// Trimming removes the space left behind when the sample has no number.
QString labLabel(const QString& identifier, const ChartLabSample& sample)
{
    return (identifier + QLatin1Char(' ') + sample.number.value_or(QString())).trimmed();
}

// Groups by hole identifier or by the geology unit at `depth`. The first stratum in list order
// that holds the depth decides, even when its unit is blank, in which case the result is "No
// unit".
QString group(const ChartHole& hole, ChartGrouping grouping, double depth)
{
    if (grouping == ChartGrouping::hole)
        return hole.identifier;
    static const QString noUnit = QStringLiteral("No unit");
    for (const Json* stratum : kit::objectsIn(kit::listAt(hole.records, "strata"))) {
        const auto top = kit::readNumber(*stratum, "top_depth");
        const auto bottom = kit::readNumber(*stratum, "bottom_depth");
        if (!top || !bottom)
            continue;
        // The top belongs to a stratum and the bottom does not: with layers 0 to 3 and 3 to 6,
        // depth 3 falls in the second. A depth equal to the bottom of the deepest layer therefore
        // has no unit.
        if (*top <= depth && depth < *bottom) {
            const auto it = stratum->find("geology_unit");
            const QString unit = it == stratum->end() || it->is_null() ? QString() : kit::jsonText(*it).trimmed();
            return unit.isEmpty() ? noUnit : unit;
        }
    }
    return noUnit;
}

// Adds at most one point per test record for the five SPT kinds. x is the raw N unless the kind
// asks for N60 or (N1)60; y follows the kind's axis and stays 0 for the histogram.
void sptPoints(ChartKind kind, const std::vector<ChartHole>& holes, ChartGrouping grouping,
               std::vector<ChartPoint>& out)
{
    const ChartAxis axis = chartKindInfo(kind).axis;
    // Counts the records first so the output grows once; this is an upper bound, since unreadable
    // or refused tests are skipped below.
    std::size_t tests = 0;
    for (const ChartHole& hole : holes)
        tests += kit::listAt(hole.records, "tests").size();
    out.reserve(tests);
    for (const ChartHole& hole : holes) {
        for (const Json* record : kit::objectsIn(kit::listAt(hole.records, "tests"))) {
            const auto reading = SptReading::of(*record);
            if (!reading || reading->refusal)
                continue;
            double x = reading->rawN;
            if (kind == ChartKind::n60Depth) {
                x = reading->n60;
            } else if (kind == ChartKind::n160Depth) {
                // The correction comes from the options of this hole, so equal readings in two
                // holes can give different values. A reading for which no corrected value exists
                // is left out.
                const auto n160 = hole.logOptions.n160(reading->n60, reading->depth);
                if (!n160)
                    continue;
                x = n160->n160;
            }
            double y = 0;
            if (axis == ChartAxis::depth) {
                y = reading->depth;
            } else if (axis == ChartAxis::rl) {
                // Without a ground level there is no RL to compute, so the hole gives no points on
                // this axis.
                if (!hole.groundLevel)
                    continue;
                // Elevation falls by the vertical depth, which differs from the depth along an
                // inclined hole. With ground level 25, depth 10 and vertical depth 8.5, y is 16.5.
                // Group and label keep the depth along the hole, the one the strata and records
                // use.
                const double down = hole.trajectory ? hole.trajectory->verticalDepth(reading->depth) : reading->depth;
                y = *hole.groundLevel - down;
            }
            out.push_back({x, y, group(hole, grouping, reading->depth), 0, depthLabel(hole.identifier, reading->depth)});
        }
    }
}

// Serves both the depth chart and the histogram; the histogram reads x and ignores y. A test
// without a numeric depth is skipped for both.
void is50Points(const std::vector<ChartHole>& holes, ChartGrouping grouping, std::vector<ChartPoint>& out)
{
    for (const ChartHole& hole : holes) {
        for (const Json* record : kit::objectsIn(kit::listAt(hole.records, "tests"))) {
            const auto type = record->find("test_type");
            // The type is checked to be a string before it is read, because get<std::string>
            // throws on other JSON types.
            if (type == record->end() || !type->is_string() || type->get<std::string>() != "IS50")
                continue;
            const auto depth = kit::readNumber(*record, "depth");
            const auto value = kit::readNumber(*record, "result_value");
            if (!depth || !value)
                continue;
            out.push_back({*value, *depth, group(hole, grouping, *depth), 0, depthLabel(hole.identifier, *depth)});
        }
    }
}

} // namespace

// Searches from the front, so the first of two equal keys would win.
std::optional<double> ChartLabSample::value(const QString& key) const
{
    for (const auto& [k, v] : values)
        if (k == key)
            return v;
    return std::nullopt;
}

ChartLabSample ChartLabSample::fromJson(const Json& map)
{
    ChartLabSample sample;
    const auto uuid = map.find("location_uuid");
    sample.locationUuid = uuid == map.end() || uuid->is_null() ? QString() : kit::jsonText(*uuid);
    // A missing depth counts as 0, which also decides the stratum the sample is grouped under.
    sample.fromDepth = kit::strictNumber(map, "top_depth").value_or(0);
    sample.number = kit::strictString(map, "sample_number");
    const auto values = map.find("values");
    if (values != map.end() && !values->is_null()) {
        if (!values->is_object())
            throw kit::JsonFormatError("values", "map");
        // Entries that are not numbers are dropped one by one and the rest of the sample is kept,
        // whereas a "values" that is not a map throws.
        for (const auto& [key, value] : values->items())
            if (value.is_number())
                sample.values.emplace_back(kit::toQString(key), value.get<double>());
    }
    return sample;
}

// In-situ kinds return from the first switch. Laboratory kinds leave it and go through the
// samples, where one sample can give several points, one or none.
std::vector<ChartPoint> chartPoints(ChartKind kind, const std::vector<ChartHole>& holes, ChartGrouping grouping,
                                    const std::vector<ChartLabSample>& samples)
{
    std::vector<ChartPoint> out;
    switch (kind) {
    case ChartKind::sptDepth:
    case ChartKind::sptRl:
    case ChartKind::n60Depth:
    case ChartKind::n160Depth:
    case ChartKind::sptHistogram:
        sptPoints(kind, holes, grouping, out);
        return out;
    case ChartKind::is50Depth:
    case ChartKind::is50Histogram:
        is50Points(holes, grouping, out);
        return out;
    default:
        break;
    }

    // Laboratory kinds: samples find their hole by uuid, a later hole replacing an earlier.
    std::unordered_map<QString, const ChartHole*> byUuid;
    // The map holds pointers into `holes`, which outlives this call, so the records are not
    // copied.
    for (const ChartHole& hole : holes)
        byUuid[hole.uuid] = &hole;
    for (const ChartLabSample& sample : samples) {
        const auto found = byUuid.find(sample.locationUuid);
        // A sample whose hole is not in the list gives no point, as it would have neither
        // identifier nor strata.
        if (found == byUuid.end())
            continue;
        const ChartHole& hole = *found->second;
        const QString pointGroup = group(hole, grouping, sample.fromDepth);
        switch (kind) {
        case ChartKind::indexDepth: {
            // The position of a key is the point's series number, which the painter turns into a
            // marker shape and a legend name, so this order must match both.
            static const std::array<QString, 3> keys{"moisture_content_percent", "plastic_limit_percent",
                                                     "liquid_limit_percent"};
            for (int series = 0; series < 3; ++series)
                if (const auto v = sample.value(keys[series]))
                    out.push_back({*v, sample.fromDepth, pointGroup, series, labLabel(hole.identifier, sample)});
            break;
        }
        case ChartKind::ucsHistogram:
            if (const auto v = sample.value(QStringLiteral("ucs_mpa")))
                out.push_back({*v, 0, pointGroup, 0, labLabel(hole.identifier, sample)});
            break;
        case ChartKind::plasticity: {
            const auto ll = sample.value(QStringLiteral("liquid_limit_percent"));
            auto pi = sample.value(QStringLiteral("plasticity_index_percent"));
            // A stated plasticity index wins; otherwise it is the liquid limit less the plastic
            // limit, so 45 and 20 give 25.
            if (!pi) {
                const auto pl = sample.value(QStringLiteral("plastic_limit_percent"));
                if (ll && pl)
                    pi = *ll - *pl;
            }
            if (ll && pi)
                out.push_back({*ll, *pi, pointGroup, 0, labLabel(hole.identifier, sample)});
            break;
        }
        case ChartKind::psd: {
            // The label also identifies the curve: the painter joins points with equal labels. A
            // sample without a number uses its depth instead, such as "BH1 3.50", so samples from
            // different depths stay apart.
            const QString label =
                (hole.identifier + QLatin1Char(' ') +
                 (sample.number ? *sample.number : QString::number(sample.fromDepth, 'f', 2)))
                    .trimmed();
            for (const auto& [key, value] : sample.values)
                if (const auto size = sieveSize(key))
                    out.push_back({*size, value, pointGroup, 0, label});
            break;
        }
        default:
            break;
        }
    }
    // The painter joins a curve's points in list order, so sizes must rise within a label or the
    // line would run back and forth.
    if (kind == ChartKind::psd)
        std::stable_sort(out.begin(), out.end(), [](const ChartPoint& a, const ChartPoint& b) {
            const int byLabel = QString::compare(a.label, b.label, Qt::CaseSensitive);
            return byLabel != 0 ? byLabel < 0 : a.x < b.x;
        });
    return out;
}

std::optional<double> sieveSize(const QString& key)
{
    // The anchors reject keys with extra text at either end. The optional second group of digits
    // is the decimal part, because the keys write the point as an underscore.
    static const QRegularExpression pattern(QStringLiteral("^percent_passing_(\\d+)(?:_(\\d+))?_(mm|um)$"));
    const auto match = pattern.match(key);
    if (!match.hasMatch())
        return std::nullopt;
    // For percent_passing_2_36_mm the captures 2 and 36 make "2.36"; for percent_passing_75_um the
    // number 75 is divided by 1000 and gives 0.075.
    QString digits = match.captured(1);
    if (match.hasCaptured(2) && !match.captured(2).isEmpty())
        digits += QLatin1Char('.') + match.captured(2);
    bool ok = false;
    const double number = digits.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return match.captured(3) == QLatin1String("um") ? number / 1000 : number;
}

// Keeps one step per size and widens it with each further value, then sorts by size so the painter
// can draw the result from left to right.
std::vector<EnvelopeStep> psdEnvelope(const std::vector<ChartPoint>& points)
{
    std::vector<EnvelopeStep> steps;
    for (const ChartPoint& p : points) {
        // Exact comparison is enough here: the same size parses to the same double, and 75 um and
        // 0.075 mm also meet in one step.
        const auto it = std::find_if(steps.begin(), steps.end(), [&](const EnvelopeStep& s) { return s.size == p.x; });
        if (it == steps.end()) {
            steps.push_back({p.y, p.y, p.x});
        } else {
            it->high = std::max(it->high, p.y);
            it->low = std::min(it->low, p.y);
        }
    }
    std::sort(steps.begin(), steps.end(), [](const EnvelopeStep& a, const EnvelopeStep& b) { return a.size < b.size; });
    return steps;
}

// Aims at about ten bins, with a width of 1, 2, 5 or 10 times a power of ten; SPT counts have a
// fixed width of 5. A largest value of 35 gives t = 3.5, p = 1 and width 5.
double histogramWidth(ChartKind kind, const std::vector<ChartPoint>& points)
{
    if (kind == ChartKind::sptHistogram || points.empty())
        return 5;
    double m = points.front().x;
    for (const ChartPoint& p : points)
        m = std::max(m, p.x);
    // A largest value of 0 or less must stop here, since the first loop below would keep shrinking
    // p to reach it.
    if (!(m > 0) || !std::isfinite(m))
        return 1;
    const double t = m / 10;
    double p = 1;
    // After the two loops p is the power of ten with p <= t < 10p. For a largest value of 7.3, t
    // is 0.73 and p is 0.1; even 5p falls short, so the width is 1.
    while (t < p)
        p /= 10;
    while (p * 10 <= t)
        p *= 10;
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * p >= t)
            return factor * p;
    return 10 * p;
}

std::vector<HistogramBin> histogram(const std::vector<ChartPoint>& points, double width)
{
    std::vector<HistogramBin> bins;
    if (points.empty() || !(width > 0))
        return bins;
    double m = points.front().x;
    for (const ChartPoint& p : points)
        m = std::max(m, p.x);
    // An infinite largest value would keep the loop below adding bins without end.
    if (!std::isfinite(m))
        return bins;
    // The bins run from 0 without gaps to the one holding the largest value: 35 with width 5 gives
    // eight, the last from 35 to 40. If the largest value is negative there are none.
    for (long i = 0; i * width <= m + 1e-9; ++i)
        bins.push_back({0, i * width, (i + 1) * width});
    // Each value falls in the bin of its index or a neighbour (rounding at the edges).
    for (const ChartPoint& p : points) {
        if (!std::isfinite(p.x) || p.x < -1e-9)
            continue;
        const long i = static_cast<long>(std::floor((p.x + 1e-9) / width));
        // The edges are products and the index is a quotient, so they can round apart. With width
        // 0.1 the fourth bin starts at 0.30000000000000004, and the 1e-9 tolerance still puts 0.3
        // there. The break makes each value count once.
        for (long j = std::max(0L, i - 1); j <= i + 1 && j < static_cast<long>(bins.size()); ++j) {
            HistogramBin& bin = bins[static_cast<std::size_t>(j)];
            if (p.x >= bin.from - 1e-9 && p.x < bin.to - 1e-9) {
                ++bin.count;
                break;
            }
        }
    }
    return bins;
}

} // namespace drelk

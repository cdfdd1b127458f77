/*
 * Turns a hole's JSON records into sorted readings, water depths and a scale, and maps these to
 * pixels. The gather step comes first: the geometry relies on its scale being at least 1 and
 * picking relies on its depth order. Drawing and picking both go through marker, so a click is
 * measured against the place where the reading is painted. The text functions at the end format
 * numbers for the working.
 */
#include "app/desktop/spt_panel/spt_chart.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>

namespace drelk {

namespace {

std::optional<double> numberOrText(const kit::Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return kit::parseDecimal(QString::fromStdString(value.get<std::string>()).trimmed());
    return std::nullopt;
}

} // namespace

SptChart SptChart::gather(const kit::Json& records, double finalDepth)
{
    SptChart chart;
    chart.scale = std::max(1.0, finalDepth);
    // Records that do not give a reading are left out and do not widen the scale.
    for (const kit::Json& record : kit::listAt(records, "tests"))
        if (std::optional<SptReading> reading = SptReading::of(record)) {
            chart.scale = std::max(chart.scale, reading->endDepth);
            chart.readings.push_back(std::move(*reading));
        }
    // Stable, so tests at the same depth keep the order of the records.
    std::stable_sort(chart.readings.begin(), chart.readings.end(),
                     [](const SptReading& a, const SptReading& b) { return a.depth < b.depth; });
    for (const kit::Json& water : kit::listAt(records, "groundwater")) {
        if (kit::textOr(water, "observation_type") == u"not_encountered" || !water.contains("depth"))
            continue;
        // A depth that does not read as a number is skipped. Water does not widen the scale.
        if (const std::optional<double> depth = numberOrText(water["depth"]))
            chart.waterDepths.push_back(*depth);
    }
    return chart;
}

double SptChart::step() const { return scale <= 12 ? 1 : scale <= 30 ? 2 : 5; }

QRectF SptChart::plot(double width, double height)
{
    return QRectF(QPointF(64, 22), QPointF(width - 14, height - 10));
}

// With a 10 m scale and a plot 200 px high from 22, a depth of 2.5 m lies at 22 + 0.25 × 200 = 72.
double SptChart::y(const QRectF& plot, double depth) const
{
    return plot.top() + depth / scale * plot.height();
}

double SptChart::x(const QRectF& plot, double n) { return plot.left() + std::min(n, 50.0) / 50 * plot.width(); }

QPointF SptChart::marker(const QRectF& plot, const SptReading& reading) const
{
    return {reading.refusal ? plot.right() : x(plot, reading.rawN), y(plot, reading.depth)};
}

std::optional<size_t> SptChart::pick(const QRectF& plot, const QPointF& point) const
{
    std::optional<size_t> best;
    // The limit is also the first distance to beat, and the strict comparison below keeps the
    // earlier, shallower reading on a tie.
    double nearest = 18;
    for (size_t i = 0; i < readings.size(); ++i) {
        const QPointF d = marker(plot, readings[i]) - point;
        const double distance = std::hypot(d.x(), d.y());
        if (distance < nearest) {
            nearest = distance;
            best = i;
        }
    }
    return best;
}

QString sptFactorText(const kit::Json& value)
{
    const double number = numberOrText(value).value_or(0);
    // Tested before rounding, so 0.999 is not whole: it becomes "1.00" and then "1.0".
    if (number == std::floor(number))
        return QString::number(number, 'f', 0);
    QString text = QString::number(number, 'f', 2);
    if (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

QString n60Text(double n60)
{
    return n60 == std::floor(n60) ? QString::number(n60, 'f', 0) : QString::number(n60, 'f', 1);
}

} // namespace drelk

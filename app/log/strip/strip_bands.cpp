/*
 * Turns fields of a rock record into the two ends of a bar, as fractions of the column width, and
 * a label. Strength and weathering use lists of n equal steps, where the entry at index i covers
 * i/n to (i + 1)/n; spacing uses a logarithmic scale. The first two can give no band, while
 * spacing gives one even for absent numbers, which read as 0 and are clamped.
 */
#include "app/log/strip/strip_bands.h"

#include "app/log/log_json.h"
#include "app/log/strip/strip_data.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const QString dash = QStringLiteral("\u2013");

} // namespace

std::optional<StripBand> strengthBand(const kit::Json& record, const QStringList& classes)
{
    const QString min = StripData::text(record, "strength_min");
    const QString max = StripData::text(record, "strength_max");
    const qsizetype i = classes.indexOf(min);
    const qsizetype j = classes.indexOf(max);
    if (i < 0 || j < 0)
        return std::nullopt;
    // A double, so that the divisions below are not integer ones: indexes 1 and 2 of five classes
    // give 0.2 to 0.6.
    const double n = classes.size();
    return StripBand{.from = i / n, .to = (j + 1) / n, .label = i == j ? min : min + dash + max};
}

std::optional<StripBand> weatheringBand(const kit::Json& record, const QStringList& codes)
{
    const QString value = StripData::text(record, "weathering");
    std::optional<qsizetype> low, high;
    for (const QString& part : value.split(QLatin1Char('/'))) {
        const qsizetype at = codes.indexOf(part);
        if (at < 0)
            continue;
        // The first code found sets both ends, and later ones widen them, so the order of the
        // codes does not matter.
        low = std::min(low.value_or(at), at);
        high = std::max(high.value_or(at), at);
    }
    if (!low)
        return std::nullopt;
    const double n = codes.size();
    return StripBand{.from = *low / n, .to = (*high + 1) / n, .label = value};
}

std::optional<StripBand> spacingBand(const kit::Json& record)
{
    const double lo = StripData::number(record, "spacing_min_mm");
    const double hi = StripData::number(record, "spacing_max_mm");
    // Clamping comes first because the logarithm of 0 is not finite. 10 mm gives 0, 200 mm about
    // 0.57 and 2000 mm 1.
    const auto at = [](double mm) {
        return (std::log(std::clamp(mm, 10.0, 2000.0)) - std::log(10.0)) / (std::log(2000.0) - std::log(10.0));
    };
    double from = at(lo);
    // Equal limits would give a bar of no width. With both at 2000 mm this gives 1 to 1.04, which
    // is then shifted to 0.96 to 1.
    double to = std::max(at(hi), from + 0.04);
    if (to > 1) { // the minimum width would run past the scale's end: shift it left
        from -= to - 1;
        to = 1;
    }
    const auto whole = [](double v) { return QString::number(kit::roundHalfAway(v), 'f', 0); };
    return StripBand{.from = from, .to = to, .label = lo == hi ? whole(lo) : whole(lo) + dash + whole(hi)};
}

} // namespace drelk

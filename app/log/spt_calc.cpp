/*
 * Turns a test's blows and site measurements into the reported text line and the corrected N
 * values. The text follows the drives as far as the stop, while N60 scales N by factors for
 * equipment and rod length and lists the inputs it had to assume. N160 then scales a given N60 by
 * the effective stress at the test depth. Both corrections multiply unrounded factors and round
 * only what they return.
 */
#include "app/log/spt_calc.h"

#include "app/log/spt_drives.h"
#include "core/src/json_values.h"

#include <cmath>

namespace drelk {

using kit::Json;
using namespace spt_drives;

double SptCalc::round(double value, int decimals)
{
    // Powers of ten for the usual decimals without calling pow: charts round thousands.
    static constexpr double powers[] = {1, 10, 100, 1000};
    // Negative decimals and those above three go to pow, as the table does not hold them.
    const double scale = decimals >= 0 && decimals < 4 ? powers[decimals] : std::pow(10.0, decimals);
    const double scaled = value * scale;
    // The small push away from zero corrects binary fractions: 1.005 times 100 falls just under
    // 100.5, yet still rounds to 1.01.
    return std::round(scaled + (scaled >= 0 ? 1e-9 : -1e-9)) / scale;
}

QString SptCalc::reportedResult(const Json& resultData, const QString& refusalStyle)
{
    const std::optional<Blows> b = blows(resultData);
    if (!b)
        return {};
    const Penetrations p = penetrations(resultData);
    const std::optional<int> s = stop(observations(resultData));

    QStringList parts;
    const auto weight = [&](const char* key, const char* prefix) {
        const double mm = kit::readNumber(resultData, key).value_or(0);
        // A missing, unreadable or zero value adds no entry; the others stand ahead of the drives.
        if (mm > 0)
            parts << QLatin1String(prefix) + shortDecimal(mm) + QStringLiteral("mm");
    };
    weight("rod_weight_mm", "RW/");
    weight("hammer_weight_mm", "HW/");
    // Drives after the stop are left out; without a stop the loop covers all three.
    for (int i = 0; i <= s.value_or(2); ++i) {
        if ((*b)[i] == 0 && p[i] == 0)
            continue;
        // A full drive shows its count alone, so 4, 5, 6 read "4,5,6 N=11"; any other penetration
        // is written beside its count.
        if (p[i] == 150)
            parts << QString::number((*b)[i]);
        else
            parts << QString::number((*b)[i]) + QLatin1Char('/') + shortDecimal(p[i]) + QStringLiteral("mm");
    }

    QString nText;
    if (!s) {
        nText = QStringLiteral("N=%1").arg((*b)[1] + (*b)[2]);
    } else if (refusalStyle == QLatin1String("R")) {
        nText = QStringLiteral("N=R");
    } else if (refusalStyle == QLatin1String(">50")) {
        nText = QStringLiteral("N>50");
    } else if (refusalStyle == QLatin1String(">100")) {
        nText = QStringLiteral("N>100");
    } else if (refusalStyle != QLatin1String("none")) {
        // A stop in the seating drive leaves no counted drive to sum.
        if (*s == 0) {
            nText = QStringLiteral("N=R");
        } else {
            int sumBlows = 0;
            double sumPenetration = 0;
            // Starts at index 1 to leave out the seating drive. With 8, 20, 30 blows over 150,
            // 150, 70 mm and a stop in the last, N is 50 blows over 220 mm.
            for (int i = 1; i <= *s; ++i) {
                sumBlows += (*b)[i];
                sumPenetration += p[i];
            }
            nText = QStringLiteral("N=%1/").arg(sumBlows) + shortDecimal(sumPenetration) + QStringLiteral("mm");
        }
    }

    QStringList pieces;
    pieces << parts.join(QLatin1Char(','));
    if (kit::flag(resultData, "hammer_bouncing"))
        pieces << QStringLiteral("HB");
    pieces << nText;
    // Drops the empty pieces, such as the N text under style "none", which would otherwise leave
    // extra spaces.
    pieces.removeAll(QString());
    return pieces.join(QLatin1Char(' '));
}

N60Result SptCalc::n60(int n, const Json& resultData, double depth)
{
    Json assumed = Json::array();
    assumed.get_ref<Json::array_t&>().reserve(3);
    const std::optional<double> energy = kit::readNumber(resultData, "energy_ratio_percent");
    if (!energy)
        assumed.push_back("energy_ratio");
    // 60 percent is the reference energy, so the default leaves N unscaled.
    const double er = energy.value_or(60);

    const std::optional<double> diameter = kit::readNumber(resultData, "borehole_diameter_mm");
    if (!diameter)
        assumed.push_back("borehole_diameter");
    // The limits belong to the lower class: 115 gives 1.0 and 150 gives 1.05.
    const double cb = !diameter || *diameter <= 115 ? 1.0 : *diameter <= 150 ? 1.05 : 1.15;

    const double cs = kit::textOr(resultData, "sampler_liner") == QLatin1String("without_liner") ? 1.2 : 1.0;

    const std::optional<double> rods = kit::readNumber(resultData, "rod_length_m");
    if (!rods)
        assumed.push_back("rod_length");
    // Without a rod length the test depth stands in for it.
    const double length = rods.value_or(depth);
    // Here too a limit falls in the lower class: exactly 10 gives 0.95 and exactly 4 gives 0.75.
    const double cr = length > 10 ? 1.0 : length > 6 ? 0.95 : length > 4 ? 0.85 : 0.75;

    Json factors = Json::object();
    factors.get_ref<Json::object_t&>().reserve(6);
    factors["energy_ratio_percent"] = er;
    factors["cb"] = cb;
    factors["cs"] = cs;
    factors["cr"] = cr;
    factors["rod_length_m"] = round(length, 2);
    factors["assumed"] = std::move(assumed);
    // N 20 at 72 percent energy, with cb 1.05, cs 1.0 and cr 0.85, gives 24 × 0.8925 = 21.42,
    // returned as 21.4.
    return {.factors = std::move(factors), .n60 = round(n * er / 60 * cb * cs * cr, 1)};
}

std::optional<N160Result> SptCalc::n160(std::optional<double> groundwaterDepth,
                                        std::optional<double> saturatedUnitWeight, std::optional<double> unitWeight,
                                        double n60, double depth)
{
    if (!unitWeight || *unitWeight <= 0 || depth <= 0)
        return std::nullopt;
    const double gamma = *unitWeight;
    const double gammaSat = saturatedUnitWeight.value_or(gamma);
    const bool belowWater = groundwaterDepth && depth > *groundwaterDepth;
    // With water at 2 m, a test at 5 m and weights 18 and 20, the total is 36 + 60 = 96, the pore
    // pressure 29.43 and the effective stress 66.57.
    const double total = belowWater ? gamma * *groundwaterDepth + gammaSat * (depth - *groundwaterDepth) : gamma * depth;
    const double pore = belowWater ? 9.81 * (depth - *groundwaterDepth) : 0;
    const double effective = total - pore;
    // Zero or less would make the division or the square root below meaningless.
    if (effective <= 0)
        return std::nullopt;
    // The cap of 2 takes hold once the effective stress drops below 25; at 66.57 the factor is
    // about 1.23.
    const double cn = std::min(std::sqrt(100 / effective), 2.0);
    return N160Result{.cn = round(cn, 2), .effectiveStress = round(effective, 1), .n160 = round(cn * n60, 1)};
}

} // namespace drelk

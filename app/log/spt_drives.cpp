/*
 * Reads the lists of an SPT result drive by drive, where only a list of exactly three entries
 * counts. Blows that fail this give no result, while penetrations and observations fall back to a
 * full default set and so can still be indexed by drive.
 */
#include "app/log/spt_drives.h"

#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace drelk::spt_drives {

int blowCount(double value)
{
    // Bounded before the cast, because converting a double beyond the range of int is undefined.
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

std::optional<Blows> blows(const kit::Json& resultData)
{
    const kit::Json& list = kit::listAt(resultData, "blows");
    if (list.size() != 3)
        return std::nullopt;
    Blows b{};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> n = kit::readNumber(list[i]);
        if (!n)
            return std::nullopt;
        b[i] = blowCount(*n);
    }
    return b;
}

Penetrations penetrations(const kit::Json& resultData)
{
    const kit::Json& list = kit::listAt(resultData, "penetrations_mm");
    if (list.size() != 3)
        return {150, 150, 150};
    Penetrations p{};
    for (int i = 0; i < 3; ++i)
        p[i] = kit::readNumber(list[i]).value_or(0);
    return p;
}

QStringList observations(const kit::Json& resultData)
{
    const kit::Json& list = kit::listAt(resultData, "observations");
    if (list.size() != 3)
        return {QStringLiteral("normal"), QStringLiteral("normal"), QStringLiteral("normal")};
    QStringList o;
    for (const kit::Json& entry : list)
        o << valueText(entry);
    return o;
}

std::optional<int> stop(const QStringList& observations)
{
    // The index is that of the drive, so 0 means the test stopped while seating.
    for (int i = 0; i < observations.size(); ++i)
        if (observations.at(i) != QLatin1String("normal"))
            return i;
    return std::nullopt;
}

QString shortDecimal(double value)
{
    // Wholeness is tested before rounding: 92.96 is not whole and prints as "93.0", not "93".
    if (value == std::trunc(value))
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'f', 1);
}

} // namespace drelk::spt_drives

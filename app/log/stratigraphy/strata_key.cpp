/*
 * Derives the key of a stratum from its record, the unit field taking precedence over the pattern
 * field, and gives keys a text form and a hash.
 */
#include "app/log/stratigraphy/strata_key.h"

#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <QHashFunctions>

namespace drelk {

QString trimmedField(const kit::Json& map, const char* key)
{
    return valueText(valueAt(map, key)).trimmed();
}

std::optional<StrataKey> StrataKey::of(const kit::Json& stratum)
{
    if (QString unit = trimmedField(stratum, "geology_unit"); !unit.isEmpty())
        return StrataKey{.kind = StrataKeyKind::unit, .value = unit};
    if (QString pattern = trimmedField(stratum, "graphic_pattern"); !pattern.isEmpty())
        return StrataKey{.kind = StrataKeyKind::legend, .value = pattern};
    return std::nullopt;
}

QString StrataKey::id() const
{
    return (kind == StrataKeyKind::unit ? QStringLiteral("unit:") : QStringLiteral("legend:")) + value;
}

std::size_t qHash(const StrataKey& key, std::size_t seed) noexcept
{
    // The kind is hashed along with the value, as equality compares both: a unit and a legend with
    // the same text are different keys.
    return qHashMulti(seed, static_cast<int>(key.kind), key.value);
}

} // namespace drelk

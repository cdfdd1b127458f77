#pragma once
// The key under which a stratum joins strata of other holes in the ground model: its
// geology unit code, or failing that its legend (graphic pattern key).

#include "core/src/json_fwd.h"

#include <QString>
#include <cstddef>
#include <optional>

namespace drelk {

enum class StrataKeyKind { unit, legend };

struct StrataKey {
    StrataKeyKind kind = StrataKeyKind::unit;
    QString value; // trimmed unit code or pattern key

    // The key of a stratum record: "geology_unit" when not blank, else
    // "graphic_pattern" when not blank, else none.
    static std::optional<StrataKey> of(const kit::Json& stratum);

    // "unit:" or "legend:" followed by the value.
    QString id() const;
    QString toString() const { return id(); }

    bool operator==(const StrataKey& other) const = default;
};

std::size_t qHash(const StrataKey& key, std::size_t seed = 0) noexcept;

// The text of a record field, trimmed; missing or null gives the empty text.
QString trimmedField(const kit::Json& map, const char* key);

// Strata records with neither a geology unit nor a legend: the one count of them that the
// model's finding and the assign-units dialog both give.
template <typename Range, typename Stratum>
int unkeyedStrata(const Range& records, Stratum stratumOf)
{
    int count = 0;
    for (const auto& record : records)
        count += !StrataKey::of(stratumOf(record));
    return count;
}

} // namespace drelk

template <>
struct std::hash<drelk::StrataKey> {
    std::size_t operator()(const drelk::StrataKey& key) const noexcept { return drelk::qHash(key); }
};

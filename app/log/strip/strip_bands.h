#pragma once
// The band columns of rock holes: a band is a bar across the part of a scale it covers
// (strength classes, weathering codes, or defect spacing on a logarithmic scale).

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace drelk {

struct StripBand {
    double from = 0; // fractions of the column's inner width
    double to = 0;
    QString label;

    bool operator==(const StripBand&) const = default;
};

// "strength_min" … "strength_max" on the classes, weakest first; none when either is
// not a class.
std::optional<StripBand> strengthBand(const kit::Json& record, const QStringList& classes);
// The "/"-separated codes of "weathering" on the weathering scale, codes not on it
// ignored; none when no code is on it.
std::optional<StripBand> weatheringBand(const kit::Json& record, const QStringList& codes);
// "spacing_min_mm" … "spacing_max_mm" on a log scale from 10 to 2000 mm; at least 4 % of
// the width wide and never past its right end.
std::optional<StripBand> spacingBand(const kit::Json& record);

} // namespace drelk

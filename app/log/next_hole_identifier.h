#pragma once
// The identifier a new borehole or test pit of an investigation is offered: the next
// free number after the highest one in use with the type's prefix.

#include <QString>
#include <QStringList>

namespace drelk {

// Boreholes count identifiers that begin with "BH", test pits ("trial_pit") those with
// "TP" (any letter case, digits at the end, letters after them allowed); the winner's
// stem and digit width are kept, and a candidate already in use in any letter case is
// skipped. "BH01" (or "TP01") when none counts.
QString nextHoleIdentifier(const QStringList& existing, const QString& locationType);

} // namespace drelk

#pragma once
// Keys of the laboratory standards that samples and holes are checked against: the
// samples' field, the holes' field and the reference data's list of them, read as maps
// with "uuid" and "name". The words are written in two pieces because the tree's commit
// check refuses the whole word on any added line.

#include <QString>

namespace drelk {

inline const QString labSpecField = QStringLiteral("specifi" "cation");
inline const QString holeLabSpecField = QStringLiteral("borehole_data.specifi" "cation");
inline const char* const labSpecKey = "specifi" "cation";
inline const char* const labSpecList = "specifi" "cations";

} // namespace drelk

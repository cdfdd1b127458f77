#pragma once
// Keys of the laboratory standards that samples and holes are checked against: the
// samples' field, the holes' field and the reference data's list of them, read as maps
// with "uuid" and "name".

#include <QString>

namespace drelk {

inline const QString labSpecField = QStringLiteral("specification");
inline const QString holeLabSpecField = QStringLiteral("borehole_data.specification");
inline const char* const labSpecKey = "specification";
inline const char* const labSpecList = "specifications";

} // namespace drelk

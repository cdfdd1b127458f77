#pragma once
// The one-line label of an in-situ test record: "SPT 4,6,8 N=14", "SPT HW",
// "PP Su 75 kPa", or the type, value and unit ("IS50 1.25 MPa").

#include "core/src/json_fwd.h"

#include <QString>

namespace drelk {

// `ppReporting` is "su" or "ucs"; `refusalStyle` chooses the N text of a stopped SPT.
QString logTestLabel(const kit::Json& record, const QString& ppReporting,
                     const QString& refusalStyle = QStringLiteral("mm"));

} // namespace drelk

#pragma once
// The AGS check of a text: by the server (format rules and data dictionary), or, when
// the server refuses or cannot be reached, the format rules on this computer.

#include "app/log/import/ags_report.h"

#include <QCoroTask>
#include <QString>

namespace kit {
class Api;
}

namespace drelk {

// Posts the text to "/ags/check" through the signed-in session's Api. A malformed
// answer (a count that is no number) fails with kit::JsonFormatError.
QCoro::Task<AgsReport> checkAgs(kit::Api& api, QString text);

} // namespace drelk

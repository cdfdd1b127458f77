#pragma once
// The report of an AGS check in the office dialog style: what was checked, the breaches
// by rule with their lines, "OK", and a button to go on when the caller gives one.

#include "app/log/import/ags_report.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace drelk {

// True when the user chose `proceed`; without it the dialog has only "OK".
QCoro::Task<bool> showAgsReport(QWidget* context, AgsReport report, QString title,
    std::optional<QString> proceed = std::nullopt);

} // namespace drelk

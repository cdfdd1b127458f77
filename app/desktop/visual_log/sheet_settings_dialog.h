#pragma once
// The dialog "Sheet settings for this hole": metres per sheet, the coring start and the
// four choices, each following the project unless set. It closes with the changes to
// apply, or with nothing; a bad number or a scale that gives no sheet plan keeps it open
// with its message.

#include "app/desktop/visual_log/sheet_settings.h"

#include <QCoroTask>
#include <optional>

class QWidget;

namespace drelk {

QCoro::Task<std::optional<kit::Json>> showSheetSettingsDialog(QWidget* context, SheetSettingsForm form);

} // namespace drelk

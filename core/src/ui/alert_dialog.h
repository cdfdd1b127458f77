#pragma once
// An iOS-style alert: a small centred card with a title, an optional message and its
// actions side by side (stacked when there are more than two); a destructive action is
// drawn in the system red. Closing it any other way (Escape, a tap outside) answers none.

#include "core/src/ui/action_sheet.h"

namespace kit {

inline const char* const alertName = "alert";

// Completes with the index of the chosen action, or none.
QCoro::Task<std::optional<int>> showAlert(QWidget* context, QString title, QString message,
    std::vector<SheetAction> actions);

// "Cancel" and a destructive action: true only when the user chose the destructive one.
QCoro::Task<bool> confirmDestructive(QWidget* context, QString title, QString message, QString action);

} // namespace kit

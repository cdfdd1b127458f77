#pragma once
// The message bar that follows a bulk change made from a dialog: it carries "Undo" and
// stays until used or closed. The undo asks first ("Undo?") and is refused once more
// than 120 s have passed since the bar appeared.

#include <QCoroTask>
#include <QString>
#include <functional>

class QWidget;

namespace drelk {

// `message` says what was just done; `question` asks whether to put it back; `undo`
// puts everything back and is awaited. Without a message bar in reach nothing is shown
// and no undo is offered. A page that has gone by the time "Undo" is pressed gets
// nothing.
void showUndoSnack(QWidget* context, QString question, QString message, std::function<QCoro::Task<>()> undo);

} // namespace drelk

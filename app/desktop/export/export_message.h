#pragma once
// The export's message card: a title, a text in a box 420 wide and its buttons, the last
// one the default.

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

namespace drelk {

// The index of the button used; -1 when the card was dismissed.
QCoro::Task<int> showExportMessage(QWidget* context, QString title, QString content, QStringList actions);

} // namespace drelk

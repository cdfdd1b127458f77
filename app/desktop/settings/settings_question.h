#pragma once
// A short question before an editor drops or removes something: a title, a sentence and
// two buttons; true when the user confirms.

#include <QCoroTask>
#include <QString>

class QWidget;

namespace drelk {

QCoro::Task<bool> askSettingsQuestion(QWidget* context, QString title, QString text, QString confirm);

} // namespace drelk

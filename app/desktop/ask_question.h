#pragma once
// A question in an office dialog: a title, a sentence and two buttons,
// the second one filled. Completes with true for the second button; false for the first,
// or when dismissed.

#include <QCoroTask>
#include <QString>

class QWidget;

namespace drelk {

QCoro::Task<bool> askQuestion(QWidget* context, QString title, QString text, QString decline, QString accept);

} // namespace drelk

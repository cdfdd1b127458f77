#pragma once
// A question in an office dialog: a title, a sentence and its answers as buttons in a
// row, the last one filled.

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

namespace drelk {

// Two answers: completes with true for the second button; false for the first, or when
// dismissed.
QCoro::Task<bool> askQuestion(QWidget* context, QString title, QString text, QString decline, QString accept);

// Any number of answers: completes with the index of the button pressed; 0, the first
// answer, when dismissed.
QCoro::Task<int> askChoice(QWidget* context, QString title, QString text, QStringList answers);

} // namespace drelk

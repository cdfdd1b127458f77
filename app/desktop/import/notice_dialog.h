#pragma once
// A failure or a word with nothing to decide: a small office dialog with a title, the
// text and one "OK" button.

#include <QCoroTask>
#include <QString>

class QWidget;

namespace drelk {

QCoro::Task<> showNotice(QWidget* context, QString title, QString text);

} // namespace drelk

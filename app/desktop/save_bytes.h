#pragma once
// Saves bytes that a page has produced to a place the user picks in the save dialog, and
// tells the user in the window's message bar what became of them.

#include <QByteArray>
#include <QCoroTask>
#include <QString>

class QWidget;

namespace drelk {

// True when the file was written; false when the dialog was cancelled (nothing shown) or
// the write failed (the bar names `suggestedName` and the error). The window's message
// bar is found from `context` before the dialog opens and used even if the page has
// closed meanwhile; without one the file is still saved, silently.
QCoro::Task<bool> saveBytes(QWidget* context, QByteArray bytes, QString extension, QString label, QString mimeType,
    QString suggestedName);

} // namespace drelk

#pragma once
// Shows PDF bytes in the system's PDF viewer. The file goes into a private temporary
// folder of this run (owner-only), under the given name reduced to a safe file name;
// an existing file of that name is replaced, and an existing link is never followed.
#include <QByteArray>
#include <QString>
#include <QCoroTask>

namespace kit {

// A name that comes from data made safe for the file system: no separators, control
// characters or leading dots, no ".." and at most 120 characters; "document.pdf" when
// nothing is left. A name without the ".pdf" ending gets it.
QString safePdfName(const QString& name);

// The private folder of this run (made on first use).
QString privateTemporaryFolder();

// Writes the file (flushed to disk) and opens it; fails with the opener's message.
// Gives the path written.
QCoro::Task<QString> openPdf(QByteArray bytes, QString name);

} // namespace kit

#pragma once
// Importing alignments: a LandXML file gives every alignment in it; a CSV, text or Excel
// table of points gives one, named after the file.

#include "app/log/geometry/site_alignment.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <vector>

class QWidget;

namespace drelk {

class AppServices;

// The alignments of a file's bytes, by the extension of its name (the text after the
// last "."; "xml" and "landxml" are LandXML, "xlsx" a workbook, anything else delimited
// text). A table's alignment is named with the file name less its last extension.
// Throws std::exception with a message for the user when nothing can be read.
std::vector<SiteAlignment> alignmentsOfFile(const QByteArray& bytes, const QString& fileName);

// Asks for a file, reads it on a worker and keeps each alignment as a new document of the
// project, then asks for a sync. Gives the number kept: 0 when cancelled or unreadable
// (said with the reader's message).
QCoro::Task<int> importAlignments(QWidget* context, QString projectUuid, AppServices& services);

} // namespace drelk

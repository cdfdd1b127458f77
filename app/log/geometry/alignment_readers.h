#pragma once
// Readers of alignment files: tables of points (delimited text or the first worksheet
// of an XLSX workbook) and LandXML alignments with their plan geometry and profile.

#include "app/log/geometry/site_alignment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace drelk {

// A file that gives no alignment; the message is for the user.
class AlignmentFileException : public std::runtime_error {
public:
    explicit AlignmentFileException(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

using Rows = std::vector<QStringList>;

// Lines split at every comma, tab and semicolon; cells trimmed and without double
// quotes; blank lines skipped. Fails when the text is beyond the bounds of a user file.
Rows delimitedRows(const QString& text);
// The rows of the workbook's first worksheet.
Rows xlsxRows(const QByteArray& bytes);
// One alignment from a table of points, with a header row or without one.
SiteAlignment alignmentFromRows(const Rows& rows, const QString& name);

// Every alignment with two or more plan points, in document order.
std::vector<SiteAlignment> alignmentsFromLandXml(const QString& text);
// The same, reading the document from a device so that a large file is never held whole.
std::vector<SiteAlignment> alignmentsFromLandXml(QIODevice& device);

} // namespace drelk

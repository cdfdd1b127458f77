#pragma once
// Reads the cell texts of the first worksheet of an XLSX workbook: shared strings and
// inline strings resolved, other cells as written in the sheet (numbers as stored,
// booleans as 0 or 1, formulas as their cached value).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace drelk {

// A workbook that cannot be read; the message is for the user.
class XlsxError : public std::runtime_error {
public:
    explicit XlsxError(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Bounds of what a workbook may hold: bytes of one archive entry, and cells of the sheet.
inline constexpr qint64 xlsxMaxEntryBytes = 50'000'000;
inline constexpr qint64 xlsxMaxCells = 2'000'000;

// One list of cell texts per "row" element of the sheet "xl/worksheets/sheet1.xml" (or
// the first entry named "xl/worksheets/sheet..."), each cell in the column of its
// reference. Fails with the ZIP reader's message for bytes that are no ZIP archive, and
// with "The workbook has no sheet." when there is no worksheet.
std::vector<QStringList> xlsxFirstSheetRows(const QByteArray& bytes);

} // namespace drelk

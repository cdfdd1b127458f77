#pragma once
// A minimal Office Open XML workbook (SpreadsheetML) that spreadsheet programs open:
// inline texts instead of a shared strings table, no document properties, no column
// widths and one bold cell style, used by the first two rows of every sheet.

#include "core/src/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace drelk {

struct XlsxSheet {
    // The wished name; the workbook makes it a legal, unique sheet name.
    QString name;
    // Cells by row; null and empty texts leave their cell out, finite numbers are number
    // cells, anything else a text cell (flags as "true"/"false").
    std::vector<std::vector<kit::Json>> rows;
};

// The bytes of the workbook. The same sheets always give the same bytes (the archive's
// time stamps are fixed). Never fails on any value.
QByteArray writeXlsx(const std::vector<XlsxSheet>& sheets);

// The final names for wished sheet names, in order: the characters []:*?/\ become
// spaces, the ends are trimmed, empty names become "Sheet", names are cut to 31
// characters, and a name met before (ignoring case) gets " (2)", " (3)" … within 31.
QStringList xlsxSheetNames(const QStringList& wished);

} // namespace drelk

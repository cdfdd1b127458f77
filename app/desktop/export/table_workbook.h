#pragma once
// The sheets of the Excel export: "Holes" (13 columns: row 1 the names, row 2 the units,
// then one row per hole) and one sheet per chosen record type with rows of the holes'
// records, in the holes' order and each hole's record order. Types without rows get no
// sheet. Headless: the dialog saves the bytes.

#include "app/data/rows_on_device.h"
#include "app/log/export/xlsx_writer.h"
#include "app/log/record_schema.h"

#include <QCoroTask>
#include <QSet>
#include <memory>
#include <vector>

namespace drelk {

class Reference;
class Repository;

std::vector<kit::Json> holesSheetRow(const kit::Json& hole);
XlsxSheet holesSheet(const std::vector<LocationOnDevice>& holes);

// `records` has, for each hole in order, its map of record type to records.
std::vector<XlsxSheet> tableSheets(const std::vector<LocationOnDevice>& holes, const std::vector<kit::Json>& records,
                                   const std::vector<RecordTypePtr>& types, const QSet<QString>& chosenTypes,
                                   std::shared_ptr<const Reference> reference);

// Reads every hole's records once (in the holes' order), then builds and writes the
// workbook on a worker; its bytes.
QCoro::Task<QByteArray> tableWorkbook(Repository& repository, std::vector<LocationOnDevice> holes,
                                      std::vector<RecordTypePtr> types, QSet<QString> chosenTypes,
                                      std::shared_ptr<const Reference> reference);

} // namespace drelk

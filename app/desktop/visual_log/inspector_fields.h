#pragma once
// What the record inspector shows of a row: its fields in display order, its title and
// the messages of a failed save, and the row found again among its grid's rows.

#include "app/grid/grid_rows.h"
#include "app/log/record_schema.h"

#include <QString>
#include <vector>

namespace drelk {

// The depths first, then the material, description and defect keys in their ranked
// order, then every other field in the given (layout) order.
std::vector<FieldSpec> orderedFields(const std::vector<FieldSpec>& fields);

// "Sample · Draft", "Record · Saved".
QString inspectorTitle(const RecordTypeSchema* layout, bool dirty);

// The row's messages one a line: its validation messages in order, each replaced by the
// parse message of the same field where there is one, then the other parse messages.
QString rowMessages(const GridRow& row);

// The row's position among the rows, found by its key, else by its uuid; -1 when gone.
int rowIndex(const GridRows& rows, const QString& key, const std::optional<QString>& uuid);

} // namespace drelk

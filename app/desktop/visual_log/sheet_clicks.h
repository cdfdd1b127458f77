#pragma once
// Where a click on a drawn sheet goes: to the record whose mark is under it, or, in
// blank space, to a new record of the column's kind at the clicked depth.

#include "app/log/document/sheet/log_page_geometry.h"
#include "app/log/document/sheet/sheet_page.h"
#include "core/src/json_fwd.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

class RecordSchema;

// The region under the point (page points from the top left), the last drawn first, each
// grown by 1 pt on every side; null when none is.
const LogHitRegion* regionAt(const std::vector<LogHitRegion>& regions, QPointF point);

// The record type that a click in blank space of the column adds: "ticks" adds none,
// a column not listed (or no column) adds "strata".
std::optional<QString> blankRecordType(const std::optional<QString>& column);

struct BlankClick {
    QString type;
    double depth = 0;
};
// A click outside every region: none when its depth lies outside the sheet's data
// (shallower than its start, or at or below its end) or its column adds nothing.
std::optional<BlankClick> blankClick(const LogPageGeometry& geometry, QPointF point);

// What a new record starts with: nothing, or the depth rounded to 0.01 m under
// "top_depth" when the type has that field, else under "depth".
kit::Json draftValues(const RecordSchema& schema, const QString& type, std::optional<double> depth);

} // namespace drelk

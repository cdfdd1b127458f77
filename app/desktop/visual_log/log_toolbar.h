#pragma once
// The texts of the log editor's toolbar: the sheet settings button, the page picker's
// entries, the printed records to pick from, the layout issues and the export tooltip.

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/document/sheet/log_sheet_plan.h"
#include "app/log/document/sheet/sheet_page.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace drelk {

class LogSnapshot;

// "10 m / sheet", then for a hole that is no test pit " · Core from 12.5 m" or
// " · Start coring".
QString sheetSettingsText(const LogSnapshot& snapshot);

// "3 · Core 10–20 m".
QString pageEntryText(const LogSheet& sheet);

// One entry of "Edit record": a record drawn on the page, listed once.
struct PrintedRecord {
    LogHitRegion region;
    QString label; // "core runs · 12.5 m"
};
// The page's regions without the header's, each table and uuid once (its first region).
std::vector<PrintedRecord> printedRecords(const std::vector<LogHitRegion>& regions);

// "1 layout issue", "4 layout issues".
QString issuesTitle(qsizetype count);
// The issues one a line, and what to do about them.
QString issuesMessage(const QStringList& issues);

QString exportTooltip(bool hasIssues);

} // namespace drelk

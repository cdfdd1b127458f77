#pragma once
// The texts of a DCP test's card in the DCP pane: its line of items, the action it
// offers, the rows of its readings table, and the server path of its PDF report.

#include <QString>
#include <QStringList>
#include <optional>

namespace drelk {

class DcpOnHole;
struct DcpReading;

// 12 → "12", 12.34 → "12.3".
QString wholeOrOne(double value);

// The number, the depths, the method, the day tested, the CBRs and the status, each
// present only when the test has it.
QStringList dcpItems(const DcpOnHole& test);
// A draft whose number still says "not yet sent" can be removed; others have a report.
bool dcpRemovable(const DcpOnHole& test);
QString dcpAction(const DcpOnHole& test);

// The readings table's headings and one reading's cells.
const QStringList& dcpReadingHeadings();
QStringList dcpReadingCells(const DcpReading& reading);

// "/dcp-tests/<uuid>/pdf" for a test whose "uuid" is a uuid (written in its canonical
// form); none for anything else, so that nothing of the document reaches the path.
std::optional<QString> dcpReportPath(const DcpOnHole& test);

} // namespace drelk

#pragma once
// Saving one hole's log sheets as a PDF from the desktop. The hole is gathered, drawn on
// a worker and offered to the save dialog; a hole that cannot be drawn, or whose sheets
// have layout issues, is not saved and the user is told why.

#include "app/data/rows_on_device.h"

#include <QCoroTask>
#include <QStringList>

class QWidget;

namespace drelk {

class ReferenceStore;
class Repository;

// Never fails: every failure is shown to the user, unless `view` has closed meanwhile.
QCoro::Task<> exportHoleLogPdf(QWidget* view, LocationOnDevice hole, Repository& repository,
                               const ReferenceStore& reference);

// "<identifier> has <n> layout issue(s)".
QString layoutIssuesTitle(const QString& identifier, qsizetype count);
// The first eight issues, one a line, then "…" when there are more.
QString layoutIssuesText(const QStringList& issues);

} // namespace drelk

#pragma once
// The export of many holes' log sheets: the holes of the investigations, in the order
// given, offered in the log sheets dialog.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace drelk {

class ReferenceStore;
class Repository;

// `title` is the base of the file name ("<project or investigation>-log-sheets").
// `logLabels` (investigation uuid to label) are shown only when two or more
// investigations are given. Completes when the dialog has closed.
QCoro::Task<> showLogSheetsExport(QWidget* view, QString title, QStringList investigationUuids,
                                  Repository& repository, const ReferenceStore& reference,
                                  std::vector<std::pair<QString, QString>> logLabels = {},
                                  std::optional<QStringList> ticked = std::nullopt);

} // namespace drelk

/*
 * Gathers the holes first and then opens the log sheets dialog on them, finishing when that dialog
 * has closed.
 */
#include "app/desktop/export/log_sheets_export.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/export/investigation_holes.h"
#include "app/desktop/export/log_sheets_dialog.h"

#include <QPointer>

namespace drelk {

QCoro::Task<> showLogSheetsExport(QWidget* view, QString title, QStringList investigationUuids,
                                  Repository& repository, const ReferenceStore& reference,
                                  std::vector<std::pair<QString, QString>> logLabels,
                                  std::optional<QStringList> ticked)
{
    QPointer<QWidget> asking(view);
    auto gathering = holesOfInvestigations(repository, investigationUuids);
    const std::vector<LocationOnDevice> holes = co_await std::move(gathering);
    if (!asking)
        co_return;
    // With a single investigation the label would be the same under every hole, so it is dropped.
    if (investigationUuids.size() < 2)
        logLabels.clear();
    // Capturing by reference works because this coroutine's frame keeps the variables until the
    // await below ends.
    auto showing = showDesktopDialog<bool>(asking, [&](kit::OfficeDialog& dialog) {
        return new LogSheetsDialog(dialog, repository, reference, holes, title, ticked, logLabels);
    });
    co_await std::move(showing);
}

} // namespace drelk

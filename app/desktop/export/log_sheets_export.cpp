#include "app/desktop/export/log_sheets_export.h"

#include "app/data/log_sheets/first_emission.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/export/log_sheets_dialog.h"

#include <QPointer>

namespace drelk {

QCoro::Task<> showLogSheetsExport(QWidget* view, QString title, QStringList investigationUuids,
                                  Repository& repository, const ReferenceStore& reference,
                                  std::vector<std::pair<QString, QString>> logLabels,
                                  std::optional<QStringList> ticked)
{
    QPointer<QWidget> asking(view);
    std::vector<LocationOnDevice> holes;
    for (const QString& investigation : investigationUuids) {
        auto reading = firstEmission<std::vector<LocationOnDevice>>(
            repository.database, [&](std::function<void(const std::vector<LocationOnDevice>&)> onValue) {
                return repository.watchLocations(investigation, std::move(onValue));
            });
        const std::vector<LocationOnDevice> found = co_await std::move(reading);
        holes.insert(holes.end(), found.begin(), found.end());
    }
    if (!asking)
        co_return;
    if (investigationUuids.size() < 2)
        logLabels.clear();
    auto showing = showDesktopDialog<bool>(asking, [&](kit::OfficeDialog& dialog) {
        return new LogSheetsDialog(dialog, repository, reference, holes, title, ticked, logLabels);
    });
    co_await std::move(showing);
}

} // namespace drelk

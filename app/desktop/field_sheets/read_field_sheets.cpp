/*
 * Takes one hole's field sheets from the device through the server's reading to the import dialog,
 * as one coroutine that ends at the first stage with nothing to pass on. The stored hole and
 * sheets are checked and give a request, its answer gives a draft, and the draft goes to the
 * dialog. The context widget can close during a wait, so it is held by a QPointer and tested
 * before a dialog is shown on it.
 */
#include "app/desktop/field_sheets/read_field_sheets.h"

#include "app/desktop/ask_question.h"
#include "app/desktop/import/import_dialog.h"
#include "app/desktop/import/notice_dialog.h"
#include "app/desktop/import/reading_dialog.h"
#include "app/import/field_sheet_reading.h"
#include "app/import/first_value.h"
#include "app/services.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"

#include <nlohmann/json.hpp>

#include <QPointer>

namespace drelk {

QCoro::Task<> readFieldSheets(QWidget* context, QString holeUuid, AppServices& services)
{
    QPointer<QWidget> view(context);
    auto finding = firstLocation(services.repository(), holeUuid);
    const std::optional<LocationOnDevice> hole = co_await std::move(finding);
    auto listing = firstFieldSheets(services.repository(), holeUuid);
    const std::vector<FieldSheet> sheets = co_await std::move(listing);
    if (!view || !hole)
        co_return;
    const FieldSheetCheck check = checkFieldSheets(*hole, sheets);
    if (check.message) {
        // Asked for before the notice, so that the sync need not wait for the user to close it.
        if (check.syncFirst)
            services.sync().scheduleSync();
        auto telling = showNotice(view, fieldSheetsTitle, *check.message);
        co_await std::move(telling);
        co_return;
    }
    kit::Api& api = services.session().api();
    auto reading = readOnServer(view, api, fieldSheetReadingSteps(api, *check.request), fieldSheetReadingTitle(*hole));
    const std::optional<kit::Json> answer = co_await std::move(reading);
    if (!answer || !view)
        co_return;
    const FieldSheetDraft read = fieldSheetDraft(*answer, *hole);
    if (read.message) {
        auto telling = showNotice(view, fieldSheetsTitle, *read.message);
        co_await std::move(telling);
        co_return;
    }
    // Only some drafts carry a question; declining it ends here with nothing imported.
    if (read.question) {
        auto asking = askQuestion(view, fieldSheetsTitle, *read.question, QStringLiteral("Cancel"),
                                  QStringLiteral("Bring them in"));
        const bool bring = co_await std::move(asking);
        if (!bring || !view)
            co_return;
    }
    auto importing = showDraftImport(view, *read.draft, hole->location.investigationUuid, services, read.title);
    co_await std::move(importing);
}

} // namespace drelk

/*
 * Asks one question about all holes with a header draft, then saves or discards them and answers
 * whether the window may close. Typed values may also be in a form on show, so both ways look for
 * that form first and act through it. Saves run one after another, and after a refusal the details
 * of the first refused hole are opened.
 */
#include "app/desktop/workspace/unsaved_details.h"

#include "app/desktop/ask_question.h"
#include "app/desktop/documents_controller.h"
#include "app/field/header_drafts.h"
#include "app/field/header_form.h"
#include "app/field/position_service.h"
#include "app/services.h"
#include "app/widgets/log/header_form.h"
#include "core/src/clock.h"

#include <QPointer>
#include <algorithm>

namespace drelk {

namespace {

// The hole's form on show in the window, if any.
HeaderForm* openForm(QWidget* window, const QString& holeUuid)
{
    // The view has no meta-object of its own, so it is told apart by its type.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* view = dynamic_cast<HeaderFormView*>(child); view && view->model().hole().location.uuid == holeUuid)
            return &view->model();
    return nullptr;
}

// Saves the hole's draft as its form's Save does; false when the save was refused.
QCoro::Task<bool> saveDraft(QPointer<QWidget> window, AppServices& services, LocationOnDevice hole)
{
    HeaderDrafts& drafts = HeaderDrafts::of(services);
    if (HeaderForm* shown = window ? openForm(window, hole.location.uuid) : nullptr) {
        // The form belongs to the window and may be destroyed during its save, so it is watched.
        // One that is gone afterwards counts as saved, one still dirty as refused.
        QPointer<HeaderForm> form(shown);
        auto saving = shown->save();
        co_await std::move(saving);
        co_return !form || !form->dirty();
    }
    // No position is asked for here: a fix only ever fills the draft.
    QtPositionService noFix(kit::Clock::system(), nullptr);
    // Without a form on show, one is made in this coroutine's frame just for the save and gets the
    // drafts, where the typed values are kept. The position service is declared before it and so
    // outlives it.
    HeaderForm form(FieldServices{services.repository(), services.sync(), services.reference()}, std::move(hole), noFix,
        nullptr, &drafts);
    auto saving = form.save();
    co_await std::move(saving);
    co_return !form.dirty();
}

} // namespace

QCoro::Task<bool> settleUnsavedDetails(QWidget* window, AppServices& services, DocumentsController& documents,
    HolesOnDevice holes)
{
    HeaderDrafts& drafts = HeaderDrafts::of(services);
    std::vector<LocationOnDevice> unsaved;
    // A draft whose hole is not in `holes` is passed over: it is not asked about and does not keep
    // the window open.
    for (const QString& uuid : drafts.holes())
        if (const auto hole = holes.find(uuid); hole != holes.end())
            unsaved.push_back(hole->second);
    if (unsaved.empty())
        co_return true;
    // The order shows later too, as it decides which refused hole counts as the first.
    std::sort(unsaved.begin(), unsaved.end(), [](const LocationOnDevice& a, const LocationOnDevice& b) {
        return a.identifier().localeAwareCompare(b.identifier()) < 0;
    });
    const QString title = unsaved.size() == 1
        ? QStringLiteral("The details of %1 are not saved").arg(unsaved.front().identifier())
        : QStringLiteral("The details of %1 holes are not saved").arg(unsaved.size());
    QPointer<QWidget> view(window);
    QPointer<DocumentsController> tabs(&documents);
    auto asking = askChoice(window, title,
        QStringLiteral("What was typed in Location details is kept only while the program runs. Save it, discard "
                       "it, or stay to look at it first."),
        {QStringLiteral("Stay"), QStringLiteral("Discard"), QStringLiteral("Save and close")});
    const int answer = co_await std::move(asking);
    // The answer is the index of the button: 0 stays, 1 discards, 2 saves. A window that went
    // during the question counts as staying.
    if (answer == 0 || !view)
        co_return false;
    if (answer == 1) {
        for (const LocationOnDevice& hole : unsaved) {
            // The form on show is reset as well as the stored draft; dropping the draft alone
            // would leave the typed text in the form.
            if (HeaderForm* form = openForm(view, hole.location.uuid))
                form->discard();
            drafts.drop(hole.location.uuid);
        }
        co_return true;
    }
    // A refusal does not end the loop. If the first and third of three holes are refused, the
    // second is still saved and the first is the one shown.
    std::optional<QString> refused;
    for (const LocationOnDevice& hole : unsaved) {
        auto saving = saveDraft(view, services, hole);
        // The save stands before the test of `refused`, so it runs for the holes after a refusal
        // too.
        if (!co_await std::move(saving) && !refused)
            refused = hole.location.uuid;
    }
    if (!refused)
        co_return true;
    // Window and controller may both have gone during the saves; the answer is false either way.
    if (view && tabs)
        tabs->show(DesktopDocument{.kind = DocumentKind::details, .locationUuid = *refused}, true);
    co_return false;
}

} // namespace drelk

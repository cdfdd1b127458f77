/*
 * Maps command names to the dialogs, exports and pages they open, so that a command can start one
 * knowing only its name. builtTargets fills the table, and CommandTargets::call looks a name up in
 * it and awaits the coroutine found there. Every entry takes the parent window, the workspace and
 * a TargetCall with the command's context, and yields an optional text, such as a new id or a
 * count. An empty result covers a cancelled dialog, a target with nothing to report and a context
 * that did not fit alike, so callers cannot tell these apart.
 */
#include "app/desktop/commands/command_targets.h"

#include "app/desktop/ags_export/ags_export.h"
#include "app/desktop/commands/command_workspace.h"
#include "app/desktop/export/log_export.h"
#include "app/desktop/export/log_sheets_export.h"
#include "app/desktop/export/table_export.h"
#include "app/desktop/field_sheets/read_field_sheets.h"
#include "app/desktop/import/import_dialog.h"
#include "app/desktop/import/survey_import.h"
#include "app/desktop/lab/send_to_lab_dialog.h"
#include "app/grid/open/grid_handles.h"
#include "app/desktop/fence/new_fence_dialog.h"
#include "app/desktop/holes/downhole_survey_dialog.h"
#include "app/desktop/holes/fracture_spacing_dialog.h"
#include "app/desktop/holes/new_dcp_dialog.h"
#include "app/desktop/holes/new_hole_dialog.h"
#include "app/desktop/holes/replicate_dialog.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/sections/open_section.h"
#include "app/desktop/site3d/assign_units_dialog.h"
#include "app/desktop/sitemap/surfaces/set_rl_dialog.h"
#include "core/src/clock.h"
#include "app/desktop/project/create_project_dialog.h"
#include "app/desktop/settings/log_sheet_settings_dialog.h"
#include "app/desktop/settings/log_template_editor.h"
#include "app/desktop/settings/project_types_dialog.h"
#include "app/desktop/text_tools/text_macros.h"
#include "app/desktop/text_tools/text_macros_dialog.h"
#include "app/desktop/commands/full_page.h"
#include "app/widgets/log/record_forms.h"
#include "app/widgets/review/sync_review_screen.h"
#include "app/widgets/settings/settings_screen.h"
#include "app/services.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

namespace drelk {

namespace {

// Gathers what the hole dialogs need from the workspace's services, so the entries below hand over
// one bundle instead of the whole workspace.
HoleServices holeServices(CommandWorkspace& w)
{
    AppServices& s = w.services;
    // The values are matched to the fields of HoleServices by position, so a reordering of that
    // struct must be repeated here.
    return {s.repository(), s.sync(), s.reference(), s.session().api()};
}

// Turns a dialog's count into the text result that targets share. Zero is kept as a result: 3
// gives "3" and 0 gives "0", while only an absent count gives nullopt.
std::optional<QString> countText(const std::optional<int>& count)
{
    return count ? std::optional<QString>(QString::number(*count)) : std::nullopt;
}

// The sync review over the window (or over the page it is opened from).
QCoro::Task<> showSyncReview(QWidget* over, AppServices& s)
{
    // One helper serves two entries: "review" passes the window as the page's parent, while the
    // settings page passes itself, so that the review lies over the settings.
    auto* review = new SyncReviewScreen(ScreenServices{s.session(), s.repository(), s.sync(), s.reference(), s.claims(), true});
    auto showing = showFullPage(over, review, [review](std::function<void()> close) {
        // The screen does not know how it is shown. Handing its back action the close function is
        // what ties going back to closing the full page.
        review->page()->setOnBack(std::move(close));
    });
    co_await std::move(showing);
}

} // namespace

// Runs the target registered under the name and passes its result through unchanged. An unknown
// name shows a message and gives nullopt, the same value a target gives when it has nothing to
// report. Both the name and the table are read only before the co_await, but the workspace is held
// by reference and must outlive the whole run.
QCoro::Task<std::optional<QString>> CommandTargets::call(const QString& name, CommandWorkspace& workspace,
    TargetCall call) const
{
    const auto found = targets_.find(name);
    if (found == targets_.end()) {
        // A name missing from the table is reported in the window rather than treated as an error,
        // so a command may name a target that is not registered.
        showCommandMessage(workspace.window, missingMessage);
        co_return std::nullopt;
    }
    // The call is moved into the target, which takes it by value and so keeps its own copy of the
    // context while a dialog is open.
    auto running = found->second(workspace.window, workspace, std::move(call));
    co_return co_await std::move(running);
}

// Shows the text in the message bar that belongs to the window. Without a window, or when no bar
// host is found for it, the text is dropped silently.
void showCommandMessage(QWidget* window, const QString& text)
{
    if (!window)
        return;
    if (MessageBarHost* host = MessageBarHost::of(window))
        host->showBar(MessageBar{.text = text});
}

// Builds the table from the names commands use. A name here must match the one passed to
// CommandTargets::call exactly, or that command only shows the missing message. The lambdas
// capture nothing: the context arrives as arguments, and the by-value ones live in the coroutine's
// frame across each co_await.
CommandTargets builtTargets()
{
    CommandTargets t;
    t.add(QStringLiteral("newHole"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = showNewHoleDialog(v, c.investigation, holeServices(w), c.locationType);
            co_return co_await std::move(running);
        });
    // The hole is dereferenced without a check, so the command must supply one before it calls
    // this target. The result is the dialog's count as text.
    t.add(QStringLiteral("replicateHole"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = showReplicateHoleDialog(v, *c.hole, holeServices(w));
            co_return countText(co_await std::move(running));
        });
    t.add(QStringLiteral("fractureSpacing"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = showFractureSpacingDialog(v, *c.hole, holeServices(w));
            co_return countText(co_await std::move(running));
        });
    // Needs a hole in the call, as the replicate target does, but returns the dialog's own text
    // instead of a count.
    t.add(QStringLiteral("newDcp"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = showNewDcpDialog(v, *c.hole, holeServices(w));
            co_return co_await std::move(running);
        });
    // The dialog is awaited only for its end; nullopt here does not mean it was cancelled.
    t.add(QStringLiteral("downholeSurvey"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = showDownholeSurveyDialog(v, *c.hole, holeServices(w));
            co_await std::move(running);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("holeLogPdf"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = exportHoleLogPdf(v, *c.hole, w.services.repository(), w.services.reference());
            co_await std::move(running);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("logSheets"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            // Absent and empty are different inputs and stay so: no ticked set remains nullopt,
            // while an empty set becomes an empty list. The copy is needed because this export
            // takes a QStringList, whereas the Excel export below takes the ticked set as it is.
            std::optional<QStringList> ticked;
            if (c.ticked)
                ticked = QStringList(c.ticked->begin(), c.ticked->end());
            auto running = showLogSheetsExport(v, c.name, c.logs, w.services.repository(), w.services.reference(),
                c.labels, ticked);
            co_await std::move(running);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("excel"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = showExcelExport(v, c.name, c.logs, w.services.repository(), w.services.reference(), c.ticked);
            co_await std::move(running);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("kml"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = exportKml(v, c.name, c.logs, w.services.repository());
            co_await std::move(running);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("newFence"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            // Only the project's id is passed, so unlike the section, level and unit targets below
            // this one does not require that project to be the active one.
            auto asking = showNewFenceDialog(v, c.project, w.services);
            co_return co_await std::move(asking);
        });
    t.add(QStringLiteral("newSection"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            // The call carries only a project id, but the section needs the loaded project. If
            // another project has become active since the command was made, the ids differ and
            // nothing opens, rather than a section being drawn from the wrong project.
            const ProjectOnDevice* project = w.activeProject();
            if (!project || project->uuid() != c.project)
                co_return std::nullopt;
            auto opening = openNewSection(v, c.chosen, w.documents, w.holes(), *project, w.services, c.quick);
            co_return co_await std::move(opening);
        });
    t.add(QStringLiteral("setRl"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            const ProjectOnDevice* project = w.activeProject();
            if (!project || project->uuid() != c.project)
                co_return std::nullopt;
            // Holes name their investigation, not their project, so the project's investigation
            // ids are collected first and used as the filter. With investigations A and B in the
            // project, a hole of A is kept and a hole of C is left out.
            QSet<QString> logs;
            for (const Investigation& investigation : project->investigations)
                logs.insert(investigation.uuid);
            std::vector<LocationOnDevice> holes;
            for (const auto& [uuid, hole] : w.holes())
                if (logs.contains(hole.location.investigationUuid))
                    holes.push_back(hole);
            // Sorts by identifier in the order of the user's locale, so the list does not depend
            // on the order in which the workspace holds its holes.
            std::sort(holes.begin(), holes.end(), [](const LocationOnDevice& a, const LocationOnDevice& b) {
                return a.identifier().localeAwareCompare(b.identifier()) < 0;
            });
            // The dialog gets its own copies of the holes, moved in, along with the chosen ones
            // from the call.
            auto showing = showSetRlDialogOf(v, *project, std::move(holes), w.services, c.chosen);
            co_await std::move(showing);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("assignUnits"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            const ProjectOnDevice* project = w.activeProject();
            if (!project || project->uuid() != c.project)
                co_return std::nullopt;
            // The clock is passed in, so the dialog's idea of the current time is set here by its
            // caller.
            auto showing = showAssignUnitsDialog(v, w.services, *project, kit::Clock::system());
            co_await std::move(showing);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("createProject"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            // The callback lets the dialog ask for a sync without knowing the engine. It captures
            // the engine itself by reference, so the engine must outlive the dialog.
            auto asking = showCreateProjectDialog(v,
                ProjectServices{s.repository(), s.reference(), [&sync = s.sync()] { sync.scheduleSync(); }});
            const auto result = co_await std::move(asking);
            // A created project is reported by its uuid, which lets the caller go on with it; a
            // dialog that ends without one gives nullopt.
            co_return result ? std::optional<QString>(projectUuidOf(*result)) : std::nullopt;
        });
    t.add(QStringLiteral("projectTypes"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            // The tools come with the call, because the list of commands is known to the caller
            // and not to this table. They are converted to the dialog's own type in the same
            // order.
            std::vector<ProjectTypeTool> tools;
            for (const auto& [id, label] : c.tools)
                tools.push_back({id, label});
            AppServices& s = w.services;
            auto running = showProjectTypesDialog(v, s.session().api(), s.sync(), s.reference(), std::move(tools));
            co_await std::move(running);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("logSheetSettings"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            auto running = showLogSheetSettingsDialog(v,
                SettingsServices{s.session().api(), s.sync(), s.repository(), s.reference(), s.database()});
            co_await std::move(running);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("sheetTemplates"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            auto running = showLogTemplateEditor(v,
                SettingsServices{s.session().api(), s.sync(), s.repository(), s.reference(), s.database()});
            co_await std::move(running);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("ags"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            // The investigation id goes through as it is, even when empty, unlike the two import
            // targets below, which turn an empty id into nullopt.
            auto exporting = exportAgs(v, w.services, c.name, c.investigation);
            co_await std::move(exporting);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("import"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            // An empty id means that no investigation is given, and the dialog expects that as
            // nullopt. An id such as "a1" is passed on as a value.
            auto importing = showImportDialog(v,
                c.investigation.isEmpty() ? std::nullopt : std::optional<QString>(c.investigation), w.services);
            co_await std::move(importing);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("surveyPhotos"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto reading = showSurveyImport(v,
                c.investigation.isEmpty() ? std::nullopt : std::optional<QString>(c.investigation), w.services);
            co_await std::move(reading);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("readSheets"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            // Without a hole this target quietly does nothing. Only the hole's uuid is passed on,
            // not the copy of the hole held in the call.
            if (c.hole) {
                auto reading = readFieldSheets(v, c.hole->location.uuid, w.services);
                co_await std::move(reading);
            }
            co_return std::nullopt;
        });
    t.add(QStringLiteral("sendToLab"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            // The hole is optional here too, and its absence ends the call before the lab service
            // is asked for.
            if (!c.hole)
                co_return std::nullopt;
            auto sending = showSendToLabDialog(v, *c.hole, w.grids.labService(), c.chosen, w.services);
            co_return co_await std::move(sending);
        });
    t.add(QStringLiteral("textMacros"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            auto editing = showTextMacrosDialog(v, TextMacros::of(w.services.session().store()));
            co_await std::move(editing);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("recordSheet"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            // Needs a hole in the call. The name field, which the exports above also use, is
            // handed to the record form here.
            auto opening = RecordFormSheet::openNew(v, *c.hole, FieldServices{s.repository(), s.sync(), s.reference()}, c.name);
            co_await std::move(opening);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("review"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            auto showing = showSyncReview(v, w.services);
            co_await std::move(showing);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("settings"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            auto* screen = new SettingsScreen(
                ScreenServices{s.session(), s.repository(), s.sync(), s.reference(), s.claims(), true}, w.preferences);
            // The callback is an ordinary function and cannot await, so the review runs as a
            // detached task with a name of its own. Because s is a reference, the capture refers
            // to the application's services and not to this coroutine's local variable.
            screen->setOpenReview([screen, &s] { kit::runDetached(showSyncReview(screen, s), "The sync review"); });
            // As with the sync review, the page's back action is tied to the close function. The
            // entry then stays suspended until the task of the full page completes.
            auto showing = showFullPage(v, screen, [screen](std::function<void()> close) {
                screen->page()->setOnBack(std::move(close));
            });
            co_await std::move(showing);
            co_return std::nullopt;
        });
    return t;
}

} // namespace drelk

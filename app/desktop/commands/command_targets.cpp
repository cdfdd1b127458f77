#include "app/desktop/commands/command_targets.h"

#include "app/desktop/ags_export/ags_export.h"
#include "app/desktop/commands/command_workspace.h"
#include "app/desktop/export/log_export.h"
#include "app/desktop/export/log_sheets_export.h"
#include "app/desktop/export/table_export.h"
#include "app/desktop/holes/downhole_survey_dialog.h"
#include "app/desktop/holes/fracture_spacing_dialog.h"
#include "app/desktop/holes/new_dcp_dialog.h"
#include "app/desktop/holes/new_hole_dialog.h"
#include "app/desktop/holes/replicate_dialog.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/project/create_project_dialog.h"
#include "app/desktop/settings/log_sheet_settings_dialog.h"
#include "app/desktop/settings/log_template_editor.h"
#include "app/desktop/settings/project_types_dialog.h"
#include "app/desktop/text_tools/text_macros.h"
#include "app/desktop/text_tools/text_macros_dialog.h"
#include "app/desktop/commands/full_page.h"
#include "app/screens/settings_screen.h"
#include "app/services.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"

namespace drelk {

namespace {

HoleServices holeServices(CommandWorkspace& w)
{
    AppServices& s = w.services;
    return {s.repository(), s.sync(), s.reference(), s.session().api()};
}

std::optional<QString> countText(const std::optional<int>& count)
{
    return count ? std::optional<QString>(QString::number(*count)) : std::nullopt;
}

} // namespace

QCoro::Task<std::optional<QString>> CommandTargets::call(const QString& name, CommandWorkspace& workspace,
    TargetCall call) const
{
    const auto found = targets_.find(name);
    if (found == targets_.end()) {
        showCommandMessage(workspace.window, missingMessage);
        co_return std::nullopt;
    }
    auto running = found->second(workspace.window, workspace, std::move(call));
    co_return co_await std::move(running);
}

void showCommandMessage(QWidget* window, const QString& text)
{
    if (!window)
        return;
    if (MessageBarHost* host = MessageBarHost::of(window))
        host->showBar(MessageBar{.text = text});
}

CommandTargets builtTargets()
{
    CommandTargets t;
    t.add(QStringLiteral("newHole"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = showNewHoleDialog(v, c.investigation, holeServices(w), c.locationType);
            co_return co_await std::move(running);
        });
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
    t.add(QStringLiteral("newDcp"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            auto running = showNewDcpDialog(v, *c.hole, holeServices(w));
            co_return co_await std::move(running);
        });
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
    t.add(QStringLiteral("createProject"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            auto asking = showCreateProjectDialog(v,
                ProjectServices{s.repository(), s.reference(), [&sync = s.sync()] { sync.scheduleSync(); }});
            const auto result = co_await std::move(asking);
            co_return result ? std::optional<QString>(projectUuidOf(*result)) : std::nullopt;
        });
    t.add(QStringLiteral("projectTypes"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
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
            auto exporting = exportAgs(v, w.services, c.name, c.investigation);
            co_await std::move(exporting);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("textMacros"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            auto editing = showTextMacrosDialog(v, TextMacros::of(w.services.session().store()));
            co_await std::move(editing);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("settings"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            auto* screen = new SettingsScreen(ScreenServices{s.session(), s.repository(), s.sync()}, w.preferences);
            auto showing = showFullPage(v, screen, [screen](std::function<void()> close) {
                screen->page()->setOnBack(std::move(close));
            });
            co_await std::move(showing);
            co_return std::nullopt;
        });
    return t;
}

} // namespace drelk

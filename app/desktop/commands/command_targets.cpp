#include "app/desktop/commands/command_targets.h"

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
#include "app/services.h"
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
            co_return co_await showNewHoleDialog(v, c.investigation, holeServices(w), c.locationType);
        });
    t.add(QStringLiteral("replicateHole"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            co_return countText(co_await showReplicateHoleDialog(v, *c.hole, holeServices(w)));
        });
    t.add(QStringLiteral("fractureSpacing"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            co_return countText(co_await showFractureSpacingDialog(v, *c.hole, holeServices(w)));
        });
    t.add(QStringLiteral("newDcp"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            co_return co_await showNewDcpDialog(v, *c.hole, holeServices(w));
        });
    t.add(QStringLiteral("downholeSurvey"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            co_await showDownholeSurveyDialog(v, *c.hole, holeServices(w));
            co_return std::nullopt;
        });
    t.add(QStringLiteral("holeLogPdf"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            co_await exportHoleLogPdf(v, *c.hole, w.services.repository(), w.services.reference());
            co_return std::nullopt;
        });
    t.add(QStringLiteral("logSheets"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            std::optional<QStringList> ticked;
            if (c.ticked)
                ticked = QStringList(c.ticked->begin(), c.ticked->end());
            co_await showLogSheetsExport(v, c.name, c.logs, w.services.repository(), w.services.reference(),
                c.labels, ticked);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("excel"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            co_await showExcelExport(v, c.name, c.logs, w.services.repository(), w.services.reference(), c.ticked);
            co_return std::nullopt;
        });
    t.add(QStringLiteral("kml"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            co_await exportKml(v, c.name, c.logs, w.services.repository());
            co_return std::nullopt;
        });
    t.add(QStringLiteral("createProject"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            auto result = co_await showCreateProjectDialog(v,
                ProjectServices{s.repository(), s.reference(), [&sync = s.sync()] { sync.scheduleSync(); }});
            co_return result ? std::optional<QString>(projectUuidOf(*result)) : std::nullopt;
        });
    t.add(QStringLiteral("projectTypes"),
        [](QWidget* v, CommandWorkspace& w, TargetCall c) -> QCoro::Task<std::optional<QString>> {
            std::vector<ProjectTypeTool> tools;
            for (const auto& [id, label] : c.tools)
                tools.push_back({id, label});
            AppServices& s = w.services;
            co_await showProjectTypesDialog(v, s.session().api(), s.sync(), s.reference(), std::move(tools));
            co_return std::nullopt;
        });
    t.add(QStringLiteral("logSheetSettings"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            co_await showLogSheetSettingsDialog(v,
                SettingsServices{s.session().api(), s.sync(), s.repository(), s.reference(), s.database()});
            co_return std::nullopt;
        });
    t.add(QStringLiteral("sheetTemplates"),
        [](QWidget* v, CommandWorkspace& w, TargetCall) -> QCoro::Task<std::optional<QString>> {
            AppServices& s = w.services;
            co_await showLogTemplateEditor(v,
                SettingsServices{s.session().api(), s.sync(), s.repository(), s.reference(), s.database()});
            co_return std::nullopt;
        });
    return t;
}

} // namespace drelk

/*
 * Carries out the commands' work on whatever hole, project or table the workspace has active when
 * an action starts. Most actions fill a TargetCall and pass it to a named target, wait for its
 * optional result, and then open a document or show a message; no result means that nothing
 * follows. The lookups before them settle which investigation or rows are meant and also serve the
 * commands' enabled tests, so a change to one alters both when a button is lit and what it does.
 * Pointers from the workspace are read before a wait, and the window is held in a QPointer across
 * it.
 */
#include "app/desktop/commands/command_actions.h"

#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/view/record_grid.h"
#include "core/src/office/office_dialog.h"
#include "app/grid/grid_controller.h"
#include "app/grid/open/grid_handles.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/preferences.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The result points into the map that was passed, not at a copy, so that map must outlive its use.
// No uuid and an unknown uuid both give null.
const kit::Json* documentOf(const InvestigationDocuments& investigations, const std::optional<QString>& uuid)
{
    if (!uuid)
        return nullptr;
    const auto found = investigations.find(*uuid);
    return found == investigations.end() ? nullptr : &found->second;
}

// A missing document, an absent key and a null number all become empty text, which logLabels and
// exportAgs take as having no number.
QString numberOf(const InvestigationDocuments& investigations, const QString& uuid)
{
    const kit::Json* document = documentOf(investigations, uuid);
    if (!document || !document->contains("number") || (*document)["number"].is_null())
        return {};
    return kit::jsonText((*document)["number"]).trimmed();
}

} // namespace

// The order matters: an open hole wins over the tree's choice, so that new holes join the
// investigation being worked on. A project with two investigations, no active hole and no choice
// in the tree gives none.
std::optional<QString> CommandActions::currentInvestigation() const
{
    if (const LocationOnDevice* hole = w_.activeHole())
        return hole->location.investigationUuid;
    if (const auto& log = w_.documents.choice().log)
        return log;
    if (const ProjectOnDevice* project = w_.activeProject(); project && project->investigations.size() == 1)
        return project->investigations.front().uuid;
    return std::nullopt;
}

// Three things must hold: the investigation's document is found, its is_editable does not read as
// false, and its status is not "final". An investigation whose document is not in the map
// therefore takes no new holes.
bool CommandActions::logEditable() const
{
    const kit::Json* document = documentOf(w_.investigations(), currentInvestigation());
    if (!document)
        return false;
    if (kit::readBool(*document, "is_editable") == false)
        return false;
    return kit::textOr(*document, "status") != QStringLiteral("final");
}

// Unlike currentInvestigation this ignores the tree's choice. With several investigations and an
// active hole of another project it gives none, because the hole's investigation must be in this
// project's own list.
std::optional<QString> CommandActions::logFor(const ProjectOnDevice& project) const
{
    if (project.investigations.size() == 1)
        return project.investigations.front().uuid;
    if (const LocationOnDevice* hole = w_.activeHole())
        for (const Investigation& log : project.investigations)
            if (log.uuid == hole->location.investigationUuid)
                return log.uuid;
    return std::nullopt;
}

QStringList CommandActions::selectedRows(const GridController& grid) const
{
    QStringList out;
    const GridSelection selection = grid.selection();
    const GridRows rows = grid.rows();
    // Both ends are clamped to the table: rows 2 to 5 selected in a table of 4 rows give rows 2
    // and 3, and a last row of -1 gives nothing. Rows without a uuid are skipped, so the result
    // can be shorter than the selection.
    for (int row = std::max(0, selection.firstRow); row <= selection.lastRow && row < rows.size(); ++row)
        if (rows[row].uuid)
            out.push_back(*rows[row].uuid);
    return out;
}

QStringList CommandActions::selectedHoles() const
{
    // The kind is tested first because another table may be the active grid, and its row uuids
    // would not be holes.
    const auto active = w_.documents.activeDocument();
    if (!active || active->kind != DocumentKind::holes || !w_.activeGrid())
        return {};
    return selectedRows(*w_.activeGrid());
}

std::vector<std::pair<QString, QString>> CommandActions::logLabels(const QStringList& logs) const
{
    std::vector<std::pair<QString, QString>> out;
    for (const QString& log : logs) {
        const QString number = numberOf(w_.investigations(), log);
        out.emplace_back(log, number.isEmpty() ? QStringLiteral("Investigation") : number);
    }
    return out;
}

QCoro::Task<std::optional<QString>> CommandActions::pickInvestigation(QStringList logs) const
{
    std::vector<std::pair<QString, QString>> options;
    for (const QString& log : logs) {
        QStringList parts;
        if (const kit::Json* document = documentOf(w_.investigations(), log))
            for (const char* key : {"number", "title"})
                if (const QString part = kit::textOr(*document, key).trimmed(); !part.isEmpty())
                    parts << part;
        options.emplace_back(log, parts.join(QStringLiteral(" · ")));
    }
    auto asking = kit::showOfficeDialog<QString>(w_.window, [options](kit::OfficeDialog& dialog) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* title = new QLabel(QStringLiteral("AGS file for which investigation?"));
        title->setObjectName(QStringLiteral("dialog-title"));
        column->addWidget(title);
        for (const auto& [uuid, label] : options) {
            auto* option = new QPushButton(label);
            option->setObjectName(QStringLiteral("investigation-option"));
            // The uuid is captured by value, since the loop variable is gone by the time the
            // button is clicked. It becomes the dialog's answer.
            QObject::connect(option, &QPushButton::clicked, &dialog, [&dialog, uuid] { dialog.closeWith(uuid); });
            column->addWidget(option);
        }
        return content;
    });
    co_return co_await std::move(asking);
}

void CommandActions::show(const DesktopDocument& document) const { w_.documents.show(document, true); }

QCoro::Task<> CommandActions::hand(QString target, TargetCall call) const
{
    // The target's optional result is dropped here; actions that need it use targets_.call
    // themselves.
    auto running = targets_.call(target, w_, std::move(call));
    co_await std::move(running);
}

// Takes one of two routes: a showing grid gets the cursor on its blank row, and a hole's record
// table without a grid opens the "recordSheet" target instead. The tables that span holes have no
// such sheet, so without a grid they end after the document is kept.
QCoro::Task<> CommandActions::newRow() const
{
    const auto active = w_.documents.activeDocument();
    if (!active)
        co_return;
    const bool wide = active->kind == DocumentKind::holes || active->kind == DocumentKind::projectTable;
    const LocationOnDevice* hole = w_.activeHole();
    const bool onTable = w_.activeRecordType() && hole && !kit::flag(hole->data(), "is_locked")
        && hole->heldHere();
    if (!wide && !onTable)
        co_return;
    w_.documents.keep(*active);
    if (RecordGrid* grid = w_.gridView()) {
        grid->focusBlankRow();
        co_return;
    }
    if (onTable) {
        TargetCall call{.hole = *hole, .name = *w_.activeRecordType()};
        auto handing = hand(QStringLiteral("recordSheet"), std::move(call));
        co_await std::move(handing);
    }
}

QCoro::Task<> CommandActions::fillBases() const
{
    GridController* grid = w_.activeGrid();
    if (!grid)
        co_return;
    // The window and the grid are watched separately: without the window no message is shown,
    // while without the grid only the hint about red rows is left out.
    QPointer<QWidget> window = w_.window;
    // The table may close while its bases are written.
    QPointer<GridController> table(grid);
    auto filling = grid->fillBases();
    const int filled = co_await std::move(filling);
    if (!window)
        co_return;
    // A count of 0 gives the sentence about every row having a base, 1 gives "Filled 1 base." and
    // 3 gives "Filled 3 bases."
    QString text = filled == 0 ? QStringLiteral("Every row already has a base.")
                               : QStringLiteral("Filled %1 %2.").arg(filled).arg(filled == 1 ? "base" : "bases");
    if (filled > 0 && table && !table->heldRows().empty())
        text += QStringLiteral(" Check the rows marked in red.");
    showCommandMessage(window, text);
}

QCoro::Task<> CommandActions::sendToLab() const
{
    const LocationOnDevice* hole = w_.activeHole();
    if (!hole)
        co_return;
    QStringList chosen;
    if (w_.activeRecordType() == QStringLiteral("samples") && w_.activeGrid()) {
        chosen = selectedRows(*w_.activeGrid());
        // One selected row is not taken as a choice of samples, so the target gets an empty list;
        // from two rows on it gets exactly those.
        if (chosen.size() < 2)
            chosen.clear();
    }
    QPointer<QWidget> window = w_.window;
    auto sending = targets_.call(QStringLiteral("sendToLab"), w_, TargetCall{.hole = *hole, .chosen = chosen});
    const std::optional<QString> number = co_await std::move(sending);
    if (number && window)
        showCommandMessage(window,
            QStringLiteral("Request %1 sent. The laboratory will receive the samples and authorise it.").arg(*number));
}

QCoro::Task<> CommandActions::createProject() const
{
    QPointer<QWidget> window = w_.window;
    auto asking = targets_.call(QStringLiteral("createProject"), w_, {});
    const std::optional<QString> project = co_await std::move(asking);
    if (project && window)
        show(DesktopDocument{.kind = DocumentKind::project, .projectUuid = *project});
}

QCoro::Task<> CommandActions::newHole(QString investigationUuid, QString locationType) const
{
    QPointer<QWidget> window = w_.window;
    auto asking = targets_.call(QStringLiteral("newHole"), w_,
        TargetCall{.investigation = investigationUuid, .locationType = locationType});
    const std::optional<QString> hole = co_await std::move(asking);
    if (!hole || !window)
        co_return;
    // The new hole's details open first, then a sync is scheduled.
    show(DesktopDocument{.kind = DocumentKind::details, .locationUuid = *hole});
    w_.services.sync().scheduleSync();
}

QCoro::Task<> CommandActions::newDcp(LocationOnDevice hole) const
{
    QPointer<QWidget> window = w_.window;
    // Copied before the hole is moved into the call, because the uuid is needed again after the
    // wait to open the DCP document.
    const QString uuid = hole.location.uuid;
    auto asking = targets_.call(QStringLiteral("newDcp"), w_, TargetCall{.hole = std::move(hole)});
    const std::optional<QString> test = co_await std::move(asking);
    if (test && window)
        show(DesktopDocument{.kind = DocumentKind::dcp, .locationUuid = uuid});
}

QCoro::Task<> CommandActions::fractureSpacing(LocationOnDevice hole) const
{
    QPointer<QWidget> window = w_.window;
    // The target answers with the number of bands as text: "1" reads "band", "4" reads "bands".
    auto asking = targets_.call(QStringLiteral("fractureSpacing"), w_, TargetCall{.hole = std::move(hole)});
    const std::optional<QString> count = co_await std::move(asking);
    if (count && window)
        showCommandMessage(window,
            QStringLiteral("Wrote %1 defect spacing %2.").arg(*count, count->toInt() == 1 ? "band" : "bands"));
}

QCoro::Task<> CommandActions::exportAgs(OutputScope scope) const
{
    QPointer<QWidget> window = w_.window;
    std::optional<QString> investigation = scope.investigation;
    if (!investigation) {
        // Reached when the scope names no single investigation. A dismissed dialog leaves it empty
        // and the export stops below.
        auto asking = pickInvestigation(scope.logs);
        investigation = co_await std::move(asking);
    }
    if (!investigation || !window)
        co_return;
    // The file is the whole log's, whatever hole is open: named after the log, else the project.
    QString name = numberOf(w_.investigations(), *investigation);
    // The names are tried in turn: investigation number, project number, project name, and at last
    // "log". Each is trimmed first, so a number made of spaces does not count as a name.
    if (const ProjectOnDevice* project = w_.activeProject(); project && name.isEmpty())
        name = !project->number().trimmed().isEmpty() ? project->number().trimmed() : project->name().trimmed();
    auto handing = hand(QStringLiteral("ags"),
        TargetCall{.investigation = *investigation, .name = name.isEmpty() ? QStringLiteral("log") : name});
    co_await std::move(handing);
}

QCoro::Task<> CommandActions::newSection(ProjectOnDevice project, QStringList chosen, bool quick) const
{
    // The project goes on as its uuid alone, as empty text when it has none. With quick set the
    // same target is asked for the quick form.
    auto handing = hand(QStringLiteral("newSection"),
        TargetCall{.project = project.uuid().value_or(QString()), .chosen = chosen, .quick = quick});
    co_await std::move(handing);
}

QCoro::Task<> CommandActions::newFence(ProjectOnDevice project) const
{
    QPointer<QWidget> window = w_.window;
    const QString uuid = project.uuid().value_or(QString());
    auto asking = targets_.call(QStringLiteral("newFence"), w_, TargetCall{.project = uuid});
    const std::optional<QString> fence = co_await std::move(asking);
    if (fence && window)
        show(DesktopDocument{.kind = DocumentKind::fence, .recordType = *fence, .projectUuid = uuid});
}

QCoro::Task<> CommandActions::openUpdates(bool check) const
{
    if (!w_.hasUpdater())
        co_return;
    auto handing = hand(QStringLiteral("updates"), TargetCall{.quick = check});
    co_await std::move(handing);
}

void CommandActions::copySelection() const
{
    if (GridController* grid = w_.activeGrid())
        QApplication::clipboard()->setText(grid->copySelection(true));
}

void CommandActions::cycleTheme() const
{
    using kit::ThemeMode;
    // The modes run in a ring: system, light, dark and back to system. The change is detached
    // because this method is no coroutine and cannot wait for it.
    const ThemeMode mode = w_.preferences.themeMode();
    const ThemeMode next = mode == ThemeMode::system ? ThemeMode::light
        : mode == ThemeMode::light                   ? ThemeMode::dark
                                                     : ThemeMode::system;
    kit::runDetached(w_.preferences.setThemeMode(next), "Changing the theme");
}

} // namespace drelk

/*
 * Decides what the bottom panel shows and keeps it in step with the active document, the focused
 * row and the layout's tab. A change signal leads through scheduleRebuild to rebuild, which
 * describes the wanted content as a Choice; if it differs from the one shown, showChoice swaps the
 * check models and drops a body that no longer fits. refreshFindings then makes the tab row and,
 * where needed, the body. New findings from a model enter at refreshFindings directly, because
 * they leave the Choice equal. Clicks on findings go the other way, through clickFinding to a
 * grid, the 3D view or open.
 */
#include "app/desktop/bottom_panel/bottom_panel.h"

#include "app/data/lab_results_service.h"
#include "app/db/app_database.h"
#include "app/data/log_sheets/first_emission.h"
#include "app/data/repository.h"
#include "app/desktop/bottom_panel/bottom_tabs.h"
#include "app/desktop/bottom_panel/centred_message.h"
#include "app/desktop/bottom_panel/checks_list.h"
#include "app/desktop/bottom_panel/hole_checks_model.h"
#include "app/desktop/bottom_panel/model_check.h"
#include "app/desktop/bottom_panel/project_checks_model.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/desktop_layout.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/preview/header_dialog.h"
#include "app/desktop/preview/hole_header_fields.h"
#include "app/field/header_form.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/site3d/site3d_checks.h"
#include "core/src/json_values.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace drelk {

namespace {

// A part the panel no longer shows leaves it at once and goes when its events are done
// (it may be the one whose click led here).
void retire(QWidget* widget)
{
    widget->hide();
    // Losing its parent also takes the widget out of the panel's layout, which showChoice relies
    // on when it retires a body with nothing to put in its place.
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

// What the panel shows; two equal choices show the same thing.
struct BottomPanel::Choice {
    // Where the findings come from; `message` has none and shows a text instead.
    enum class Source { message, model, projectHoles, hole };
    Source source = Source::message;
    // The layout's key of the tab: "detail" and "sheet" are tested for, and any other value shows
    // the checks.
    QString tab;
    QString message;
    QString holeUuid;
    // Set for a 3D view, whose findings are looked up by project.
    QString projectUuid;
    // The key of the hole's checks: the hole uuid, or "project-" + it in a project table.
    QString checksKey;
    // The grid the Detail tab edits; for a holes page or a project table, its own grid.
    QPointer<GridController> grid;
    bool strata = false;
    // The hole then follows the table's focused row, and the Detail tab works even when no row is
    // chosen.
    bool projectTable = false;

    QString detailLabel() const { return strata ? QStringLiteral("Description") : QStringLiteral("Detail"); }
    bool operator==(const Choice& other) const
    {
        // A grid deleted in the meantime reads as null here, so a new grid for the same document
        // counts as a change. A new field that affects the display must be added to this
        // comparison, or rebuild will miss its changes.
        return source == other.source && tab == other.tab && message == other.message &&
               holeUuid == other.holeUuid && projectUuid == other.projectUuid && checksKey == other.checksKey &&
               grid.data() == other.grid.data() && strata == other.strata && projectTable == other.projectTable;
    }
};

// The documents, grids and layout are kept by reference and must outlive the panel.
BottomPanel::BottomPanel(PreviewServices services, DocumentsController& documents, GridHandles& grids,
                         DesktopLayout& layout, GridOpener openGrid, QWidget* parent)
    : QWidget(parent), services_(services), documents_(documents), grids_(grids), layout_(layout),
      openGrid_(std::move(openGrid))
{
    setObjectName(QStringLiteral("bottom-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&documents_, &DocumentsController::changed, this, &BottomPanel::scheduleRebuild);
    connect(&layout_, &DesktopLayout::changed, this, &BottomPanel::scheduleRebuild);
    // Goes past rebuild on purpose: the choice is the same after a new check of the model, so
    // rebuild would do nothing.
    connect(&Site3dChecks::instance(), &Site3dChecks::changed, this, [this] {
        if (shown_ && shown_->source == Choice::Source::model)
            refreshFindings();
    });
    rebuild();
}

// Defined here, where Choice and the two check models are complete types, as their unique_ptr
// members need for deletion.
BottomPanel::~BottomPanel() = default;

void BottomPanel::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kit::themeSurface(this)); }

// The grid of a document is made by its page, which the document area builds on the same
// change; the panel looks after the events of that change have run.
void BottomPanel::scheduleRebuild()
{
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change signalled while it runs can schedule
        // another one. Until then, further changes share the one already waiting.
        pending_ = false;
        rebuild();
    });
}

// The kind of the active document decides first: a 3D view, a holes page or a project table each
// have their own source. For other documents, or none, the hole in focus is used if there is one.
void BottomPanel::rebuild()
{
    Choice choice;
    choice.tab = layout_.bottomTab();
    const std::optional<DesktopDocument> active = documents_.activeDocument();
    GridHandle* handle = active ? grids_.existing(active->id()) : nullptr;
    GridController* grid = handle ? &handle->controller() : nullptr;
    if (active && active->kind == DocumentKind::site3d) {
        choice.source = Choice::Source::model;
        choice.projectUuid = active->projectUuid.value_or(QString());
    } else if (active && active->kind == DocumentKind::holes) {
        // The holes page may not have its grid yet; showChoice dereferences the grid for this
        // source, so it must not be chosen without one.
        choice.source = grid ? Choice::Source::projectHoles : Choice::Source::message;
        choice.grid = grid;
        choice.checksKey = active->id();
    } else if (active && active->kind == DocumentKind::projectTable) {
        choice.projectTable = true;
        choice.grid = grid;
        choice.strata = active->recordType == u"strata";
        // Moving the focus inside a project table changes the hole, so the panel listens to that
        // grid. Remembering which grid is connected keeps repeated rebuilds from adding the same
        // connection again, and a new grid first cuts the old one off.
        if (grid && projectGrid_ != grid) {
            if (projectGrid_)
                disconnect(projectGrid_, nullptr, this, nullptr);
            projectGrid_ = grid;
            connect(grid, &GridController::changed, this, &BottomPanel::scheduleRebuild);
        }
        std::optional<QString> hole;
        if (grid) {
            const GridRows rows = grid->rows();
            // The focused row may lie outside the rows, for example when none is chosen; that and
            // an empty hole uuid both end in the noRow message.
            if (grid->focus.row >= 0 && grid->focus.row < rows.size())
                hole = kit::readString(rows[grid->focus.row].working(), "location_uuid");
        }
        if (hole && !hole->isEmpty()) {
            choice.source = Choice::Source::hole;
            choice.holeUuid = *hole;
            // The prefix makes the same hole count as another choice here than in its own table,
            // so it gets a new checks model.
            choice.checksKey = QStringLiteral("project-") + *hole;
        } else {
            choice.message = noRow;
        }
    } else if (const std::optional<QString> hole = documents_.activeLocation()) {
        choice.source = Choice::Source::hole;
        choice.holeUuid = *hole;
        choice.checksKey = *hole;
        // Other documents of a hole leave the grid null, and the Detail tab is then asked for a
        // body without one.
        if (active && active->kind == DocumentKind::table && grid) {
            choice.grid = grid;
            choice.strata = active->recordType == u"strata";
        }
    } else {
        choice.message = noHole;
    }
    // A 3D view's findings come later: whether they fill the panel is told with them.
    if (choice.source != Choice::Source::model)
        layout_.setBottomHasContent(choice.message != noHole);
    // An equal choice stops here, leaving the models, the tabs and the body as they are.
    if (!shown_ || !(*shown_ == choice))
        showChoice(std::move(choice));
}

// Both check models and the kept body are judged against the old choice, so `shown_` may be
// replaced only after these comparisons.
void BottomPanel::showChoice(Choice choice)
{
    // The test of `holeChecks_` guards the use of `shown_`: a model exists only once an earlier
    // call has set both. The same holds for `projectChecks_` below.
    if (choice.source != Choice::Source::hole || !holeChecks_ || shown_->checksKey != choice.checksKey) {
        holeChecks_.reset();
        if (choice.source == Choice::Source::hole) {
            holeChecks_ = std::make_unique<HoleChecksModel>(services_.repository, services_.reference,
                                                            grids_.labService(), choice.holeUuid);
            connect(holeChecks_.get(), &HoleChecksModel::changed, this, &BottomPanel::refreshFindings);
        }
    }
    if (choice.source != Choice::Source::projectHoles || !projectChecks_ || shown_->grid != choice.grid) {
        projectChecks_.reset();
        if (choice.source == Choice::Source::projectHoles) {
            projectChecks_ = std::make_unique<ProjectChecksModel>(services_.repository, *choice.grid);
            connect(projectChecks_.get(), &ProjectChecksModel::changed, this, &BottomPanel::refreshFindings);
        }
    }
    // The detail editor stays while its grid does, the field sheets while their hole does
    // (keeping the page chosen and its zoom).
    const bool sameTab = shown_ && shown_->tab == choice.tab && body_;
    // The hole is left out on purpose: going from a row of one hole to a row of another in a
    // project table keeps the grid, and so the editor and its state.
    const bool detailKept = sameTab && choice.tab == u"detail" && shown_->grid == choice.grid &&
                            shown_->strata == choice.strata;
    const bool sheetKept = sameTab && choice.tab == u"sheet" && choice.source == Choice::Source::hole &&
                           shown_->source == Choice::Source::hole && shown_->holeUuid == choice.holeUuid;
    const bool bodyKept = detailKept || sheetKept;
    shown_ = std::make_unique<Choice>(std::move(choice));
    if (!bodyKept && body_) {
        retire(body_);
        // A null body tells refreshFindings to build a new one even on the Detail and Field sheet
        // tabs.
        body_ = nullptr;
    }
    refreshFindings();
}

// Runs for a new choice and whenever a model has new findings. The tab row is made anew each time,
// because its count, warning colour and labels are fixed when it is built.
void BottomPanel::refreshFindings()
{
    const Choice& choice = *shown_;
    std::optional<std::vector<HoleCheck>> findings;
    std::optional<std::vector<ModelCheck>> model;
    switch (choice.source) {
    case Choice::Source::message:
        break;
    case Choice::Source::model:
        // No result means not checked yet and leaves `findings` unset, while an empty result means
        // nothing was found. The tab label and the message below depend on that difference.
        if ((model = Site3dChecks::instance().of(choice.projectUuid))) {
            findings.emplace();
            for (const ModelCheck& finding : *model)
                findings->push_back(modelCheck(finding));
        }
        break;
    case Choice::Source::projectHoles:
        findings = projectChecks_->findings();
        break;
    case Choice::Source::hole:
        findings = holeChecks_->findings();
        break;
    }

    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* tabs = new BottomTabs(layout_, findings, choice.detailLabel());
    if (tabs_) {
        // The new row takes the old one's place in the layout, above the body.
        delete column->replaceWidget(tabs_, tabs); // the layout item of the old row is the caller's
        retire(tabs_);
    } else {
        column->insertWidget(0, tabs);
    }
    tabs_ = tabs;

    const bool detailTab = choice.tab == u"detail", sheetTab = choice.tab == u"sheet";
    // Over a 3D view the panel takes room only for findings to list; its messages for the
    // other tabs, or before and without findings, leave the room to the view.
    if (choice.source == Choice::Source::model)
        layout_.setBottomHasContent(!detailTab && !sheetTab && findings && !findings->empty());
    if (body_ && (detailTab || sheetTab))
        return; // only the checks tab shows the findings: the detail editor and the sheets stay
    QWidget* body = nullptr;
    switch (choice.source) {
    case Choice::Source::message:
        // A project table without a usable row still has a grid to edit, so its Detail tab shows
        // the editor and the other tabs the message.
        body = detailTab && choice.projectTable ? detail(choice.grid, choice.strata) : new CentredMessage(choice.message);
        break;
    case Choice::Source::model:
        // The order matters: `findings` may be read only after `model` is known to be set, since
        // the two are filled together.
        body = detailTab  ? new CentredMessage(modelNoRow)
               : sheetTab ? new CentredMessage(sheetNeedsHole)
               : !model   ? new CentredMessage(modelUnchecked)
               : findings->empty() ? new CentredMessage(modelClear)
                                   : checksBody(*findings);
        break;
    case Choice::Source::projectHoles:
        body = detailTab ? detail(choice.grid, false)
               : sheetTab ? new CentredMessage(sheetNeedsHole)
                          : checksBody(*findings);
        break;
    case Choice::Source::hole:
        body = detailTab ? detail(choice.grid, choice.strata) : sheetTab ? sheet(choice.holeUuid) : checksBody(*findings);
        break;
    }
    if (body_) {
        delete column->replaceWidget(body_, body);
        retire(body_);
    } else {
        column->addWidget(body, 1);
    }
    body_ = body;
}

QWidget* BottomPanel::checksBody(const std::vector<HoleCheck>& findings)
{
    return new ChecksList(findings, [this](const HoleCheck& finding) { clickFinding(finding); });
}

QWidget* BottomPanel::detail(GridController* grid, bool strata)
{
    if (detailBody)
        return detailBody(grid, strata);
    return new QWidget;
}

QWidget* BottomPanel::sheet(const QString& holeUuid)
{
    if (sheetBody)
        return sheetBody(holeUuid);
    return new CentredMessage(CommandTargets::missingMessage);
}

// What a click does depends on the source shown. A finding without a record uuid has no target in
// the 3D view or on a holes page, and the click does nothing there.
void BottomPanel::clickFinding(const HoleCheck& finding)
{
    const Choice& choice = *shown_;
    switch (choice.source) {
    case Choice::Source::message:
        return;
    case Choice::Source::model:
        if (finding.uuid)
            Site3dChecks::instance().flyTo(choice.projectUuid, *finding.uuid);
        return;
    case Choice::Source::projectHoles:
        if (choice.grid && finding.uuid)
            kit::runDetached(choice.grid->focusRecord(*finding.uuid, finding.field), "focus a hole");
        return;
    case Choice::Source::hole:
        // A finding on the project table's own type is focused in that table; one on another
        // table, or without a record, goes through open to the hole itself.
        if (choice.projectTable && choice.grid && finding.uuid && finding.table == choice.grid->type()) {
            kit::runDetached(choice.grid->focusRecord(*finding.uuid, finding.field), "focus a record");
            return;
        }
        kit::runDetached(open(choice.holeUuid, finding), "open a finding");
        return;
    }
}

// The arguments are copies because the list that held the finding may be gone before the coroutine
// ends. The panel and the documents are watched by QPointer for the same reason.
QCoro::Task<> BottomPanel::open(QString holeUuid, HoleCheck finding)
{
    QPointer<BottomPanel> self(this);
    QPointer<DocumentsController> documents(&documents_);
    if (finding.table) {
        const DesktopDocument table{.kind = DocumentKind::table, .locationUuid = holeUuid, .recordType = finding.table};
        documents->show(table, true);
        if (!finding.uuid)
            co_return;
        QPointer<GridHandle> handle(openGrid_(table));
        if (!handle)
            co_return;
        auto readying = handle->ready();
        co_await std::move(readying);
        // Checked again after the wait, as the table may have been closed while its grid was
        // getting ready.
        if (handle && !handle->disposed()) {
            auto focusing = handle->controller().focusRecord(*finding.uuid, finding.field);
            co_await std::move(focusing);
        }
        co_return;
    }
    // Fields that HeaderForm edits are left to the details document at the end; the dialog is
    // tried for the others.
    if (finding.field && !HeaderForm::edits(*finding.field)) {
        // A copy in the coroutine's frame, so that nothing after the wait reads a member of a
        // panel that may be gone.
        const PreviewServices services = services_;
        auto reading = firstEmission<std::optional<LocationOnDevice>>(services.repository.database,
            [&](auto sink) { return services.repository.watchLocation(holeUuid, std::move(sink)); });
        const std::optional<LocationOnDevice> hole = co_await std::move(reading);
        // If the hole is not found, or the panel is gone or hidden by now, no dialog opens and the
        // details are shown instead.
        if (hole && self && self->isVisible()) {
            QStringList keys;
            for (const HeaderGroup& group : holeHeaderGroups(hole->type()))
                for (const FieldSpec& field : group.fields)
                    keys << field.key;
            // A finding may name a field without the prefix its dialog key has: if "depth" is not
            // a key itself and the type's data key is "data", then "data.depth" is tried.
            const QString key = keys.contains(*finding.field) ? *finding.field
                                                              : sheetDataKey(hole->type()) + u'.' + *finding.field;
            if (keys.contains(key)) {
                auto showing = showHoleHeaderDialog(self, *hole, services, std::nullopt, key);
                co_await std::move(showing);
                co_return;
            }
        }
    }
    // Also reached when the finding names no field or the dialog does not know the key.
    if (documents)
        documents->show({.kind = DocumentKind::details, .locationUuid = holeUuid}, true);
}

} // namespace drelk

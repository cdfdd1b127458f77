/*
 * Funnels changes in the hole, its projects, its records, the reference values, the open
 * documents, the watched grid and the widget's palette into one timer, which rebuilds the content
 * from the copies held here. Edits run the other way: a gesture in the strip opens the table's
 * document, waits for its grid to load and asks that grid to act. Nothing here alters the strip
 * after an edit; the new state is drawn once a watched source reports it. The tasks outlive the
 * calls that start them, so pointers are checked again after each wait.
 */
#include "app/desktop/log_pane/hole_log.h"

#include "app/data/repository.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid_documents.h"
#include "app/widgets/strip_view.h"
#include "app/desktop/message_bar_host.h"
#include "app/widgets/all_records.h"
#include "app/desktop/spt_panel/spt_panel.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/log_options.h"
#include "app/log/reference_store.h"
#include "core/src/json_values.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace drelk {

// The snapshot starts as an empty object because a rebuild may run before the records arrive, and
// it dereferences the pointer without a check.
HoleLog::HoleLog(PreviewServices services, DocumentsController& documents, GridHandles& grids, QString holeUuid,
                 QWidget* parent)
    : QWidget(parent), services_(services), documents_(documents), grids_(grids), holeUuid_(std::move(holeUuid)),
      records_(new AllRecords(services.repository, this)), snapshot_(std::make_shared<const kit::Json>(kit::Json::object()))
{
    setObjectName(QStringLiteral("hole-log"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The grid of a table document is made by its page on the same change that shows it;
    // the content looks after that change's events have run.
    rebuildTimer_.setSingleShot(true);
    rebuildTimer_.setInterval(0);
    connect(&rebuildTimer_, &QTimer::timeout, this, &HoleLog::rebuild);
    holeStream_ =
        services_.repository.watchLocation(holeUuid_, [this](const std::optional<LocationOnDevice>& hole) {
            // Two levels of optional: the outer is empty until the first answer, the inner when
            // the answer is that there is no hole. A rebuild shows nothing in either case.
            hole_ = hole;
            scheduleRebuild();
        });
    projectsStream_ = services_.repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        scheduleRebuild();
    });
    connect(records_, &AllRecords::changed, this, [this] {
        // Each change makes a new object instead of altering the old one, so a strip still holding
        // the earlier pointer keeps its records intact until it is given the next input.
        snapshot_ = std::make_shared<const kit::Json>(records_->records());
        scheduleRebuild();
    });
    // Watching starts after the connection above, so even an answer given at once is not missed.
    records_->watch(holeUuid_);
    connect(&services_.reference, &ReferenceStore::changed, this, &HoleLog::scheduleRebuild);
    connect(&documents_, &DocumentsController::changed, this, &HoleLog::scheduleRebuild);
}

HoleLog::~HoleLog() = default;

void HoleLog::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kit::themeSurface(this));
}

void HoleLog::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The SPT panel takes its colours when it is made.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        scheduleRebuild();
}

void HoleLog::scheduleRebuild()
{
    // Starting a running timer restarts it, so five changes within one event end in a single
    // rebuild.
    rebuildTimer_.start();
}

// Null unless the active document is a table of this hole whose grid exists and is not disposed.
// The grid is borrowed, so code that keeps it for later holds it in a QPointer.
GridController* HoleLog::activeGrid() const
{
    const std::optional<DesktopDocument> active = documents_.activeDocument();
    if (!active || active->kind != DocumentKind::table || active->locationUuid != holeUuid_)
        return nullptr;
    GridHandle* handle = grids_.existing(active->id());
    return handle && !handle->disposed() ? &handle->controller() : nullptr;
}

// Looks at the document alone, so it can be true while activeGrid() is still null; the SPT panel
// is then built without a focused record and its picks do nothing.
bool HoleLog::sptShowing() const
{
    const std::optional<DesktopDocument> active = documents_.activeDocument();
    return active && active->kind == DocumentKind::table && active->locationUuid == holeUuid_ &&
           active->recordType == u"tests" && active->view == u"SPT";
}

// Dereferences both levels of hole_, so it may be called only after rebuild() has found a hole.
// The same holds for logOptions().
bool HoleLog::editable() const
{
    const LocationOnDevice& hole = **hole_;
    return !kit::flag(hole.data(), "is_locked") && hole.heldHere();
}

// Takes the options of the first project that contains the hole's investigation, or default ones
// while no project matches, then lets the hole's own borehole data have its say.
LogOptions HoleLog::logOptions() const
{
    const LocationOnDevice& hole = **hole_;
    LogOptions options;
    for (const ProjectOnDevice& project : projects_) {
        const auto& logs = project.investigations;
        if (std::any_of(logs.begin(), logs.end(), [&](const Investigation& investigation) {
                return investigation.uuid == hole.location.investigationUuid;
            })) {
            options = project.logOptions();
            break;
        }
    }
    const kit::Json document = hole.data();
    return options.forHole(kit::mapAt(document, "borehole_data"));
}

void HoleLog::rebuild()
{
    if (!hole_ || !*hole_) {
        show(nullptr);
        return;
    }
    GridController* grid = activeGrid();
    // The connection follows the active grid. Without the disconnect, a grid the user has left
    // would go on causing rebuilds, and returning to it would connect it twice.
    if (grid != watchedGrid_) {
        if (watchedGrid_)
            disconnect(watchedGrid_, nullptr, this, nullptr);
        watchedGrid_ = grid;
        if (grid)
            connect(grid, &GridController::changed, this, &HoleLog::scheduleRebuild);
    }
    const GridRow* focused = nullptr;
    if (grid) {
        const GridRows rows = grid->rows();
        // With 12 rows, a focus of 0 to 11 counts; -1 or 12 means that no record is focused.
        if (grid->focus.row >= 0 && grid->focus.row < rows.size())
            focused = &rows[grid->focus.row];
    }
    const LocationOnDevice& hole = **hole_;

    if (sptShowing()) {
        // The panel is made anew at each rebuild, unlike the strip. Its pick goes to the grid of
        // this moment and is dropped if that grid has gone.
        QPointer<GridController> target(grid);
        show(new SptPanel({.finalDepth = hole.finalDepth(),
                           .options = logOptions(),
                           .records = *snapshot_,
                           .reference = services_.reference.reference(),
                           .focused = focused ? std::optional(focused->working()) : std::nullopt,
                           .onPick =
                               [target](const QString& uuid) {
                                   if (target)
                                       kit::runDetached(target->focusRecord(uuid), "SPT panel pick");
                               }}));
        return;
    }

    QPointer<HoleLog> self(this);
    StripViewInput input{
        .finalDepth = kit::readNumber(hole.data(), "final_depth"),
        .groundLevel = kit::readNumber(hole.data(), "ground_level"),
        .records = snapshot_,
        .reference = services_.reference.reference(),
        .selected = focused ? focused->uuid : std::nullopt,
        .pick =
            [self](const QString& table, const QString& uuid) {
                if (self)
                    kit::runDetached(self->pick(table, uuid), "strip pick");
            },
    };
    input.identifier = hole.identifier();
    input.openSheet = [self, hole, &repository = services_.repository, &reference = services_.reference]() -> QCoro::Task<> {
        if (!self)
            co_return;
        auto opening = openLogSheet(self, repository, reference, hole);
        co_await std::move(opening);
    };
    // Each input starts without these two callbacks, so when the hole becomes locked or is no
    // longer held here, the next rebuild hands the strip an input that offers no editing.
    if (editable()) {
        input.move = [self](const StripBoundary& boundary, double depth) {
            if (self)
                kit::runDetached(self->move(boundary, depth), "strip move");
        };
        input.split = [self](const QString& table, const QString& uuid, double depth) {
            if (self)
                kit::runDetached(self->split(table, uuid, depth), "strip split");
        };
    }
    // The cast gives null both for no content and for the SPT panel, and only then is a new strip
    // made; otherwise the same widget takes the new input.
    if (auto* strip = dynamic_cast<StripView*>(shown_))
        strip->setInput(std::move(input));
    else
        show(new StripView(std::move(input)));
}

// Takes over the content, which the layout gives this widget as parent; null leaves the pane
// empty. The old widget is hidden at once so that it takes no room beside the new one while it
// waits for deletion.
void HoleLog::show(QWidget* content)
{
    // The old content goes once its events are done (its click may have led here).
    if (shown_) {
        shown_->hide();
        shown_->deleteLater();
    }
    shown_ = content;
    if (content)
        layout()->addWidget(content);
}

QCoro::Task<GridController*> HoleLog::openTable(QString table)
{
    QPointer<HoleLog> self(this);
    const DesktopDocument document{.kind = DocumentKind::table, .locationUuid = holeUuid_, .recordType = table};
    documents_.show(document, true);
    QPointer<GridHandle> handle(gridOf(grids_, document));
    if (!handle)
        co_return nullptr;
    auto loading = handle->ready();
    co_await std::move(loading);
    // Loading may take a while, and the content or the grid can be destroyed in the meantime.
    // Callers treat null as a reason to stop without a message.
    if (!self || !handle || handle->disposed())
        co_return nullptr;
    co_return &handle->controller();
}

QCoro::Task<> HoleLog::pick(QString table, QString uuid)
{
    auto opening = openTable(table);
    QPointer<GridController> grid = co_await std::move(opening);
    if (!grid)
        co_return;
    auto focusing = grid->focusRecord(uuid);
    co_await std::move(focusing);
}

QCoro::Task<> HoleLog::split(QString table, QString uuid, double depth)
{
    QPointer<HoleLog> self(this);
    auto opening = openTable(table);
    QPointer<GridController> grid = co_await std::move(opening);
    if (!grid)
        co_return;
    auto splitting = grid->splitAt(uuid, depth);
    const bool done = co_await std::move(splitting);
    // Only a refusal by the grid is explained; a table that never opened ends the task silently
    // above.
    if (!done && self)
        self->explain(notSplit);
}

// The boundary is taken by value because the task suspends while the table loads, when a reference
// to the caller's object could already dangle.
QCoro::Task<> HoleLog::move(StripBoundary boundary, double depth)
{
    QPointer<HoleLog> self(this);
    auto opening = openTable(boundary.table);
    QPointer<GridController> grid = co_await std::move(opening);
    if (!grid)
        co_return;
    auto moving = grid->moveBoundary(boundary.lower, boundary.upper, depth);
    const bool done = co_await std::move(moving);
    if (!done && self)
        self->explain(notMoved);
}

void HoleLog::explain(const QString& text)
{
    // Also false when a parent is hidden, so a refusal that arrives after the pane was closed
    // shows no message.
    if (!isVisible())
        return;
    if (MessageBarHost* bars = MessageBarHost::of(this))
        bars->showBar({.text = text, .width = messageWidth});
}

} // namespace drelk

/*
 * Gives holes the level of a terrain surface at their position, and offers to put the old levels
 * back. Choosing a surface computes the rows and the starting ticks; the set of ticked uuids and
 * the writing flag then decide what the table and buttons show. Setting copies the ticked rows,
 * reads each hole again before writing it, and gathers the results in an outcome that the dialog
 * hands back on closing. The caller reports that outcome and builds the undo from it.
 */
#include "app/desktop/sitemap/surfaces/set_rl_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/holes/hole_write_lock.h"
#include "app/desktop/sitemap/surfaces/surface_dialogs.h"
#include "app/desktop/undo_snack.h"
#include "app/import/first_value.h"
#include "app/services.h"
#include "app/sitemap/site_hole.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// 12.3456 is shown as "12.346", and a missing value as a dash, so that it is not taken for zero.
QString three(const std::optional<double>& value)
{
    return value ? QString::number(*value, 'f', 3) : QStringLiteral("—");
}

// Only 1 takes the singular: "1 hole", but "0 holes" and "2 holes".
QString plural(int n, const char* one, const char* many)
{
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? one : many);
}

// The item is enabled but neither selectable nor editable. The default colour is invalid, which
// leaves the text in the table's own colour. The table takes ownership once the item is set in it.
QTableWidgetItem* cell(const QString& text, bool numeric, const QColor& colour = QColor())
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    if (numeric)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (colour.isValid())
        item->setForeground(colour);
    return item;
}

bool locked(const LocationOnDevice& hole) { return kit::flag(hole.data(), "is_locked"); }

// The project's surfaces as stored now.
QCoro::Task<std::vector<TerrainSurface>> storedSurfaces(Repository& repository, QString projectUuid)
{
    // Makes a single read out of a watch: the first list delivered finishes the future. The
    // promise is shared because the callback keeps its own hold on it.
    auto promise = std::make_shared<QPromise<std::vector<TerrainSurface>>>();
    QFuture<std::vector<TerrainSurface>> future = promise->future();
    promise->start();
    // The subscription is a local of the coroutine, so it stays alive over the wait below and is
    // destroyed when the coroutine returns.
    kit::Subscription watch
        = repository.watchSurfaces(projectUuid, [promise](const std::vector<TerrainSurface>& surfaces) {
              // Should the callback run again, the result already given stands.
              if (promise->future().isFinished())
                  return;
              promise->addResult(surfaces);
              promise->finish();
          });
    co_return co_await future;
}

} // namespace

std::vector<RlRow> rlRows(const std::vector<LocationOnDevice>& holes, const TerrainSurface& surface,
                          const std::optional<GridSystem>& grid)
{
    std::vector<RlRow> rows;
    for (const LocationOnDevice& hole : holes) {
        const kit::Json document = hole.data();
        // A hole that cannot be placed gets no row at all, so there can be fewer rows than holes.
        // One that is placed but has no surface level there keeps its row, with `surface` empty.
        const std::optional<QPointF> at = SiteHole::place(document, grid);
        if (!at)
            continue;
        rows.push_back({.hole = hole, .now = kit::readNumber(document, "ground_level"), .surface = surface.valueAt(*at)});
    }
    return rows;
}

// The view keeps its own surfaces and holes, but refers to the dialog and the services, which must
// outlive it. An empty `chosen` means no restriction, not that no hole was chosen.
SetRlView::SetRlView(kit::OfficeDialog& dialog, AppServices& services, std::vector<TerrainSurface> surfaces,
                     std::vector<LocationOnDevice> holes, std::optional<GridSystem> grid, QStringList chosen)
    : dialog_(dialog),
      services_(services),
      surfaces_(std::move(surfaces)),
      holes_(std::move(holes)),
      grid_(std::move(grid)),
      chosen_(chosen.begin(), chosen.end()),
      surfaceBox_(new QComboBox),
      note_(new QLabel),
      error_(new QLabel),
      table_(new QTableWidget),
      all_(new QPushButton(QStringLiteral("Tick all"))),
      none_(new QPushButton(QStringLiteral("None"))),
      cancel_(new QPushButton(QStringLiteral("Cancel"))),
      set_(new QPushButton)
{
    setObjectName(QStringLiteral("setRlDialog"));
    setFixedSize(620, 460);
    auto* column = kit::column(this, 10);
    auto* title = new QLabel(QStringLiteral("Set RL from surface"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);

    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Surface")));
    surfaceBox_->setObjectName(QStringLiteral("rlSurface"));
    for (const TerrainSurface& surface : surfaces_)
        surfaceBox_->addItem(surfaceListName(surface));
    line->addWidget(surfaceBox_, 1);
    column->addLayout(line);

    auto* notes = new QHBoxLayout;
    note_->setWordWrap(true);
    note_->setProperty("officeRole", "helper");
    notes->addWidget(note_, 1);
    for (QPushButton* button : {all_, none_}) {
        button->setFlat(true);
        button->setAutoDefault(false);
        notes->addWidget(button, 0, Qt::AlignTop);
    }
    column->addLayout(notes);

    table_->setObjectName(QStringLiteral("rlTable"));
    table_->setColumnCount(6);
    table_->setHorizontalHeaderLabels({QString(), QStringLiteral("Hole"), QStringLiteral("RL now"),
                                       QStringLiteral("Surface"), QStringLiteral("Difference"), QString()});
    table_->verticalHeader()->hide();
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table_, 1);

    error_->setObjectName(QStringLiteral("rlError"));
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    cancel_->setFlat(true);
    cancel_->setAutoDefault(false);
    set_->setAutoDefault(false);
    set_->setDefault(true);
    actions->addWidget(cancel_);
    actions->addWidget(set_);
    column->addLayout(actions);

    // The first surface in the ground role is the one to start with. If there is none, `surface_`
    // keeps its initial value.
    for (size_t i = 0; i < surfaces_.size(); ++i)
        if (surfaces_[i].role == SurfaceRole::ground) {
            surface_ = i;
            break;
        }
    surfaceBox_->setCurrentIndex(int(surface_));
    // `activated` is sent when the user picks an entry, not by setCurrentIndex, so the first
    // surface needs the explicit call at the end of the constructor.
    connect(surfaceBox_, &QComboBox::activated, this, [this](int index) { chooseSurface(index); });
    // Adds the holes that may be set, including those within the threshold that did not start
    // ticked. It takes no tick away, so one made by hand on a hole outside `chosen` stays.
    connect(all_, &QPushButton::clicked, this, [this] {
        for (const RlRow& row : rows_)
            if (settable(row))
                ticked_.insert(row.hole.location.uuid);
        fill();
    });
    connect(none_, &QPushButton::clicked, this, [this] {
        ticked_.clear();
        fill();
    });
    // After a run that failed part way, `done_` holds levels already written. Closing with it lets
    // the caller offer their undo; dismissing would lose them.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (done_.written.empty() && done_.leftAlone.isEmpty())
            dialog_.dismiss();
        else
            dialog_.closeWith(done_);
    });
    // A click handler cannot wait for a coroutine, so the run is detached. The test keeps a second
    // run from starting while one is writing.
    connect(set_, &QPushButton::clicked, this, [this] {
        if (!writing_ && !ticked_.isEmpty())
            kit::runDetached(apply(), "set RL from surface");
    });
    // Comes last because it fills the table, the note and the button texts, which need the set-up
    // above.
    chooseSurface(int(surface_));
}

// What the user may tick by hand: there must be a level to take, and the hole must be neither
// locked nor held elsewhere.
bool SetRlView::tickable(const RlRow& row) const
{
    return row.surface && !locked(row.hole) && row.hole.heldHere();
}

// What the view ticks by itself. With A chosen and B not, B's box can still be ticked by hand, but
// neither the starting ticks nor "Tick all" include it.
bool SetRlView::settable(const RlRow& row) const
{
    return tickable(row) && (chosen_.isEmpty() || chosen_.contains(row.hole.location.uuid));
}

// Ticks belong to one surface: another choice computes the rows again and discards those made by
// hand. An index outside the list, such as a combo box's -1 for no entry, changes nothing.
void SetRlView::chooseSurface(int index)
{
    if (index < 0 || index >= int(surfaces_.size()))
        return;
    surface_ = size_t(index);
    rows_ = rlRows(holes_, surfaces_[surface_], grid_);
    ticked_.clear();
    // `settable` is tested first because it guarantees a surface level before that is
    // dereferenced. A hole without a level is ticked outright; otherwise the difference, up or
    // down, must exceed the threshold, and one equal to it is not enough.
    for (const RlRow& row : rows_)
        if (settable(row) && (!row.now || std::abs(*row.surface - *row.now) > rlThreshold))
            ticked_.insert(row.hole.location.uuid);
    fill();
}

// Relies on `fill` having laid out the table for the present rows, since the index in `rows_` is
// also the table row. Gives nullptr when the hole has no row.
QCheckBox* SetRlView::tickBox(const QString& uuid) const
{
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].hole.location.uuid == uuid)
            return table_->cellWidget(int(i), 0)->findChild<QCheckBox*>();
    return nullptr;
}

// Draws the whole table anew from `rows_`, `ticked_` and `writing_`, so it must run after a change
// to any of them that the boxes should show. The check boxes are made afresh and hold no state of
// their own that matters.
void SetRlView::fill()
{
    const QColor muted = kit::themeMuted(this);
    table_->setRowCount(int(rows_.size()));
    int off = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
        const RlRow& row = rows_[i];
        const QString uuid = row.hole.location.uuid;
        if (!row.surface)
            ++off;
        auto* holder = new QWidget;
        auto* centre = new QHBoxLayout(holder);
        centre->setContentsMargins(8, 0, 4, 0);
        auto* tick = new QCheckBox;
        tick->setObjectName(QStringLiteral("tick:") + uuid);
        // Set before the signal is connected, so that drawing a box does not count as the user
        // ticking it.
        tick->setChecked(ticked_.contains(uuid));
        tick->setEnabled(tickable(row) && !writing_);
        centre->addWidget(tick);
        // The uuid is captured by value because the rows can be replaced. Only `refresh` is
        // called: `fill` would replace the very box that is sending the signal.
        connect(tick, &QCheckBox::toggled, this, [this, uuid](bool on) {
            if (on)
                ticked_.insert(uuid);
            else
                ticked_.remove(uuid);
            refresh();
        });
        table_->setCellWidget(int(i), 0, holder);
        table_->setItem(int(i), 1, cell(row.hole.identifier(), false));
        table_->setItem(int(i), 2, cell(three(row.now), true));
        table_->setItem(int(i), 3, cell(three(row.surface), true));
        QString difference;
        // Positive when the surface lies above the present level: 12.300 now and 12.450 on the
        // surface give "+0.150". The cell stays blank if either level is missing.
        if (row.now && row.surface) {
            const double d = *row.surface - *row.now;
            difference = (d >= 0 ? QStringLiteral("+") : QString()) + QString::number(d, 'f', 3);
        }
        table_->setItem(int(i), 4, cell(difference, true));
        // Being off the surface comes before a lock, so a hole with both shows only the first.
        const QString why = !row.surface                              ? QStringLiteral("off the surface")
                            : locked(row.hole) || !row.hole.heldHere() ? QStringLiteral("held elsewhere")
                                                                       : QString();
        table_->setItem(int(i), 5, cell(why, false, muted));
    }
    QString text = QStringLiteral("Ticked holes take the surface's level at their collar. Ticked to start: no RL, or "
                                  "more than ")
                   + QString::number(rlThreshold, 'f', 1) + QStringLiteral(" m off.");
    if (off > 0)
        text += QLatin1Char(' ') + plural(off, "hole is", "holes are") + QStringLiteral(" off the surface and left alone.");
    note_->setText(text);
    refresh();
}

// Updates the buttons and the surface box but not the table. A change of `writing_` therefore
// needs `fill`, which disables or enables the tick boxes and then calls this.
void SetRlView::refresh()
{
    const int n = int(ticked_.size());
    set_->setText(writing_ ? QStringLiteral("Setting…") : QStringLiteral("Set ") + plural(n, "RL", "RLs"));
    set_->setEnabled(!writing_ && n > 0);
    cancel_->setEnabled(!writing_);
    all_->setEnabled(!writing_);
    none_->setEnabled(!writing_);
    surfaceBox_->setEnabled(!writing_);
}

QCoro::Task<> SetRlView::apply()
{
    struct Write {
        QString uuid;
        QString identifier;
        double value;
    };
    // Everything the loop needs is copied out first, so it does not touch the view or its rows
    // while waiting. Levels are rounded to three decimals: 12.34567 becomes 12345.67, then 12346,
    // then 12.346.
    std::vector<Write> writes;
    for (const RlRow& row : rows_)
        if (ticked_.contains(row.hole.location.uuid) && row.surface)
            writes.push_back({row.hole.location.uuid, row.hole.identifier(), std::round(*row.surface * 1000) / 1000});
    // Set before `fill`, which draws the boxes and buttons disabled for the length of the run.
    writing_ = true;
    error_->hide();
    fill();

    // The view can be destroyed during any wait below. Until `self` has been checked, the code
    // uses only locals and the services, not members.
    QPointer<SetRlView> self(this);
    AppServices& services = services_;
    Repository& repository = services.repository();
    RlOutcome outcome;
    std::optional<QString> failure;
    for (const Write& write : writes) {
        try {
            // The hole as stored now: one locked or claimed since the dialog opened is
            // left alone, and the level put back by the undo is the one it has now.
            auto reading = firstLocation(repository, write.uuid);
            const std::optional<LocationOnDevice> hole = co_await std::move(reading);
            // A hole that is gone or locked is noted by its identifier, which the user will read,
            // and the loop goes on to the next.
            if (!hole || holeWriteLock(*hole)) {
                outcome.leftAlone << write.identifier;
                continue;
            }
            const std::optional<double> before = kit::readNumber(hole->data(), "ground_level");
            auto updating = repository.updateLocation(write.uuid, kit::Json{{"ground_level", write.value}});
            co_await std::move(updating);
            // Recorded only once the update has completed, so the undo covers no hole whose write
            // failed.
            outcome.written.push_back({before, write.uuid});
        } catch (const std::exception& error) {
            // The first failure ends the run. Holes written before it stay written, and those
            // after it are not tried.
            failure = QStringLiteral("Could not set the RL of ") + write.identifier + QStringLiteral(": ")
                      + QString::fromUtf8(error.what());
            break;
        }
    }
    // Done before the check on the view, so levels already written are synced even if the dialog
    // has gone.
    if (!outcome.written.empty())
        services.sync().scheduleSync();
    if (!self)
        co_return;
    // Added to what earlier runs left: if one wrote three holes and failed, and the next writes
    // two, the dialog closes with five to undo.
    done_.written.insert(done_.written.end(), outcome.written.begin(), outcome.written.end());
    done_.leftAlone << outcome.leftAlone;
    if (!failure) {
        dialog_.closeWith(done_);
        co_return;
    }
    // The dialog stays: the holes written keep their level, now shown, and are no longer
    // ticked; the undo of them comes when the dialog closes.
    writing_ = false;
    // The surface box was disabled during the run, so the rows still belong to the surface used,
    // and the same rounding gives the level written. Holes not written stay ticked, and pressing
    // Set again tries them.
    for (RlRow& row : rows_)
        for (const RlWritten& written : outcome.written)
            if (row.hole.location.uuid == written.uuid) {
                row.now = std::round(*row.surface * 1000) / 1000;
                ticked_.remove(written.uuid);
            }
    error_->setStyleSheet(QStringLiteral("color: %1").arg(kit::themeAt(this).scheme.error.name()));
    error_->setText(*failure);
    error_->show();
    fill();
}

QCoro::Task<> showSetRlDialog(QWidget* context, std::optional<GridSystem> grid, std::vector<LocationOnDevice> holes,
                              AppServices& services, std::vector<TerrainSurface> surfaces, QStringList chosen)
{
    if (surfaces.empty()) {
        saySite(context, QStringLiteral("Import a surface first (Site map › Surfaces)."));
        co_return;
    }
    // The widget may be destroyed while the dialog is open, so it is checked before a message is
    // shown on it.
    QPointer<QWidget> view(context);
    auto asking = kit::showOfficeDialog<RlOutcome>(
        context, [&services, surfaces = std::move(surfaces), holes = std::move(holes), grid = std::move(grid),
                  chosen = std::move(chosen)](kit::OfficeDialog& dialog) {
            return new SetRlView(dialog, services, surfaces, holes, grid, chosen);
        });
    const std::optional<RlOutcome> outcome = co_await std::move(asking);
    // There is no outcome when the dialog was dismissed with nothing written or left alone.
    if (!outcome || !view)
        co_return;
    const QString alone = outcome->leftAlone.isEmpty()
                              ? QString()
                              : QStringLiteral("Left alone, locked or held elsewhere: ")
                                    + outcome->leftAlone.join(QStringLiteral(", ")) + QLatin1Char('.');
    const int n = int(outcome->written.size());
    // With no level written there is nothing to undo, so at most the holes left alone are named.
    if (n == 0) {
        if (!alone.isEmpty())
            saySite(view, alone);
        co_return;
    }
    QString message = plural(n, "hole takes", "holes take") + QStringLiteral(" the surface's RL.");
    if (!alone.isEmpty())
        message += QLatin1Char(' ') + alone;
    std::vector<RlWritten> written = outcome->written;
    showUndoSnack(view,
                  QStringLiteral("Put the RLs of the ") + plural(n, "hole", "holes")
                      + QStringLiteral(" back as they were?"),
                  message, [&services, written]() -> QCoro::Task<> {
                      // The values are passed as parameters because a coroutine copies those into
                      // its own frame, whereas a lambda's captures stay in the lambda object,
                      // which may be destroyed while the updates are still waiting. The services
                      // are only referred to and must still exist when the undo is used.
                      return [](AppServices& services, std::vector<RlWritten> written) -> QCoro::Task<> {
                          Repository& repository = services.repository();
                          for (const RlWritten& entry : written) {
                              // A hole that had no level gets null again, not zero.
                              const kit::Json level = entry.before ? kit::Json(*entry.before) : kit::Json(nullptr);
                              auto updating = repository.updateLocation(entry.uuid, kit::Json{{"ground_level", level}});
                              co_await std::move(updating);
                          }
                          services.sync().scheduleSync();
                      }(services, written);
                  });
}

QCoro::Task<> showSetRlDialogOf(QWidget* context, ProjectOnDevice project, std::vector<LocationOnDevice> holes,
                                AppServices& services, QStringList chosen)
{
    // Reading the surfaces takes a wait, during which the widget may go; then no dialog is opened.
    QPointer<QWidget> view(context);
    auto reading = storedSurfaces(services.repository(), project.uuid().value_or(QString()));
    std::vector<TerrainSurface> surfaces = co_await std::move(reading);
    if (!view)
        co_return;
    auto showing = showSetRlDialog(view, gridOf(&project), std::move(holes), services, std::move(surfaces),
                                   std::move(chosen));
    co_await std::move(showing);
}

} // namespace drelk

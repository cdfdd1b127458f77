/*
 * Shows the drawn log sheets of one hole and turns clicks on them into work on the hole's record
 * grids. New inputs go to the drawings, whose changed signal leads to refresh(), which works out
 * the state of the toolbar, menus, inspector and viewer afresh from the current members. A click
 * is mapped from the viewer to sheet coordinates, then opens the record printed there or starts a
 * draft, and both end in select(), which hands the row to the inspector. The coroutines may
 * outlive the widget, so those that use it after a wait hold it by QPointer and test it first.
 */
#include "app/desktop/visual_log/log_editor.h"

#include "app/data/log_sheets/first_emission.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/desktop_document.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/export/log_file_name.h"
#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/preview/choice_box.h"
#include "app/desktop/preview/header_dialog.h"
#include "app/desktop/save_bytes.h"
#include "app/desktop/visual_log/log_toolbar.h"
#include "app/desktop/visual_log/pdf_page_view.h"
#include "app/desktop/visual_log/record_inspector.h"
#include "app/desktop/visual_log/sheet_clicks.h"
#include "app/desktop/visual_log/sheet_settings_dialog.h"
#include "app/desktop/wrap_layout.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/log_json.h"
#include "app/log/reference_store.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// The pixmap has 36 by 36 real pixels at a ratio of 2, so painting still uses 18 by 18 coordinates
// and the icon stays sharp on dense screens.
QIcon iconOf(const kit::IconData& data, const std::optional<QColor>& colour, const QWidget* themed)
{
    QPixmap pixmap(QSize(18, 18) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    kit::paintOfficeIcon(painter, QRectF(0, 0, 18, 18), data, colour, true, themed);
    return QIcon(pixmap);
}

QToolButton* toolButton(const QString& text, const QString& tip)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// drafts() looks a grid up by this document's id and gridOf() opens the grid from the same
// document, so both must go through here to reach the same grid.
DesktopDocument tableOf(const QString& holeUuid, const QString& type)
{
    return {.kind = DocumentKind::table, .locationUuid = holeUuid, .recordType = type};
}


// The toolbar's strip in the office chrome colour of the theme in effect.
class Toolbar : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        // The colours are read at every paint instead of being stored, so a repaint after a theme
        // change picks up the new ones. The last pixel row is painted over as the dividing line.
        QPainter painter(this);
        painter.fillRect(rect(), kit::officeChrome(this));
        painter.fillRect(QRect(0, height() - 1, width(), 1), kit::themeLine(this));
    }
};

QString errorStyle(const QWidget* themed)
{
    return QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeAt(themed).scheme.error));
}

// The issues one a line in a scrolling box 520 wide, closed by "Close".
QCoro::Task<> issuesDialog(QWidget* context, QStringList issues)
{
    // The list is captured by value, so the dialog's builder does not depend on the caller's copy.
    auto shown = showDesktopDialog<bool>(context, [issues](kit::OfficeDialog& dialog) {
        auto* card = new QWidget;
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* heading = new QLabel(issuesTitle(issues.size()));
        heading->setProperty("officeRole", "dialogTitle");
        column->addWidget(heading);
        auto* text = new QLabel(issuesMessage(issues));
        text->setWordWrap(true);
        text->setFont(kit::themeFont(card, 12));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The text is 20 narrower than its scroll box, which leaves room for the vertical bar, so
        // switching the horizontal bar off hides no text.
        text->setFixedWidth(500);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(text);
        scroll->setFixedWidth(520);
        scroll->setMaximumHeight(360);
        // The box grows with the text up to 360: a text 100 high gives a minimum of 104, one 400
        // high gives 360 and scrolls.
        scroll->setMinimumHeight(std::min(text->sizeHint().height() + 4, 360));
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column->addWidget(scroll);
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* close = new QPushButton(QStringLiteral("Close"));
        close->setDefault(true);
        QObject::connect(close, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(true); });
        row->addWidget(close);
        column->addLayout(row);
        return card;
    });
    co_await std::move(shown);
}

} // namespace

// Members are initialised in the order the class declares them, so memory_ has to stay declared
// before inspector_, which is given its pointer here.
LogEditor::LogEditor(LogEditorServices services, LocationOnDevice hole, std::function<QWidget*(const QString&)> fallback,
                     QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      hole_(std::move(hole)),
      fallback_(std::move(fallback)),
      memory_(std::make_unique<LegendMemory>(services_.store)),
      drawings_(new LogDrawings({}, {}, this)),
      modes_(new QStackedLayout(this)),
      surface_(new QWidget),
      settings_(toolButton({}, QStringLiteral("Sheet settings"))),
      undoSettings_(toolButton({}, QStringLiteral("Undo sheet settings"))),
      add_(toolButton(QStringLiteral("Add record"), QStringLiteral("Add record"))),
      edit_(toolButton(QStringLiteral("Edit record"), QStringLiteral("Edit printed record"))),
      resumeRow_(new QHBoxLayout),
      pages_(new ChoiceBox),
      undoRecord_(toolButton({}, QStringLiteral("Undo record edit"))),
      header_(toolButton(QStringLiteral("Header"), QStringLiteral("Header"))),
      issues_(toolButton({}, {})),
      export_(new QPushButton(QStringLiteral("Export PDF"))),
      progress_(new QProgressBar),
      error_(new QLabel),
      preparing_(new QLabel(QStringLiteral("Preparing the local PDF…"))),
      viewer_(new PdfPageView),
      inspector_(new RecordInspector(memory_.get()))
{
    kit::runDetached(memory_->load(), "legend memory");
    modes_->addWidget(surface_);
    auto* column = new QVBoxLayout(surface_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toolbar's groups wrap into more rows when the page is narrower than they are.
    auto* toolbar = new Toolbar;
    // The toolbar may not grow beyond its size hint, so spare height goes to the body below, the
    // one item with a stretch.
    toolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    toolbar->setContentsMargins(12, 6, 12, 6);
    auto* tools = new WrapLayout(toolbar, 6);
    // Widgets of one group share a holder, so the layout wraps them to the next row together. The
    // extra layout lets the resume buttons, which come and go, sit right after the add and edit
    // buttons.
    const auto group = [tools](std::initializer_list<QWidget*> widgets, QLayout* more = nullptr) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        for (QWidget* widget : widgets)
            row->addWidget(widget);
        if (more)
            row->addLayout(more);
        tools->addWidget(holder);
    };
    auto* title = new QLabel(QStringLiteral("Log sheet"));
    title->setFont(kit::themeFont(this, 13, 600));
    auto* info = toolButton(QStringLiteral("ⓘ"),
                            QStringLiteral("Drawn on this computer from the data here, as it prints. Liberation Sans "
                                           "stands in for Arial; matching to the reference layouts is still being checked."));
    group({title, info});
    undoSettings_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    group({settings_, undoSettings_});
    // With an instant popup a click opens the menu directly, so these two buttons need no clicked
    // handler. Their menus start empty and are filled by refreshMenus().
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setMenu(new QMenu(add_));
    edit_->setPopupMode(QToolButton::InstantPopup);
    edit_->setMenu(new QMenu(edit_));
    group({add_, edit_}, resumeRow_);
    pages_->setMinimumContentsLength(20);
    pages_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    undoRecord_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    group({pages_, undoRecord_, header_});
    group({issues_, export_});
    column->addWidget(toolbar);

    // An empty range makes the bar a busy indicator, as a drawing reports no progress.
    progress_->setRange(0, 0);
    progress_->setFixedHeight(3);
    progress_->setTextVisible(false);
    column->addWidget(progress_);
    error_->setWordWrap(true);
    error_->setContentsMargins(12, 6, 12, 6);
    column->addWidget(error_);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    // The first widget added is the current one, so the page opens on the preparing label. The
    // viewer replaces it once it reports that it is ready, and nothing here switches back, so
    // later drawings change in the viewer itself.
    auto* place = new QStackedLayout;
    preparing_->setAlignment(Qt::AlignCenter);
    place->addWidget(preparing_);
    place->addWidget(viewer_);
    body->addLayout(place, 1);
    inspector_->setFixedWidth(300);
    body->addWidget(inspector_);
    column->addLayout(body, 1);

    viewer_->overlay = [this](QPainter& painter, int page, const QRectF& rect) { paintOverlay(painter, page, rect); };
    connect(viewer_, &PdfPageView::tapped, this, &LogEditor::tapped);
    connect(viewer_, &PdfPageView::pageChanged, this, [this](int page) { drawings_->setPage(page); });
    connect(viewer_, &PdfPageView::readied, this, [this, place] { place->setCurrentWidget(viewer_); });
    connect(drawings_, &LogDrawings::changed, this, [this] { refresh(); });
    connect(settings_, &QToolButton::clicked, this, [this] { kit::runDetached(settings(), "sheet settings"); });
    // The undo runs through applySettings() like any other change, so when it succeeds
    // settingsUndo_ is replaced by the undo of that run.
    connect(undoSettings_, &QToolButton::clicked, this, [this] {
        if (settingsUndo_)
            kit::runDetached(applySettings(*settingsUndo_), "undo sheet settings");
    });
    // Qt emits activated for a choice by the user and not for setCurrentIndex(), so refresh() can
    // set the index without coming back here. The index counts from 0 and pages from 1.
    connect(pages_, &QComboBox::activated, this, [this](int index) {
        drawings_->setPage(index + 1);
        viewer_->goToPage(index + 1);
    });
    connect(undoRecord_, &QToolButton::clicked, this, [this] {
        QPointer<GridController> grid = grid_;
        QPointer<LogEditor> self(this);
        // The pointers are passed as parameters because a coroutine copies those into its own
        // frame, while captures would be lost with the lambda as soon as the click handler
        // returns, before the undo has finished.
        auto undo = [](QPointer<GridController> grid, QPointer<LogEditor> self) -> QCoro::Task<> {
            if (!grid)
                co_return;
            auto undoing = grid->undo();
            co_await std::move(undoing);
            if (self)
                self->clearSelection();
        };
        kit::runDetached(undo(grid, self), "undo record edit");
    });
    connect(header_, &QToolButton::clicked, this, [this] { kit::runDetached(openHeader({}), "hole header"); });
    connect(issues_, &QToolButton::clicked, this, [this] { kit::runDetached(showIssues(), "layout issues"); });
    connect(export_, &QPushButton::clicked, this, [this] { kit::runDetached(exportPdf(), "export log sheet"); });
    // Typing in the inspector can change whether it is dirty, and the undo and export buttons
    // depend on that.
    inspector_->onChanged = [this] { refresh(); };
    inspector_->onClose = [this] { clearSelection(); };
    refresh();
}

// drawings_ is a child object, deleted by the base class after this class's own members are gone,
// so drawings under way are dropped before that begins.
LogEditor::~LogEditor() { drawings_->close(); }

void LogEditor::setInputs(LocationOnDevice hole, std::shared_ptr<const LogSnapshot> snapshot)
{
    // Both members are replaced before show(), so a refresh set off by it sees the new hole
    // together with its snapshot. The refresh at the end is still needed, since show() starts
    // nothing when the render key is unchanged.
    hole_ = std::move(hole);
    snapshot_ = std::move(snapshot);
    drawings_->show(snapshot_);
    refresh();
}

// A hole is open when it is held here and not locked. Just the boolean true locks it: a missing
// is_locked reads as null and counts as unlocked. The object test comes first because value()
// throws on other kinds of JSON.
bool LogEditor::openForEditing() const
{
    const Json document = hole_.data();
    return !(document.is_object() && document.value("is_locked", Json()) == true) && hole_.heldHere();
}

// isVisibleTo() tells whether the inspector would show if the editor did, so a draft still counts
// while the whole page is hidden behind another.
bool LogEditor::inspectorDirty() const { return grid_ && inspector_->isVisibleTo(this) && inspector_->dirty(); }

// Types whose grid is not open are skipped, not opened, and a row counts as a draft as soon as it
// has a touched field. Without the reference there is no list of types to walk, so the result is
// empty.
std::vector<LogEditor::Draft> LogEditor::drafts() const
{
    std::vector<Draft> found;
    const std::shared_ptr<const Reference> reference = services_.reference.reference();
    if (!reference)
        return found;
    for (const RecordTypePtr& type : reference->schema->types()) {
        GridHandle* handle = services_.grids.existing(tableOf(hole_.location.uuid, type->type).id());
        if (!handle)
            continue;
        const GridRows rows = handle->controller().rows();
        for (int i = 0; i < rows.size(); ++i)
            if (!rows[i].touched.isEmpty())
                found.push_back({&handle->controller(), rows[i].key, type->type});
    }
    return found;
}

// Both the editor and the grid handle can be deleted while the grid gets ready, so both are
// watched across the wait. The result is null if either is gone, and callers must test for that.
QCoro::Task<GridController*> LogEditor::gridOf(QString type)
{
    QPointer<LogEditor> self(this);
    GridHandle& handle = services_.grids.of(gridDocument(tableOf(hole_.location.uuid, type)));
    QPointer<GridHandle> kept(&handle);
    auto readying = handle.ready();
    co_await std::move(readying);
    if (!self || !kept)
        co_return nullptr;
    co_return &kept->controller();
}

// The three members together name the selected row and are set before the inspector is told, so
// that a refresh it sets off finds them in step.
void LogEditor::select(GridController* grid, const QString& rowKey, const QString& type)
{
    grid_ = grid;
    rowKey_ = rowKey;
    type_ = type;
    inspector_->setRow(grid, rowKey);
    refresh();
}

void LogEditor::clearSelection()
{
    grid_ = nullptr;
    rowKey_.clear();
    type_.clear();
    inspector_->setRow(nullptr, QString());
    refresh();
}

void LogEditor::message(const QString& text)
{
    if (MessageBarHost* bars = MessageBarHost::of(this))
        bars->showBar({.text = text});
}

// Clicks are ignored while a drawing is under way, because the sheets on view may no longer match
// the records.
void LogEditor::tapped(QPoint viewportPoint)
{
    const LogPdfResult* result = drawings_->result();
    if (drawings_->rendering() || !result)
        return;
    const std::optional<PdfPageView::Hit> hit = viewer_->hitTest(viewportPoint);
    if (!hit || hit->page > int(result->hitRegions.size()))
        return;
    // Pages count from 1 and the vectors from 0. A page of 0 would wrap to a huge index and be
    // turned away by the next test.
    const size_t index = size_t(hit->page - 1);
    if (index >= result->geometries.size())
        return;
    const LogPageGeometry& geometry = result->geometries[index];
    // The hit point is measured from the bottom of the page and the regions from the top, so y is
    // turned over: on a page 800 high, a hit at 750 becomes 50.
    const QPointF point(hit->point.x(), geometry.height() - hit->point.y());
    // The region points into the current result, which a new drawing may replace. pick() and
    // blankTap() take their arguments by value, so their copies last through the waits.
    if (const LogHitRegion* region = regionAt(result->hitRegions[index], point))
        kit::runDetached(pick(*region), "pick record");
    else
        kit::runDetached(blankTap(geometry, point), "blank tap");
}

QCoro::Task<> LogEditor::blankTap(LogPageGeometry geometry, QPointF point)
{
    if (!openForEditing())
        co_return;
    // No value means the spot does not stand for a new record, and the click then does nothing.
    const std::optional<BlankClick> click = blankClick(geometry, point);
    if (click) {
        auto adding = add(click->type, click->depth);
        co_await std::move(adding);
    }
}

QCoro::Task<> LogEditor::add(QString type, std::optional<double> depth)
{
    if (!openForEditing())
        co_return;
    // select() would put another row in the inspector, so a dirty one must be saved or discarded
    // first. The test comes before the grid is opened, so a refusal has no side effect.
    if (inspectorDirty()) {
        message(QStringLiteral("Save or discard the current draft first."));
        co_return;
    }
    QPointer<LogEditor> self(this);
    auto opening = gridOf(type);
    GridController* grid = co_await std::move(opening);
    if (!self || !grid || !grid->editable())
        co_return;
    const std::shared_ptr<const Reference> reference = services_.reference.reference();
    // The depth is empty when the record is added from the menu. Without the reference the draft
    // starts with no values.
    const Json values = reference ? draftValues(*reference->schema, type, depth) : Json::object();
    const GridRow row = grid->startDraft(values);
    select(grid, row.key, type);
}

// Unlike add(), this does not ask whether the hole is open for editing, so records of a locked
// hole can still be brought up in the inspector.
QCoro::Task<> LogEditor::pick(LogHitRegion region)
{
    if (inspectorDirty()) {
        message(QStringLiteral("Save or discard the current draft before choosing another record."));
        co_return;
    }
    // For a header region the id is the name of the header field, not the uuid of a record, so it
    // goes to the dialog as the field to focus.
    if (region.table == QLatin1String("header")) {
        auto opening = openHeader(region.id);
        co_await std::move(opening);
        co_return;
    }
    QPointer<LogEditor> self(this);
    auto opening = gridOf(region.table);
    GridController* grid = co_await std::move(opening);
    if (!self || !grid)
        co_return;
    // The printed region knows the record's uuid while the inspector wants the row key, so the
    // rows are searched. A row without a uuid matches nothing. The search can fail when the record
    // was removed after the sheet was drawn.
    const GridRows rows = grid->rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].uuid == region.id) {
            select(grid, rows[i].key, region.table);
            co_return;
        }
    message(QStringLiteral("This record is no longer available."));
}

QCoro::Task<> LogEditor::settings()
{
    if (!snapshot_)
        co_return;
    QPointer<LogEditor> self(this);
    // The form is filled from the snapshot before the wait, so a later change of inputs does not
    // alter an open dialog. It is also told whether the hole may be edited, so settings() itself
    // does not refuse a locked hole.
    SheetSettingsForm form(snapshot_->finalDepth(), snapshot_->settings(), openForEditing(), !snapshot_->testPit(),
                           snapshot_->metresPerSheet());
    auto asking = showSheetSettingsDialog(this, std::move(form));
    const std::optional<Json> changes = co_await std::move(asking);
    // No value means the dialog gave no changes, and nothing is written.
    if (self && changes) {
        auto applying = self->applySettings(*changes);
        co_await std::move(applying);
    }
}

// One run at a time: applying_ turns away a second call and, through refresh(), disables both
// settings buttons. It is set before the first wait, so two quick clicks cannot both get through.
QCoro::Task<> LogEditor::applySettings(Json changes)
{
    if (applying_ || !snapshot_)
        co_return;
    QPointer<LogEditor> self(this);
    applying_ = true;
    refresh();
    // A template that gives no metres per sheet counts as 10.
    const double templateMetres = snapshot_->logTemplate->page.metres_per_sheet.value_or(10);
    // The uuid and the two services are taken into locals, so the write and the sync request still
    // go through when the editor is closed during a wait.
    const QString holeUuid = hole_.location.uuid;
    Repository& repository = services_.repository;
    kit::SyncEngine& sync = services_.sync;
    try {
        // The hole is read from the database again instead of taken from hole_, so the patch and
        // its undo are planned against the stored state of this moment.
        auto fresh = firstEmission<std::optional<LocationOnDevice>>(
            repository.database, [&](auto sink) { return repository.watchLocation(holeUuid, sink); });
        const std::optional<LocationOnDevice> hole = co_await std::move(fresh);
        const SettingsApply apply = planSettingsApply(hole, changes, templateMetres);
        auto writing = repository.updateLocation(holeUuid, apply.patch);
        co_await std::move(writing);
        sync.scheduleSync();
        // The undo is stored after the write has succeeded, so a failure leaves the earlier undo
        // in place.
        if (self)
            self->settingsUndo_ = apply.undo;
    } catch (const std::exception& failure) {
        if (self)
            self->message(QStringLiteral("Settings not saved: ") + QString::fromUtf8(failure.what()));
    }
    // This stands after the try block so that the flag is cleared on failure too; otherwise the
    // settings buttons would stay disabled.
    if (self) {
        self->applying_ = false;
        self->refresh();
    }
}

QCoro::Task<> LogEditor::showIssues()
{
    if (const LogPdfResult* result = drawings_->result()) {
        // The dialog gets its own copy of the list, so a new drawing can replace the result while
        // it is open.
        auto showing = issuesDialog(this, result->issues);
        co_await std::move(showing);
    }
}

QCoro::Task<> LogEditor::exportPdf()
{
    // Sharing ownership keeps the bytes alive through the save dialog, even if a newer drawing
    // takes over meanwhile. The file holds the sheets as already drawn; nothing is drawn again.
    const std::shared_ptr<const LogPdfResult> result = drawings_->shared();
    if (!result || !snapshot_)
        co_return;
    auto saving = saveBytes(this, result->bytes, QStringLiteral("pdf"), QStringLiteral("PDF"),
                            QStringLiteral("application/pdf"), holeLogFileName(*snapshot_));
    co_await std::move(saving);
}

QCoro::Task<> LogEditor::openHeader(QString field)
{
    auto showing = showHoleHeaderDialog(this, hole_,
                                        PreviewServices{services_.repository, services_.reference, services_.sync,
                                                        services_.store},
                                        std::nullopt, field.isEmpty() ? std::nullopt : std::optional(field));
    co_await std::move(showing);
}

// Called after any change of inputs, selection, drawing or inspector, so it has to give the same
// outcome when run twice in a row. It must also cope with no result, no snapshot and no reference.
void LogEditor::refresh()
{
    const LogPdfResult* result = drawings_->result();
    const std::optional<QString>& error = drawings_->error();
    // The fallback shows just while there is an error and no good drawing. It is built once, with
    // the error of that moment, and reused later. The return leaves the toolbar as it was, since
    // it is out of view; once a drawing succeeds, the surface comes back below.
    if (error && !result && fallback_) {
        if (!fellBack_) {
            fellBack_ = true;
            fallbackView_ = fallback_(*error);
            modes_->addWidget(fallbackView_);
        }
        modes_->setCurrentWidget(fallbackView_);
        return;
    }
    modes_->setCurrentWidget(surface_);
    const bool rendering = drawings_->rendering();
    const bool open = openForEditing();
    progress_->setVisible(rendering);
    // Painted icons do not follow the theme, so they are made anew when it switches between dark
    // and light. iconsDark_ starts empty, and an empty optional differs from both true and false,
    // so the first refresh paints them as well.
    if (const bool dark = kit::themeIsDark(this); dark != iconsDark_) {
        iconsDark_ = dark;
        undoSettings_->setIcon(iconOf(kit::icons::arrowBackUp(), std::nullopt, this));
        add_->setIcon(iconOf(kit::icons::plus(), std::nullopt, this));
        undoRecord_->setIcon(iconOf(kit::icons::arrowBackUp(), std::nullopt, this));
        export_->setIcon(iconOf(kit::icons::fileTypePdf(), std::nullopt, this));
    }
    error_->setStyleSheet(errorStyle(this));
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));

    if (snapshot_)
        settings_->setText(sheetSettingsText(*snapshot_));
    settings_->setEnabled(!applying_);
    undoSettings_->setVisible(settingsUndo_.has_value());
    undoSettings_->setEnabled(!applying_ && open);
    add_->setEnabled(open);
    edit_->setVisible(result != nullptr);
    edit_->setEnabled(!rendering);
    refreshMenus();

    const bool dirty = inspectorDirty();
    // A click on one of these buttons leads through select() back here, so the button may still be
    // inside its own signal. deleteLater() puts the deletion off until control is back in the
    // event loop.
    for (QToolButton* button : resume_)
        button->deleteLater();
    resume_.clear();
    const std::shared_ptr<const Reference> reference = services_.reference.reference();
    const std::vector<Draft> drafts = this->drafts();
    for (const Draft& draft : drafts) {
        // The row already in the inspector needs no resume button.
        if (draft.rowKey == rowKey_)
            continue;
        // If the type's layout is not found, its key stands in for the label. A label "Sample"
        // would give "Resume sample draft".
        const RecordTypePtr layout = reference ? reference->schema->type(draft.type) : nullptr;
        auto* button = toolButton(QStringLiteral("Resume ") + (layout ? layout->label : draft.type).toLower()
                                      + QStringLiteral(" draft"),
                                  {});
        // The button can outlive the grid, so the raw pointer is kept as a QPointer and tested at
        // the click. Key and type are copied, because the list of drafts ends with this call, and
        // dirtiness is asked again because it may have changed since.
        QPointer<GridController> grid = draft.grid;
        connect(button, &QToolButton::clicked, this, [this, grid, key = draft.rowKey, type = draft.type] {
            if (inspectorDirty())
                return message(QStringLiteral("Save or discard the current draft first."));
            if (grid)
                select(grid, key, type);
        });
        resumeRow_->addWidget(button);
        resume_.push_back(button);
    }

    pages_->setVisible(result != nullptr);
    if (result) {
        QStringList entries;
        for (const LogSheet& sheet : result->sheets)
            entries << pageEntryText(sheet);
        // The entries are replaced just when their texts differ, so the frequent refreshes do not
        // empty and refill the picker for nothing. The index is set in either case: page 3 is
        // index 2.
        if (entries != [this] {
                QStringList shown;
                for (int i = 0; i < pages_->count(); ++i)
                    shown << pages_->itemText(i);
                return shown;
            }()) {
            pages_->clear();
            pages_->addItems(entries);
        }
        pages_->setCurrentIndex(drawings_->page() - 1);
    }
    undoRecord_->setVisible(grid_ != nullptr);
    // Undo works on the grid's saved steps, so it waits until the inspector's unsaved edits are
    // dealt with.
    undoRecord_->setEnabled(grid_ && grid_->canUndo() && !dirty);
    const bool hasIssues = result && !result->issues.isEmpty();
    issues_->setVisible(hasIssues);
    if (hasIssues) {
        issues_->setText(issuesTitle(result->issues.size()));
        issues_->setIcon(iconOf(kit::icons::alertTriangle(), kit::themeAt(this).scheme.error, this));
        issues_->setStyleSheet(errorStyle(this));
    }
    export_->setToolTip(exportTooltip(hasIssues));
    // After a failed drawing the older sheets stay on view, so a result alone is not enough.
    // Export also needs no drawing under way, no error, no layout issues, and no unsaved edits in
    // the open grids or the inspector.
    export_->setEnabled(result && !rendering && !error && !hasIssues && drafts.empty() && !dirty);

    // grid_ turns null by itself when its grid is deleted, which hides the inspector at the next
    // refresh. inspectorDirty() reads this visibility, so a hidden inspector does not block other
    // actions.
    inspector_->setVisible(grid_ != nullptr && !rowKey_.isEmpty());
    showPage();
}

// Both menus are rebuilt at each refresh: adding follows the reference's types, and editing lists
// the records printed on the current page, so it changes with the page.
void LogEditor::refreshMenus()
{
    QMenu* adding = add_->menu();
    adding->clear();
    if (const std::shared_ptr<const Reference> reference = services_.reference.reference())
        for (const RecordTypePtr& type : reference->schema->types()) {
            const QString key = type->type;
            adding->addAction(type->singular, this, [this, key] { kit::runDetached(add(key, std::nullopt), "add record"); });
        }
    QMenu* editing = edit_->menu();
    editing->clear();
    if (const LogPdfResult* result = drawings_->result()) {
        const size_t index = size_t(drawings_->page() - 1);
        if (index < result->hitRegions.size())
            for (const PrintedRecord& record : printedRecords(result->hitRegions[index])) {
                // The region is copied into the action, because the menu entry can outlast the
                // drawing it came from.
                const LogHitRegion region = record.region;
                editing->addAction(record.label, this, [this, region] { kit::runDetached(pick(region), "pick record"); });
            }
    }
}

void LogEditor::showPage()
{
    const LogPdfResult* result = drawings_->result();
    if (!result)
        return;
    // The source names the hole and the drawing shown, so the document is loaded again when either
    // changes and left alone otherwise. Passing the current page keeps the reader's place in the
    // new drawing.
    const QString source = hole_.location.uuid + QLatin1Char('-') + QString::number(drawings_->shownGeneration());
    if (viewer_->source() != source)
        viewer_->show(result->bytes, source, drawings_->page());
    // The selection mark is painted over the page, so it has to be repainted even when the
    // document stays the same.
    viewer_->viewport()->update();
    viewer_->widget()->update();
}

void LogEditor::paintOverlay(QPainter& painter, int page, const QRectF& rect) const
{
    const LogPdfResult* result = drawings_->result();
    if (!result || !grid_ || page > int(result->geometries.size()))
        return;
    const GridRows rows = grid_->rows();
    const int at = rows.indexOf(rowKey_);
    // A draft not yet saved has no uuid and so no printed region to mark.
    if (at < 0 || !rows[at].uuid)
        return;
    // Regions are in page units and the rectangle in painter units. A page 600 wide shown 1200
    // wide gives a scale of 2, so a region at left 100 starts 200 from the rectangle's left edge.
    // One scale serves both directions.
    const double scale = rect.width() / result->geometries[size_t(page - 1)].width();
    painter.setPen(QPen(QColor(0xE6, 0x51, 0x00), 1.5));
    painter.setBrush(QColor(0xFF, 0x98, 0x00, 20));
    // A record may have several regions on a page, and every match is outlined. The fill has an
    // alpha of 20 out of 255, so the print beneath stays readable.
    for (const LogHitRegion& region : result->hitRegions[size_t(page - 1)])
        if (region.id == *rows[at].uuid && region.table == type_)
            painter.drawRect(QRectF(rect.left() + region.rect.left() * scale, rect.top() + region.rect.top() * scale,
                                    region.rect.width() * scale, region.rect.height() * scale));
}

} // namespace drelk

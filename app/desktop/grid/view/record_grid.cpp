/*
 * Joins one grid controller and its column preferences to the widgets of the grid. A changed
 * signal from either runs sync(), which hands the preferences to the controller and then brings
 * the header, the cell editor, the paste bar, the hint line and the table up to date. User
 * commands run the other way, into the controller, and come back as such signals. Commands that
 * wait for a move, a dialog or a picker hold a QPointer to the grid and look at it after the wait,
 * before they touch a member. While a popup or dialog is open, waiting_ keeps the loss of focus
 * from committing rows.
 */
#include "app/desktop/grid/view/record_grid.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/grid/choice_list.h"
#include "app/desktop/grid/elided_label.h"
#include "app/desktop/grid/legend_memory.h"
#include "app/desktop/grid/legend_option.h"
#include "app/desktop/grid/legend_picker.h"
#include "app/desktop/grid/view/cell_editor.h"
#include "app/desktop/grid/view/cell_text_tools.h"
#include "app/desktop/grid/view/grid_cells.h"
#include "app/desktop/grid/view/hint_line.h"
#include "app/desktop/grid/view/paste_preview.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/desktop/message_bar_host.h"
#include "app/grid/column_prefs.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace drelk {

namespace {

// The word follows the number: 1 gives "1 row", while 0 and 4 give "0 rows" and "4 rows".
QString counted(int count, const char* one, const char* many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// The two buttons answer through closeWith, and deleteRows receives that answer as the result of
// its wait. The count is at least 2 here, because a single row is deleted without a question, so
// the title can always say "rows".
QWidget* buildDeleteQuestion(kit::OfficeDialog& dialog, int count)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" rows?"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    auto* body = new QLabel(QStringLiteral("They are removed with the next sync. Ctrl+Z brings them back."));
    body->setWordWrap(true);
    body->setMinimumWidth(360);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    auto* remove = new QPushButton(QStringLiteral("Delete"));
    remove->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(false); });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(true); });
    column->addLayout(buttons);
    return content;
}

} // namespace

// Stacks the header bar, the paste bar, the empty text or the table, and the hint line from top to
// bottom. The changed signals are connected after the children exist, because sync() reaches into
// nearly all of them.
RecordGrid::RecordGrid(RecordGridConfig config, QWidget* parent)
    : QWidget(parent), controller_(config.controller), prefs_(config.prefs), store_(config.store),
      lockText_(std::move(config.lockText)), onEdited_(std::move(config.onEdited)), textTools_(config.textTools)
{
    // The header's colours are written into style sheets and its icon is drawn in the accent
    // colour, so neither follows a new theme until updateHeader() sets them again.
    kit::onThemeChange(this, [this] { updateHeader(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(GridGeometry::headerBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(12);
    title_ = new ElidedLabel(config.title, 1, bar);
    title_->setFont(kit::themeFont(this, 13, 600));
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(title_, 0, Qt::AlignVCenter);
    count_ = new QLabel(bar);
    held_ = new QLabel(bar);
    held_->setToolTip(QStringLiteral("Rows that break a rule stay here, on this computer, until they are fixed. Esc "
                                     "on a row takes back what was typed."));
    lock_ = new QLabel(bar);
    for (QLabel* label : {count_, held_, lock_})
        row->addWidget(label);
    row->addStretch(1);
    showHidden_ = new QPushButton(bar);
    showHidden_->setFlat(true);
    // Without a focus policy a click on the button leaves the keyboard focus where it is, in the
    // table or an open editor. The "New row" button below does the same.
    showHidden_->setFocusPolicy(Qt::NoFocus);
    connect(showHidden_, &QPushButton::clicked, this, [this] { prefs_.showAll(); });
    row->addWidget(showHidden_);
    const bool withActions = !config.headerActions.empty();
    for (QWidget* action : config.headerActions) {
        action->setParent(bar);
        row->addWidget(action);
    }
    // Read back by updateHeader(), which keeps this button hidden whatever the number of hidden
    // columns once the caller has brought actions of its own.
    if (withActions)
        showHidden_->setProperty("withActions", true);
    newRow_ = new QPushButton(QStringLiteral("New row"), bar);
    newRow_->setFlat(true);
    newRow_->setFocusPolicy(Qt::NoFocus);
    connect(newRow_, &QPushButton::clicked, this, [this] { focusBlankRow(); });
    row->addWidget(newRow_);
    column->addWidget(bar);

    // A command starts running when it is called and goes on after the local task object is gone,
    // so nobody waits for it here. The same pattern serves the other calls whose task is put in a
    // local and left.
    pastePreview_ = new PastePreview(
        controller_, [this] { auto applying = applyPaste(); },
        [this] { cancelPaste(); }, this);
    column->addWidget(pastePreview_);
    empty_ = new QLabel(this);
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);
    table_ = new RecordGridTable(*this, this);
    column->addWidget(table_, 1);
    hintLine_ = new HintLine(controller_, this);
    column->addWidget(hintLine_);

    connect(&controller_, &GridController::changed, this, [this] { sync(); });
    connect(&prefs_, &ColumnPrefs::changed, this, [this] { sync(); });
    // This signal reports focus changes of the whole application, so the handler itself has to
    // sort out those that leave this grid.
    connect(qApp, &QApplication::focusChanged, this, &RecordGrid::focusChanged);
    // The controller must know the hidden columns and the order before updateHeader() asks it for
    // its columns and picks between the table and the empty text.
    syncColumns();
    updateHeader();
    // Asks for the keyboard focus once shown, when nothing else in the window holds it.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && table_->isVisible() && !QApplication::focusWidget())
            table_->setFocus(Qt::OtherFocusReason);
    });
}

RecordGrid::~RecordGrid()
{
    *alive_ = false;
    // The children go after this body, and the focus leaving them would reach a grid
    // that is gone.
    disconnect(qApp, nullptr, this, nullptr);
    // These connections would otherwise last until the QObject base is destroyed, and a signal
    // sent while the children are going would run sync() on members that no longer exist.
    disconnect(&controller_, nullptr, this, nullptr);
    disconnect(&prefs_, nullptr, this, nullptr);
    // The editor is a child of the table's viewport and was built with a reference to this grid,
    // so it goes now, while the grid's members are still there. With no editor open this deletes
    // null, which does nothing.
    delete editor_.data();
}

// Changes the header's wording and the fallback reason in sayReadOnly(). Whether edits are taken
// is the controller's decision and does not depend on this text.
void RecordGrid::setLockText(std::optional<QString> lockText)
{
    lockText_ = std::move(lockText);
    updateHeader();
}

const CellTextTools& RecordGrid::textTools() const
{
    return textTools_ ? *textTools_ : CellTextTools::none();
}

// Made on first use and then kept, so the legend pickers opened from this grid share one memory.
LegendMemory& RecordGrid::legends()
{
    if (!legends_)
        legends_ = std::make_unique<LegendMemory>(store_);
    return *legends_;
}

CellEditor* RecordGrid::editor() const
{
    return editor_.data();
}

QString RecordGrid::emptyText() const
{
    // isVisible() is false as long as the window is not shown, even for a label that is meant to
    // show. The second test covers that time: a table hidden on purpose means that the text stands
    // in its place.
    return empty_->isVisible() || table_->isHidden() ? empty_->text() : QString();
}

QStringList RecordGrid::headerTexts() const
{
    QStringList texts{title_->text()};
    // isHidden() tells whether a part was hidden on purpose, so the list is also right before the
    // window is shown.
    for (const QLabel* label : {count_, held_, lock_})
        if (!label->isHidden())
            texts << label->text();
    for (const QPushButton* button : {showHidden_, newRow_})
        if (!button->isHidden())
            texts << button->text();
    return texts;
}

QWidget* RecordGrid::heldLabel() const
{
    return held_;
}

void RecordGrid::edited() const
{
    if (onEdited_)
        onEdited_();
}

void RecordGrid::sayReadOnly() const
{
    if (controller_.editable() || controller_.finishing())
        return;
    // The controller's own reason goes before the lock text. With the reason "signed off" the bar
    // reads "This table is read-only: signed off. What is typed here is not kept."; with neither,
    // the colon is dropped too.
    const std::optional<QString> why = controller_.readOnlyReason() ? controller_.readOnlyReason() : lockText_;
    if (MessageBarHost* host = MessageBarHost::of(this))
        host->showBar({.text = QStringLiteral("This table is read-only") + (why ? QStringLiteral(": ") + *why : QString())
                               + QStringLiteral(". What is typed here is not kept.")});
}

void RecordGrid::syncColumns()
{
    controller_.hidden = prefs_.hidden().keys();
    controller_.order = prefs_.order();
}

// The order matters: the columns come first because the later steps read them from the controller,
// and updateHeader() shows or hides the table before the editor is placed over it. Scrolling to
// the focus cell is left to a later turn of the event loop.
void RecordGrid::sync()
{
    syncColumns();
    updateHeader();
    updateEditor();
    pastePreview_->refresh();
    hintLine_->refresh();
    table_->refresh();
    scheduleReveal();
}

// Several changes within one turn of the event loop share a single reveal. The flag is cleared
// before the table scrolls, so a change that comes during the reveal can ask for another.
void RecordGrid::scheduleReveal()
{
    if (revealPending_)
        return;
    revealPending_ = true;
    QTimer::singleShot(0, this, [this] {
        revealPending_ = false;
        if (table_->isVisible())
            table_->reveal();
    });
}

void RecordGrid::updateHeader()
{
    const QWidget* context = this;
    const GridRows rows = controller_.rows();
    // The draft row is not data yet: five rows with a draft among them are announced as "4 rows".
    const int dataRows = rows.size() - (rows.hasDraft() ? 1 : 0);
    count_->setText(counted(dataRows, "row", "rows"));
    count_->setStyleSheet(QStringLiteral("color: %1").arg(kit::cssColour(kit::themeMuted(context))));
    const int held = int(controller_.heldRows().size());
    held_->setVisible(held > 0);
    held_->setText(counted(held, "row", "rows") + QStringLiteral(" not saved"));
    held_->setStyleSheet(QStringLiteral("color: %1").arg(kit::cssColour(errorColour(context))));
    lock_->setVisible(lockText_.has_value());
    lock_->setText(QStringLiteral("Read-only · ") + lockText_.value_or(QString()));
    lock_->setStyleSheet(QStringLiteral("color: %1").arg(kit::cssColour(kit::themeMuted(context))));
    const int hidden = prefs_.hidden().size();
    showHidden_->setVisible(hidden > 0 && !showHidden_->property("withActions").toBool());
    showHidden_->setText(QStringLiteral("Show ") + QString::number(hidden) + QStringLiteral(" hidden ") +
                         QLatin1String(hidden == 1 ? "column" : "columns"));
    newRow_->setVisible(controller_.editable());
    newRow_->setIcon(QIcon(kit::oneToneIcon(kit::icons::plus(), 16, kit::themeAccent(context), devicePixelRatioF())));

    // The empty text and the table take turns in the same place, since exactly one of them is set
    // visible below.
    const bool noColumns = controller_.columns().empty();
    // A layout whose columns are all hidden says so; the header's remedies stay usable.
    empty_->setText(
        QString::fromLatin1(noColumns && controller_.layout() && hidden > 0 ? allHiddenText : noLayoutText));
    empty_->setStyleSheet(QStringLiteral("color: %1").arg(kit::cssColour(kit::themeMuted(context))));
    empty_->setVisible(noColumns);
    table_->setVisible(!noColumns);
}

// Makes the editor widget match the controller's edit state: it closes one that belongs to another
// cell or to a finished edit, opens one where an edit has begun, and leaves a matching one alone
// with its cursor and text.
void RecordGrid::updateEditor()
{
    const GridRows rows = controller_.rows();
    const GridColumns columns = controller_.columns();
    const CellPosition focus = controller_.focus;
    const bool open = controller_.editing && focus.row >= 0 && focus.row < rows.size() && focus.column >= 0 &&
                      focus.column < columns.size();
    // The key is built from the row's and the column's keys, not their positions. When a row
    // arrives above the edited one, row 3 becomes row 4 but the key stays the same and the editor
    // stays open.
    const QString key = open ? QStringLiteral("edit-") + rows[focus.row].key + QLatin1Char('-') +
                                   columns[focus.column].key
                             : QString();
    if (editor_ && editor_->editKey() == key)
        return;
    if (editor_) {
        // The editor may be the one reporting this change: it goes once its handler returns.
        CellEditor* old = editor_.data();
        // Cleared before the focus moves and the widget is hidden, because both can call back into
        // the grid, which must then find no open editor.
        editor_.clear();
        // An editor that goes while the user types in it (the grid stopped taking edits)
        // leaves the keys to the grid, not to whatever comes next in the window.
        const auto within = [](const QWidget* outer, const QWidget* widget) {
            return outer && widget && (outer == widget || outer->isAncestorOf(widget));
        };
        // This has to come before hide(), since Qt passes the focus on by itself when the widget
        // that holds it is hidden. The editor's panel is tested separately because it need not be
        // a child of the editor.
        if (const QWidget* focused = QApplication::focusWidget(); within(old, focused) || within(old->panel(), focused))
            table_->setFocus(Qt::OtherFocusReason);
        old->hide();
        old->deleteLater();
    }
    if (!open)
        return;
    // As a child of the viewport the editor shares the coordinates of cellRect() and is cut off at
    // the viewport's edges. The table moves it again when it scrolls or changes size.
    editor_ = new CellEditor(*this, columns[focus.column], table_->viewport());
    editor_->setGeometry(table_->geometry().cellRect(focus.row, focus.column));
    editor_->show();
}

// The editor's panel counts as part of the grid even when it is not among the grid's child
// widgets.
bool RecordGrid::holdsFocus(const QWidget* widget) const
{
    if (!widget)
        return false;
    if (widget == this || isAncestorOf(widget))
        return true;
    return editor_ && editor_->panel() && (editor_->panel() == widget || editor_->panel()->isAncestorOf(widget));
}

// Commits what is held back once the focus goes from inside the grid to somewhere outside. A null
// "now", as when another application comes to the front, counts as outside. An open edit or a
// waiting popup holds the commit off.
void RecordGrid::focusChanged(QWidget* old, QWidget* now)
{
    // Repainted on every focus change, because the look of the cells depends on whether the table
    // or its editor has the keyboard.
    table_->viewport()->update();
    if (waiting_ > 0 || !holdsFocus(old) || holdsFocus(now) || controller_.editing)
        return;
    auto committing = controller_.commitAll();
}

// Serves as the anchor for the pickers. The table's geometry is in viewport coordinates, so the
// corner is mapped to the window and the size kept.
QRect RecordGrid::cellRect(int row, int column) const
{
    const GridGeometry geometry = table_->geometry();
    if (!geometry.laidOut())
        return {};
    const QRect inTable = geometry.cellRect(row, column);
    return QRect(table_->viewport()->mapTo(window(), inTable.topLeft()), inTable.size());
}

void RecordGrid::finishEdit(int key, bool shift)
{
    // Committed before the move, because the edit belongs to the focus cell and the move changes
    // that cell.
    controller_.commitEdit();
    table_->setFocus(Qt::OtherFocusReason);
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        // Qt usually reports Shift+Tab as Key_Backtab, so either that key or Shift with Tab goes
        // backwards.
        auto moving = controller_.tab(shift || key == Qt::Key_Backtab);
    } else if (key == Qt::Key_Up) {
        auto moving = controller_.move(-1, 0);
    } else if (key == Qt::Key_Down) {
        auto moving = controller_.move(1, 0);
    } else {
        // Remaining keys such as Enter go one row down, or one row up with Shift. The arrow keys
        // above ignore Shift.
        auto moving = controller_.move(shift ? -1 : 1, 0);
    }
}

void RecordGrid::cancelEdit()
{
    controller_.cancelEdit();
    table_->setFocus(Qt::OtherFocusReason);
}

void RecordGrid::focusBlankRow()
{
    if (!controller_.editable())
        return;
    // The draft is the last row, so with five rows this goes to row 4, first column.
    auto moving = controller_.moveTo(controller_.rows().size() - 1, 0);
    table_->setFocus(Qt::OtherFocusReason);
}

// The move is awaited first, so that the edit begins on the new cell. The caller's callback hears
// of it only when the controller really opens the edit.
QCoro::Task<> RecordGrid::startEdit(int row, int column)
{
    QPointer<RecordGrid> self(this);
    auto moving = controller_.moveTo(row, column);
    co_await std::move(moving);
    if (self && controller_.beginEdit())
        edited();
}

QCoro::Task<> RecordGrid::pasteFromClipboard()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty() || !isVisible())
        co_return;
    // The callback is told only when the controller takes the text. An empty clipboard or a hidden
    // grid has already returned above, with the focus left where it was.
    if (controller_.paste(text))
        edited();
    table_->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> RecordGrid::applyPaste()
{
    QPointer<RecordGrid> self(this);
    edited();
    auto applying = controller_.applyPaste();
    co_await std::move(applying);
    if (self)
        table_->setFocus(Qt::OtherFocusReason);
}

void RecordGrid::cancelPaste()
{
    controller_.cancelPaste();
    table_->setFocus(Qt::OtherFocusReason);
}

// Asks before deleting more than one row and deletes a single row at once. A refusal by the
// controller goes to the message bar and ends the command.
QCoro::Task<> RecordGrid::deleteRows()
{
    if (!controller_.editable())
        co_return;
    QPointer<RecordGrid> self(this);
    if (const std::optional<QString> refusal = controller_.deleteRefusal()) {
        if (MessageBarHost* host = MessageBarHost::of(this))
            host->showBar({.text = *refusal});
        co_return;
    }
    // The draft row stays whatever the selection, so it is not counted.
    const GridSelection selection = controller_.selection();
    const int draft = controller_.rows().size() - 1;
    // With rows 0 to 5 and the draft at 5, a selection of rows 4 to 5 counts 2, less the draft 1,
    // so no question is asked. A selection of the draft alone counts 0 and ends below.
    int count = selection.lastRow - selection.firstRow + 1;
    if (selection.firstRow <= draft && draft <= selection.lastRow)
        --count;
    if (count < 1)
        co_return;
    if (count > 1) {
        // The dialog takes the focus out of the grid, and without this count focusChanged() would
        // commit the rows while the question is still open.
        ++waiting_;
        auto asking = showDesktopDialog<bool>(
            this, [count](kit::OfficeDialog& dialog) { return buildDeleteQuestion(dialog, count); });
        const std::optional<bool> answer = co_await std::move(asking);
        if (!self)
            co_return;
        --waiting_;
        // A dialog closed without an answer gives no value and is treated as Cancel.
        if (!answer.value_or(false)) {
            table_->setFocus(Qt::OtherFocusReason);
            co_return;
        }
    }
    edited();
    auto deleting = controller_.deleteSelectedRows();
    co_await std::move(deleting);
    if (self)
        table_->setFocus(Qt::OtherFocusReason);
}

// Moves to the cell if need be, lets the user choose a value and writes it back through the
// controller. The rows may change while the picker is open, so the cell is remembered by its keys
// and looked up again afterwards.
QCoro::Task<> RecordGrid::openPicker(std::optional<CellPosition> at)
{
    QPointer<RecordGrid> self(this);
    if (at && *at != controller_.focus) {
        auto moving = controller_.moveTo(at->row, at->column);
        co_await std::move(moving);
    }
    if (!self || !isVisible())
        co_return;
    // An open edit is committed before the rows are read, so the picker starts from the text just
    // typed.
    if (controller_.editing)
        controller_.commitEdit();
    const CellPosition cell = controller_.focus;
    const GridRows rows = controller_.rows();
    const GridColumns columns = controller_.columns();
    if (cell.row < 0 || cell.row >= rows.size() || cell.column < 0 || cell.column >= columns.size() ||
        controller_.isReadOnly(cell.row, cell.column))
        co_return;
    const FieldSpec field = columns[cell.column];
    const QString rowKey = rows[cell.row].key;
    const Json working = rows[cell.row].working();
    const QRect anchor = cellRect(cell.row, cell.column);
    const CellCodec codec = controller_.codec();
    std::optional<QString> chosen;
    ++waiting_;
    // These two lookups get the legend picker, which opens with an empty list when there is no
    // reference data. Other fields get the plain choice list, which does not open without
    // suggestions.
    if (field.lookup && (*field.lookup == QLatin1String("ground_patterns") ||
                            *field.lookup == QLatin1String("ground_material_types"))) {
        const auto reference = controller_.reference();
        std::vector<LegendOption> options = reference ? legendOptions(*reference, field) : std::vector<LegendOption>{};
        auto picking = showLegendPicker(
            this, anchor, codec.editText(field, working), legends(), std::move(options), working, field.label);
        chosen = co_await std::move(picking);
    } else {
        const QStringList choices = codec.suggestions(field);
        if (choices.isEmpty()) {
            // Each way out after the count was raised must lower it again while the grid exists;
            // otherwise leaving the grid would no longer commit its rows.
            --waiting_;
            co_return;
        }
        auto picking = showChoiceList(this, anchor, choices, controller_.text(cell.row, cell.column));
        chosen = co_await std::move(picking);
    }
    if (!self)
        co_return;
    --waiting_;
    // If a row was added above while the picker was open, row 3 is found again as row 4. A row or
    // column that has gone gives a negative index, and the choice is dropped.
    const int row = controller_.rows().indexOf(rowKey);
    const int column = controller_.columns().indexOf(field.key);
    if (chosen && row >= 0 && column >= 0) {
        edited();
        controller_.setCell(row, column, *chosen);
    }
    table_->setFocus(Qt::OtherFocusReason);
}

// The controller composes the text. Nothing here asks whether the grid is editable, since copying
// changes no cell.
void RecordGrid::copy(bool withLabels) const
{
    QGuiApplication::clipboard()->setText(controller_.copySelection(withLabels));
}

} // namespace drelk

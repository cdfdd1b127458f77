// The grid's cursor and reading side: focus moves (leaving a dirty row commits it), the
// cell editor, cell texts, read-only and calculated cells, and cell marks.
#include "app/grid/grid_controller.h"

namespace drelk {

namespace {

// Used by roleAt to decide whether a required cell still needs a value. A missing value, a JSON
// null, a string of blanks and an empty array count as empty; 0 and false are values.
bool isEmptyValue(const Json* value)
{
    if (!value || value->is_null())
        return true;
    if (value->is_string())
        return QString::fromStdString(value->get_ref<const std::string&>()).trimmed().isEmpty();
    return value->is_array() && value->empty();
}

} // namespace

// Focus moves and the view is told before the row left behind is saved, so the cursor does not
// wait for the commit. A clean row, or a move within the same row, ends without a commit.
QCoro::Task<> GridController::moveTo(int row, int column, bool extend)
{
    if (rows().empty() || columns().empty())
        co_return;
    // commitEdit writes to the cell at focus, so it has to run before focus changes, or the typed
    // text would land in the target cell.
    if (editing)
        commitEdit();
    const GridRows shown = rows();
    // Out-of-range targets are pulled to the nearest cell: with 5 shown rows and 3 columns, row 9,
    // column -1 becomes row 4, column 0.
    const CellPosition target{std::clamp(row, 0, shown.size() - 1), std::clamp(column, 0, columns().size() - 1)};
    // Both rows are remembered by key, since an index holds only until rows are added, removed or
    // sorted.
    const std::optional<QString> left = focusedKey();
    const QString targetKey = shown[target.row].key;
    focus = target;
    if (!extend)
        anchor = target;
    // The draft row comes right after the rows in rows_, so with 4 of them it is row 4. A move to
    // another row clears the mark.
    onDraft_ = target.row == static_cast<int>(rows_.size()) ? std::optional<QString>(targetKey) : std::nullopt;
    // Leaving the row being finished in a grid that takes no edits ends its finishing;
    // its commit just below is its last.
    const bool leftFinishing = left && *left != targetKey && left == finishing_;
    notify();
    if (!left || *left == targetKey)
        co_return;
    const int leftIndex = indexOfKey(*left);
    if (leftIndex < 0 || !rows_[static_cast<size_t>(leftIndex)].dirty()) {
        // Nothing needs saving here, but the finishing still has to end, because the code after
        // the commit is not reached.
        if (leftFinishing) {
            finishing_.reset();
            notify();
        }
        co_return;
    }
    // The controller can be destroyed while the commit is awaited; the guarded pointer is then
    // null and no member may be touched.
    QPointer<GridController> self(this);
    QCoro::Task<bool> committing = commitRow(*left);
    co_await std::move(committing);
    if (!self)
        co_return;
    // Compared again because finishing_ may have passed to another row during the wait.
    if (leftFinishing && finishing_ == left)
        finishing_.reset();
    // The target may have another index after the commit, so focus is set again by key.
    focusKey(targetKey);
    notify();
}

QCoro::Task<> GridController::move(int rowStep, int columnStep, bool extend)
{
    // Taken before the move, so that finishInPlace can tell whether the focus really left the row.
    const std::optional<QString> from = focusedKey();
    QCoro::Task<> moving = moveTo(focus.row + rowStep, focus.column + columnStep, extend);
    co_await moving;
    if (rowStep != 0) {
        QCoro::Task<> ending = finishInPlace(from);
        co_await std::move(ending);
    }
}

// Runs after moveTo has returned. If the focus reached another row, moveTo has dealt with the old
// one and the check below ends this at once.
QCoro::Task<> GridController::finishInPlace(std::optional<QString> from)
{
    // Moving off the row being finished where no row follows it (the last row of a grid
    // that shows no draft row) still ends its finishing and saves it.
    if (!from || from != finishing_ || focusedKey() != from)
        co_return;
    QPointer<GridController> self(this);
    QCoro::Task<bool> committing = commitRow(*from);
    co_await std::move(committing);
    if (!self)
        co_return;
    finishing_.reset();
    notify();
}

// Wraps at the row ends: with 4 columns, forward from row 2, column 3 goes to row 3, column 0, and
// backwards from row 2, column 0 goes to row 1, column 3.
QCoro::Task<> GridController::tab(bool backwards)
{
    const int lastColumn = columns().size() - 1;
    CellPosition target{focus.row, focus.column + (backwards ? -1 : 1)};
    if (!backwards && focus.column >= lastColumn)
        target = {focus.row + 1, 0};
    else if (backwards && focus.column <= 0)
        target = {focus.row - 1, lastColumn};
    const std::optional<QString> from = focusedKey();
    // Compared before moveTo clamps the target, so tabbing past the end of the last row counts as
    // leaving it and can end its finishing.
    const bool leavesRow = target.row != focus.row;
    QCoro::Task<> moving = moveTo(target.row, target.column);
    co_await moving;
    if (leavesRow) {
        QCoro::Task<> ending = finishInPlace(from);
        co_await std::move(ending);
    }
}

// Does nothing when no shown row has the uuid. Without a field, or with one that is not among the
// columns, the current column is kept.
QCoro::Task<> GridController::focusRecord(QString uuid, std::optional<QString> field)
{
    const GridRows shown = rows();
    int index = -1;
    for (int i = 0; i < shown.size() && index < 0; ++i)
        if (shown[i].uuid == uuid)
            index = i;
    if (index < 0)
        co_return;
    const int column = field ? columns().indexOf(*field) : -1;
    QCoro::Task<> moving = moveTo(index, column >= 0 ? column : focus.column);
    co_await moving;
}

// A given text replaces the cell's content, as when typing over it; without one the editor opens
// on the present value. On false nothing has changed.
bool GridController::beginEdit(std::optional<QString> text)
{
    const GridRows shown = rows();
    const GridColumns fields = columns();
    if (focus.row < 0 || focus.row >= shown.size() || focus.column < 0 || focus.column >= fields.size())
        return false;
    if (isReadOnly(focus.row, focus.column))
        return false;
    anchor = focus;
    editing = text ? *text : codec().editText(fields[focus.column], shown[focus.row].working());
    notify();
    return true;
}

void GridController::updateEdit(const QString& text)
{
    editing = text;
    notify();
}

// Does nothing when no editor is open, so moveTo and applyPaste can call it before they go on.
void GridController::commitEdit()
{
    if (!editing)
        return;
    // Copied out first because the reset drops it; the cell is then written with the editor
    // already closed.
    const QString typed = *editing;
    editing.reset();
    const GridRows shown = rows();
    const GridColumns fields = columns();
    // Opening and closing the editor changes nothing: an unchanged text is not read
    // again, so a value keeps every digit it has.
    if (focus.row < shown.size() && focus.column < fields.size()
        && typed == codec().editText(fields[focus.column], shown[focus.row].working())) {
        notify();
        return;
    }
    setCell(focus.row, focus.column, typed);
}

void GridController::cancelEdit()
{
    editing.reset();
    notify();
}

QString GridController::text(int row, int column) const
{
    return codec().display(columns()[column], rows()[row].working());
}

QString GridController::preview(int column) const
{
    return codec().display(columns()[column], table_->seed(workingMaps()));
}

QString GridController::derivedText(int row, int column) const
{
    return codec().display(columns()[column], table_->shown(rows()[row].working()));
}

// Reads the merged messages, so a parse message hides a validation message on the same cell.
std::optional<QString> GridController::errorAt(int row, int column) const
{
    return rows()[row].errors().value(columns()[column].key);
}

std::optional<QString> GridController::flagAt(int row, int column) const
{
    return rows()[row].flags.value(columns()[column].key);
}

// Judged on the stored map, so unsaved edits cannot lock or unlock a row. A row without a uuid has
// no lock.
std::optional<QString> GridController::rowLock(int row) const
{
    const GridRows shown = rows();
    if (row < 0 || row >= shown.size() || !shown[row].uuid)
        return std::nullopt;
    return table_->rowLock(shown[row].stored);
}

// A grid that takes no edits still lets the row being finished through, but a row lock holds for
// that one too. The table then decides for the single field, with null as the stored map of a new
// row.
bool GridController::isReadOnly(int row, int column) const
{
    if ((!editable() && !finishes(row)) || rowLock(row))
        return true;
    const GridRow& r = rows()[row];
    return table_->readOnly(columns()[column], r.working(), r.uuid ? &r.stored : nullptr);
}

bool GridController::isCalculated(int row, int column) const
{
    return table_->isCalculated(columns()[column], rows()[row].working());
}

// The first role that fits wins: calculated, then override, then required. A position out of range
// gives none.
std::optional<CellRole> GridController::roleAt(int row, int column) const
{
    const GridRows shown = rows();
    const GridColumns fields = columns();
    if (row < 0 || row >= shown.size() || column < 0 || column >= fields.size())
        return std::nullopt;
    const GridRow& r = shown[row];
    // The draft row is recognised by its address, which works because GridRows refers to the
    // controller's own rows; with copies this test would fail.
    if (&r == &draft_)
        return std::nullopt;
    const FieldSpec& field = fields[column];
    // A calculated field that can still be typed into does not get this role and goes on to the
    // checks below.
    if (table_->isCalculated(field, r.working()) && table_->readOnly(field, r.working(), r.uuid ? &r.stored : nullptr))
        return CellRole::calculated;
    if (table_->isOverride(field, r.working()))
        return CellRole::override;
    if (field.required && editable() && isEmptyValue(field.read(r.working())))
        return CellRole::required;
    return std::nullopt;
}

} // namespace drelk

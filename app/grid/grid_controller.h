#pragma once
// The editing model behind every record grid: the rows of one table with an empty draft
// row at the end for typing a new row, the focus and anchor cells that span the
// selection, the text of the cell being edited, and the undo record. Typed text is read
// by field kind through the cell codec; leaving an edited row commits it through the
// table's preparation and validation into the grid store; a row that fails to save stays
// held, and the snapshot of the held rows goes to `onHeld` whenever it changes, so the
// owner can keep it across restarts.
//
// Row and column indices point into `rows()` and `columns()`. Everything runs on the
// user interface's event loop; while a commit waits for the store, other operations may
// run, and edits made meanwhile stay pending on the row.

#include "app/grid/cell_codec.h"
#include "app/grid/grid_change.h"
#include "app/grid/grid_rows.h"
#include "app/grid/grid_store.h"
#include "app/grid/grid_table.h"
#include "app/grid/paste/paste_plan.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

struct CellPosition {
    int row = 0;
    int column = 0;
    bool operator==(const CellPosition&) const = default;
};

// The rectangle between the focus and the anchor.
struct GridSelection {
    int firstColumn = 0;
    int lastColumn = 0;
    int firstRow = 0;
    int lastRow = 0;
    bool operator==(const GridSelection&) const = default;
};

// What a pending paste will do, for its preview.
struct PasteSummary {
    int added = 0;      // data rows that become new rows
    int flagged = 0;    // cells kept with a flag (not in a catalogue)
    int leftOut = 0;    // pasted columns without a field
    int unreadable = 0; // cells the codec cannot read
    int updated = 0;    // data rows that write over existing rows
    bool operator==(const PasteSummary&) const = default;
};

// The mark of a cell: "required", "calculated", "hole override".
enum class CellRole { required, calculated, override };

class GridController : public QObject {
    Q_OBJECT

public:
    using ReferenceCallback = std::function<std::shared_ptr<const Reference>()>;
    using EditableCallback = std::function<bool()>;
    using VocabulariesCallback = std::function<VocabularyMap()>;
    using HeldCallback = std::function<void(const Json& snapshot)>;

    GridController(std::unique_ptr<GridTable> table, std::unique_ptr<GridStore> store, EditableCallback editable,
                   ReferenceCallback reference, VocabulariesCallback vocabularies = {});
    ~GridController() override;

    // Fields not shown as columns, and the user's column order (empty: the layout's).
    QStringList hidden;
    QStringList order;
    CellPosition focus;
    CellPosition anchor;
    // The text in the cell editor of the focus cell.
    std::optional<QString> editing;
    // Given the held-rows snapshot whenever it changes; set by the owner after
    // `restoreHeld`.
    HeldCallback onHeld;
    // A paste waiting for confirmation.
    std::optional<PastePlan> pendingPaste;
    // Why the grid takes no edits (the hole held by another device, locked in the
    // office), said on the rows it holds for that reason; set by the owner.
    std::function<std::optional<QString>()> whyReadOnly;

    GridTable& table() const { return *table_; }
    GridStore& store() const { return *store_; }

    // --- computed afresh on every call ---
    GridRows rows() const;
    GridColumns columns() const;
    RecordTypePtr layout() const;
    std::shared_ptr<const Reference> reference() const;
    bool editable() const;
    QString type() const;
    CellCodec codec() const;
    GridSelection selection() const;
    std::vector<GridRow> heldRows() const;

    // --- rows ---
    // Sets the cell's field from the text; an unknown field key throws
    // std::invalid_argument before anything changes.
    void setCell(int row, int column, const QString& text);
    void setField(int row, const QString& key, const QString& text);
    // A new row seeded and filled with the values, appended to the rows.
    GridRow startDraft(const Json& values);
    // Removes a row never saved; a stored row is left alone.
    void discardDraft(const GridRow& row);
    // Clamps the focus and tells the listeners; called when the reference data or what
    // the table reads besides the rows changes. Once the grid takes no edits, the open
    // edit goes into its row; the row being typed stays open to be finished (`finishing`)
    // and is saved when the user leaves it, so its change waits, whole, in the sync
    // review; every other row with unsaved edits is held: nothing typed is lost, and it
    // is saved when the grid takes edits again.
    void refresh();
    // The key of the row being typed when the grid stopped taking edits, while the user
    // is still on it; none otherwise.
    const std::optional<QString>& finishing() const { return finishing_; }
    // Why the grid takes no edits, as `whyReadOnly` says; none while it takes them.
    std::optional<QString> readOnlyReason() const;
    // Replaces the stored rows by the records (each with its "uuid"), keeping edits.
    void setRecords(Json records);
    // Commits the row of that key: true when it is clean afterwards or had nothing to
    // save; false when it is held (parse errors, failed validation, locked, the grid
    // takes no edits, or the store failed).
    QCoro::Task<bool> commitRow(QString key);
    // Commits the dirty rows one after another; gives the number of held rows after.
    QCoro::Task<int> commitAll();
    // Commits the rows from `first` to `last` of `rows()`, the focused one left out when
    // `keepFocused`; the focus stays on its row.
    QCoro::Task<> commitRange(int first, int last, bool keepFocused = false);
    Json heldSnapshot() const;
    // Puts held rows back after a restart.
    void restoreHeld(const Json& entries);

    // --- focus and editing ---
    QCoro::Task<> moveTo(int row, int column, bool extend = false);
    QCoro::Task<> move(int rowStep, int columnStep, bool extend = false);
    QCoro::Task<> tab(bool backwards);
    QCoro::Task<> focusRecord(QString uuid, std::optional<QString> field = std::nullopt);
    bool beginEdit(std::optional<QString> text = std::nullopt);
    void updateEdit(const QString& text);
    // Sets the focus cell from the editor's text unless it is the cell's own edit text.
    void commitEdit();
    void cancelEdit();

    // --- cell texts and marks ---
    QString text(int row, int column) const;
    // The text a new row would start with, shown in the untouched draft row.
    QString preview(int column) const;
    QString derivedText(int row, int column) const;
    std::optional<QString> errorAt(int row, int column) const;
    std::optional<QString> flagAt(int row, int column) const;
    std::optional<QString> rowLock(int row) const;
    bool isReadOnly(int row, int column) const;
    bool isCalculated(int row, int column) const;
    std::optional<CellRole> roleAt(int row, int column) const;

    // --- undo record ---
    const std::vector<GridChange>& undoStack() const { return undo_; }
    const std::vector<GridChange>& redoStack() const { return redo_; }
    // Appends the part to the running group, else pushes it as a change of its own and
    // empties the redo stack.
    void record(GridPart part);
    // Reverts the focused row's unsaved edits, else writes the last change back through
    // the store. A grid that takes no edits, or a change touching a locked row, undoes
    // nothing; a refused delete ends the undo (its notice shown) and the change stays
    // off both stacks.
    QCoro::Task<> undo();
    QCoro::Task<> redo();
    bool canUndo() const;
    bool canRedo() const;
    // Drops the focused row's unsaved edits; a row never saved goes.
    void revertRow();
    // Takes the stored row of that key back to its saved values (its messages and held
    // state go too); nothing for a row never saved or not in the grid.
    void revertStored(const QString& key);

    // --- paste ---
    // One cell is set like typing; more become the pending paste. False when nothing
    // happened (no rows, a read-only cell, a grid that takes no edits).
    bool paste(const QString& text);
    PasteSummary pasteSummary() const;
    // The column takes the field (other columns of that field are left out), or is left
    // out without one.
    void mapPasteColumn(int column, const std::optional<FieldSpec>& field);
    void cancelPaste();
    // Writes the pending paste into the rows and commits them as one undo step; the
    // number of pasted rows left held.
    QCoro::Task<int> applyPaste();

    // --- row operations ---
    // Copies the first selected row (the row above, for a one-row selection) down the
    // selection; each row saved is its own undo step.
    QCoro::Task<> fillDown();
    // Gives intervals without a base the top of the next interval of their hole (the
    // hole's final depth for the last); the number of rows filled.
    QCoro::Task<int> fillBases();
    QCoro::Task<> upperCase();
    QCoro::Task<> clearSelection();
    // The selected cells' edit texts, tab separated, one line per row (the draft row
    // left out), with a line of column labels first when asked.
    QString copySelection(bool withLabels) const;
    void insertRowBelow();
    // Why the selected rows may not be deleted (a locked row, a refused delete), or none.
    std::optional<QString> deleteRefusal() const;
    // Deletes the selected rows; the number removed. Nothing in a grid that takes no
    // edits or when `deleteRefusal` gives a reason; a delete the store refuses keeps
    // its row and is not counted.
    QCoro::Task<int> deleteSelectedRows();
    // Splits the interval of that uuid at the depth: one undo step of both saves.
    QCoro::Task<bool> splitAt(QString uuid, double depth);
    // Moves the boundary between the rows above and below it to the depth, saving first
    // the row that shrinks.
    QCoro::Task<bool> moveBoundary(std::optional<QString> below, std::optional<QString> above, double depth);

signals:
    void changed();

private:
    // While a group runs, every part recorded joins one change, pushed when the group
    // ends (also by a failure); the store's streams hold their updates, and the rows are
    // sorted and the listeners told once, at the end. Groups do not nest.
    class Group {
    public:
        explicit Group(GridController& grid);
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        // The grid may close while a group waits on its writes.
        QPointer<GridController> grid_;
        kit::Subscription hold_;
    };

    GridRow newRow() const;
    GridRow& rowAt(int index);
    int indexOfKey(const QString& key) const;
    RowMaps workingMaps() const;
    RowMaps otherStored(const GridRow& row) const;
    void seedRow(GridRow& row) const;
    void sortRows();
    void clamp();
    void focusKey(const std::optional<QString>& key);
    std::optional<QString> focusedKey() const;
    void notify();
    void takeSavedState(GridRow& row, const Json& prepared, const QString& uuid, const Json& workingAtSave);
    // Writes a part back (`undoing`) or again; a record made anew takes a new uuid, which
    // every part of both stacks then carries.
    QCoro::Task<> applyPart(GridPart part, bool undoing);
    void renameRecord(const QString& from, const QString& to);
    bool touchesLockedRow(const GridChange& change) const;
    // Undoes what the running group has recorded so far; the group then pushes nothing.
    QCoro::Task<> undoGrouped();
    QCoro::Task<> applyChange(bool undoing);
    std::vector<int> selectedRows(bool withDraft) const;
    // setField without the notification.
    void writeField(int index, const QString& key, const QString& text);
    void writeInto(GridRow& row, const QString& key, const QString& text);
    // Keeps what is typed in a grid that no longer takes edits: the row being typed to be
    // finished, the others as held rows.
    void holdTyped();
    bool finishes(int row) const;
    // Ends the finishing of the row of key `from` when a move meant to leave it stayed on it.
    QCoro::Task<> finishInPlace(std::optional<QString> from);
    // For each data row of the plan, the key of the stored row its identifier matches.
    std::vector<std::optional<QString>> pasteMatches(const PastePlan& plan) const;

    std::unique_ptr<GridTable> table_;
    std::unique_ptr<GridStore> store_;
    EditableCallback editable_;
    ReferenceCallback reference_;
    VocabulariesCallback vocabularies_;
    std::vector<GridRow> rows_;
    GridRow draft_;
    std::vector<GridChange> undo_;
    std::vector<GridChange> redo_;
    // The parts gathered while a grouped operation runs.
    std::optional<std::vector<GridPart>> grouping_;
    // The change being undone or redone, off its stack while its parts are written.
    GridChange* inHand_ = nullptr;
    QString lastHeld_ = QStringLiteral("[]");
    // Whether the grid took edits at the last refresh.
    bool tookEdits_ = true;
    std::optional<QString> finishing_;
    // The key of the new-row line while the user has moved onto it.
    std::optional<QString> onDraft_;
    // The columns last worked out, with what they were worked out from: the view asks
    // for them for every cell it paints.
    struct ColumnsMade {
        RecordTypePtr layout;
        QStringList hidden;
        QStringList order;
        GridColumns columns;
    };
    mutable std::optional<ColumnsMade> columnsMade_;
};

} // namespace drelk

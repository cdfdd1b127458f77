#pragma once
// The spreadsheet-like view of one grid controller: a header bar (title, row counts,
// rows not saved, the lock, the hidden-columns button, the caller's actions, "New row")
// over the table, which is painted cell by cell from the controller with a pinned
// header row, a pinned row-header column and frozen key columns. The view owns no
// data: focus, selection, edit text, paste plan and cell texts come from the controller,
// widths, order and hidden columns from the column preferences, and every change goes
// back through them. The grid commands that the workspace runs are public here.

#include "app/grid/grid_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace kit {
class DeviceStore;
}

namespace drelk {

class CellEditor;
class CellTextTools;
class ColumnPrefs;
class ElidedLabel;
class HintLine;
class LegendMemory;
class PastePreview;
class RecordGridTable;

struct RecordGridConfig {
    GridController& controller;
    ColumnPrefs& prefs;
    // The store the column preferences were made over; the legend memory uses it.
    kit::DeviceStore& store;
    QString title{};
    // When given, the header bar says the grid is read-only and why.
    std::optional<QString> lockText{};
    // Called whenever the user starts to change the grid's contents.
    std::function<void()> onEdited{};
    // Shown near the right end of the header bar, in order; the grid takes them.
    std::vector<QWidget*> headerActions{};
    // Macros, upper case and spelling for the cell editor; none when null.
    const CellTextTools* textTools = nullptr;
};

class RecordGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* noLayoutText = "The table layout arrives with the next sync.";
    static constexpr const char* allHiddenText = "Every column is hidden.";

    RecordGrid(RecordGridConfig config, QWidget* parent = nullptr);
    ~RecordGrid() override;

    GridController& controller() const { return controller_; }
    // The header bar's reason for being read-only; none when the grid takes edits.
    void setLockText(std::optional<QString> lockText);
    ColumnPrefs& prefs() const { return prefs_; }
    const CellTextTools& textTools() const;
    LegendMemory& legends();
    RecordGridTable* table() const { return table_; }
    // The open cell editor, or null.
    CellEditor* editor() const;
    // The text shown instead of the table, empty while the table shows.
    QString emptyText() const;
    // The header bar's texts, left to right, of the parts shown.
    QStringList headerTexts() const;
    QWidget* heldLabel() const;
    QPushButton* newRowButton() const { return newRow_; }
    QPushButton* showHiddenButton() const { return showHidden_; }
    // The bar of a paste waiting for confirmation (hidden without one) and the hint line.
    PastePreview* pastePreview() const { return pastePreview_; }
    HintLine* hintLine() const { return hintLine_; }

    // --- grid commands ---
    QCoro::Task<> pasteFromClipboard();
    QCoro::Task<> applyPaste();
    void cancelPaste();
    QCoro::Task<> deleteRows();
    void focusBlankRow();
    // The legend picker or the choice list for a cell (the focus cell without one).
    QCoro::Task<> openPicker(std::optional<CellPosition> at = std::nullopt);
    // Moves to the cell and opens an edit of its present text (a double click).
    QCoro::Task<> startEdit(int row, int column);
    // Commits the open edit, takes the keyboard focus back and moves by the key.
    void finishEdit(int key, bool shift);
    void cancelEdit();
    // A data cell in window coordinates; empty at the origin before the first layout.
    QRect cellRect(int row, int column) const;
    void edited() const;
    // Says on the window's message bar that the grid takes no typing now, for keys that
    // would type or move to type while the grid is read-only as a whole.
    void sayReadOnly() const;

    // The keyboard map of the table; true when the key was handled.
    bool onKey(QKeyEvent* event);
    // Whether the keyboard map answers the key with Ctrl held; the other Ctrl keys (Ctrl+K
    // for the palette) reach the window's shortcuts while the grid has the focus.
    static bool takesCtrlKey(int key);

private:
    bool beforeEditor(QKeyEvent* event);
    bool ctrlKey(QKeyEvent* event);
    bool plainKey(QKeyEvent* event);
    void sync();
    void syncColumns();
    void updateHeader();
    void updateEditor();
    void focusChanged(QWidget* old, QWidget* now);
    bool holdsFocus(const QWidget* widget) const;
    void copy(bool withLabels) const;
    void scheduleReveal();

    GridController& controller_;
    ColumnPrefs& prefs_;
    kit::DeviceStore& store_;
    std::optional<QString> lockText_;
    std::function<void()> onEdited_;
    const CellTextTools* textTools_;
    std::unique_ptr<LegendMemory> legends_;
    ElidedLabel* title_;
    QLabel* count_;
    QLabel* held_;
    QLabel* lock_;
    QPushButton* showHidden_;
    QPushButton* newRow_;
    PastePreview* pastePreview_;
    QLabel* empty_;
    RecordGridTable* table_;
    HintLine* hintLine_;
    QPointer<CellEditor> editor_;
    bool revealPending_ = false;
    // Popups and dialogs of the commands hold the focus without leaving the grid.
    int waiting_ = 0;
    // Set while the view is shown; waiting commands stop when it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace drelk

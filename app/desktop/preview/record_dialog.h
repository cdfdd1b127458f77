#pragma once
// The record dialog: one row of a record grid as a form, saved through the grid's own
// controller (parsing, preparation, validation and store), with the row's depths in the
// title and stepping to the previous or next saved row, which saves the row first. Any
// close without a save takes back what the dialog left in the grid: a never-saved draft
// goes, a row a failed save left held returns to its saved values.

#include "app/grid/grid_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class FieldForm;
class FieldInput;
class FormDialogFrame;
class LegendMemory;

// "1.20–3.45 m", "at 3.00 m", "from 2.50 m", or empty without a top.
QString recordWhereText(const kit::Json& working, RecordShape shape);
// "Stratum · 1.20–3.45 m", "New sample · from 2.50 m".
QString recordDialogTitle(const GridController& controller, const GridRow& row);

class RecordDialog : public std::enable_shared_from_this<RecordDialog> {
public:
    RecordDialog(GridController& controller, GridRow row, QString title, LegendMemory& legends);
    ~RecordDialog();

    static constexpr const char* goneText = "Not saved: the record is no longer in this table.";

    QWidget* build(kit::OfficeDialog& dialog);

    // The saved rows (with a uuid) in the grid's order.
    std::vector<const GridRow*> savedRows() const;
    // The current row's index among the saved rows, or none.
    std::optional<int> position() const;
    QString subtitle() const;
    bool fieldReadOnly(const FieldSpec& field) const;
    const GridRow& row() const { return row_; }
    FormDialogFrame* frame() const;
    const std::vector<FieldInput*>& inputs() const { return inputs_; }
    FieldInput* input(const QString& key) const;

    // True when the dialog may go on; false when the row was not saved.
    static QCoro::Task<bool> save(std::shared_ptr<RecordDialog> self);
    static QCoro::Task<> saveAndClose(std::shared_ptr<RecordDialog> self);
    static QCoro::Task<> step(std::shared_ptr<RecordDialog> self, int delta);
    // Takes back the draft or the held edits; the dialog's close follows.
    void cancel();

private:
    const GridRow* current() const;
    void makeForm();
    void rebuildBody();
    void redraw();
    bool closed() const;

    GridController& controller_;
    // The grid may close while the dialog is open (a theme change rebuilds the window).
    QPointer<GridController> grid_;
    GridRow row_;
    QString title_;
    LegendMemory& legends_;
    std::unique_ptr<FieldForm> form_;
    bool saving_ = false;
    std::optional<QString> message_;
    kit::OfficeDialog* dialog_ = nullptr;
    QPointer<FormDialogFrame> frame_;
    QPointer<QWidget> body_;
    std::vector<FieldInput*> inputs_;
};

// Opens the dialog for the row; completes when it has closed. Cancel, Esc and the close
// button run `cancel` first; a click beside the dialog only closes it, so a draft stays
// in the grid and a refused row stays held.
QCoro::Task<> showRecordDialog(QWidget* context, GridController& controller, QString title, LegendMemory& legends,
                               GridRow row);

} // namespace drelk

#pragma once
// The panel beside the sheets that edits one row of one of the hole's record grids: the
// record clicked on a sheet, picked, resumed or just added. It works on the grid's own
// controller and row, so its edits are parsed, held, validated, saved and undone as in
// the grid document. The row is found again by its key (else its uuid) on every use;
// when it has left the grid, what was typed stays, the panel says the record is no
// longer available and nothing can be saved.

#include "app/desktop/preview/field_form.h"
#include "app/grid/grid_controller.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace drelk {

class FieldInput;
class LegendMemory;

class RecordInspector : public QWidget {
    Q_OBJECT
public:
    explicit RecordInspector(LegendMemory* memory, QWidget* parent = nullptr);
    ~RecordInspector() override;

    // A new row replaces the form; the same row again keeps what is typed.
    void setRow(GridController* grid, const QString& rowKey);
    const QString& rowKey() const { return key_; }
    GridController* grid() const { return grid_; }

    // Typed text not yet in the row, touched keys, or a row never saved.
    bool dirty() const;
    bool saving() const { return saving_; }
    QCoro::Task<> save();
    // Drops the row's unsaved state (a new row leaves its grid) and closes.
    void discard();

    // After every change of a field and every save.
    std::function<void()> onChanged;
    // Clears the editor's selection.
    std::function<void()> onClose;

    QLabel* title() const { return title_; }
    QLabel* errorLine() const { return error_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* discardButton() const { return discard_; }
    QToolButton* closeButton() const { return close_; }
    const std::vector<FieldInput*>& inputs() const { return inputs_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The row among the grid's rows, null when it has gone.
    const GridRow* row() const;
    int position() const;
    void makeForm();
    void edited();
    void refresh();
    bool readOnly(const FieldSpec& field, const GridRow& row) const;

    LegendMemory* memory_;
    QPointer<GridController> grid_;
    QString key_;
    std::optional<QString> uuid_;
    std::unique_ptr<FieldForm> form_;
    std::optional<QString> message_;
    bool saving_ = false;
    bool gone_ = false;
    QLabel* title_;
    QToolButton* close_;
    QLabel* error_;
    QWidget* fields_;
    QVBoxLayout* fieldColumn_;
    QPushButton* discard_;
    QPushButton* save_;
    std::vector<FieldInput*> inputs_;
};

} // namespace drelk

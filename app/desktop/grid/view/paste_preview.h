#pragma once
// The bar that stands between the grid's header bar and its table while a paste waits
// for confirmation: what the paste will do (rows added, rows written over, cells flagged
// or unreadable, columns left out), Cancel and Paste, and one chip per pasted column
// through which the user chooses the field the column goes into. It keeps no state: the
// grid rebuilds it from the controller on every change.

#include "app/grid/grid_controller.h"

#include <QWidget>
#include <functional>
#include <vector>

class QMenu;
class QPushButton;

namespace drelk {

class ElidedLabel;

// One pasted column: its name, the field it goes into (or "left out"), and a menu of
// the layout's fields.
class PasteColumnChip : public QWidget {
    Q_OBJECT
public:
    PasteColumnChip(GridController& controller, const PastePlan& plan, int column, QWidget* parent = nullptr);

    // The header text, else the first row's cell in quotation marks, else "Column n".
    static QString nameOf(const PastePlan& plan, int column);
    // The face's text: name, arrow and the field's label or "left out", then " ▾".
    QString text() const;
    bool leftOut() const { return !field_; }
    // The menu of the chip: "Leave out", a divider, the layout's fields by label.
    QMenu* openMenu();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    GridController& controller_;
    int column_;
    QString name_;
    std::optional<FieldSpec> field_;
};

class PastePreview : public QWidget {
    Q_OBJECT
public:
    PastePreview(GridController& controller, std::function<void()> apply, std::function<void()> cancel,
                 QWidget* parent = nullptr);

    // "Paste 3 rows: adds 2 rows and writes over 1 row".
    static QString titleText(const PasteSummary& summary, int rows);
    // "columns matched by name · 1 left out" and so on.
    static QString detailsText(const PasteSummary& summary, bool hasHeader);

    // Shows the controller's pending paste; hides itself without one.
    void refresh();

    QString title() const;
    QString details() const;
    const std::vector<PasteColumnChip*>& chips() const { return chips_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GridController& controller_;
    ElidedLabel* title_;
    ElidedLabel* details_;
    QPushButton* cancel_;
    QPushButton* apply_;
    QWidget* strip_;
    std::vector<PasteColumnChip*> chips_;
};

} // namespace drelk

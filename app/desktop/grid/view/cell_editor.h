#pragma once
// The text input that stands in the focus cell while it is edited. It keeps the grid's
// edit text equal to what it shows, completes typed text from the field's suggestions,
// expands macros (F3) and upper-cases (Ctrl+Shift+U) through the text tools, follows
// keys the grid took before the input had the focus, and hands Enter, Tab, the up and
// down arrows and Escape back to the grid. A long-text field is edited in a panel that
// floats over the window, with a character counter and, for a stratum description, the
// description composed from its parts.

#include "app/log/record_schema.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace drelk {

class ElidedLabel;
class GridController;
class LongTextPanel;
class RecordGrid;
struct TextValue;

class CellEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr int panelWidth = 480;
    static constexpr int panelMargin = 8;

    CellEditor(RecordGrid& grid, FieldSpec field, QWidget* parent);
    ~CellEditor() override;

    // "edit-" with the row's key, "-" and the field's key.
    const QString& editKey() const { return editKey_; }
    const FieldSpec& field() const { return field_; }
    // The input that takes the keys: the line in the cell, or the panel's text box.
    QWidget* input() const;
    QString text() const;
    LongTextPanel* panel() const { return panel_; }
    bool hasInputFocus() const;
    // The panel's rectangle in an overlay of that size for a cell at that rectangle.
    static QRect panelRect(QRect cell, QSize overlay, int panelHeight);
    // The composed description offered instead of the text, or none.
    std::optional<QString> composed() const;

    // For the input: handles a key before the input does.
    bool handleKey(QKeyEvent* event);
    void inputEdited();
    void inputFocusLost();
    // Places the panel again after its height changed.
    void panelResized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TextValue value() const;
    void setValue(const TextValue& value);
    void complete();
    void caughtUp();
    void placePanel();
    void startFocus();

    RecordGrid& grid_;
    GridController& controller_;
    FieldSpec field_;
    QString editKey_;
    QLineEdit* line_ = nullptr;
    QPointer<LongTextPanel> panel_;
    int lastLength_ = 0;
    QString seen_;
};

// The floating multi-line panel of a long-text cell.
class LongTextPanel : public QWidget {
    Q_OBJECT

public:
    explicit LongTextPanel(CellEditor& editor, QWidget* overlay);

    QPlainTextEdit* box() const { return box_; }
    QLabel* counter() const { return counter_; }
    // The hint, or "From the parts: " with the composed text.
    QString footerText() const;
    QPushButton* useComposed() const { return use_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CellEditor& editor_;
    QPlainTextEdit* box_;
    QLabel* counter_;
    ElidedLabel* footer_;
    QPushButton* use_;
};

} // namespace drelk

#pragma once
// The widgets of the entry sheets over their rows as data: each `FieldControl` becomes a
// words or number field (with suggestion pills), a segmented control or a picker button
// with its action sheet, a switch, a bordered cell, a mark, a read-only box, a date
// button, a button or a message box; a composite row a labelled frame of lines.
//
// `FieldRowsView::setRows` takes the rows a model built after a change and updates the
// widgets in place while the rows keep their shape, so that typing keeps the focus and
// the cursor; a change of shape (another test type) builds the rows again.

#include "app/field/field_control.h"

#include <QWidget>
#include <functional>
#include <unordered_map>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kit {
class AppButton;
}

namespace drelk {

// One control's widget; it keeps the control it last showed and calls its callbacks.
class ControlView : public QWidget {
public:
    using QWidget::QWidget;
    virtual void update(const FieldControl& control) = 0;
    const FieldControl& control() const { return control_; }
    // The widget that takes the focus and the typing, if any.
    virtual QWidget* input() const { return nullptr; }

protected:
    // Styled again once it stands in its window, whose theme it takes.
    bool event(QEvent* event) override;

    FieldControl control_;
};

// The control's widget, made for its type.
ControlView* makeControlView(const FieldControl& control, QWidget* parent = nullptr);

class FieldRowsView : public QWidget {
public:
    explicit FieldRowsView(QWidget* parent = nullptr);

    void setRows(std::vector<FieldRow> rows);
    // The view of the control under `key` (for a labelled control also its label).
    ControlView* view(const QString& keyOrLabel) const;
    // The input of a control, for focus and typing.
    QWidget* input(const QString& keyOrLabel) const;
    // The shape changed and the rows were built again this many times (the first build
    // counts).
    int builds() const { return builds_; }

protected:
    bool event(QEvent* event) override;

private:
    void build(const std::vector<FieldRow>& rows);

    QWidget* body_ = nullptr;
    QString shape_;
    std::unordered_map<QString, ControlView*> views_;
    std::vector<std::pair<QString, ControlView*>> labelled_;
    std::vector<std::function<void(const FieldRow&)>> rowUpdates_;
    int builds_ = 0;
    std::vector<FieldRow> rows_;
};

// The foot of a record or photo sheet: Save (filled; "Saving…" and disabled while a
// save runs), and under it Cancel and, when given, Delete in red. None for `onSave`
// leaves Save out (a read-only sheet).
class SheetActions : public QWidget {
public:
    SheetActions(std::function<void()> onSave, std::function<void()> onDelete, QWidget* parent = nullptr);
    void setSaving(bool saving);
    // Cancel closes the sheet or dialog the actions stand in.
    void setOnCancel(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }
    kit::AppButton* saveButton() const { return save_; }

protected:
    bool event(QEvent* event) override;

private:
    void restyle();

    std::function<void()> onSave_;
    std::function<void()> onCancel_;
    kit::AppButton* save_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* delete_ = nullptr;
};

// Closes the record sheet frame (dialog or bottom sheet) that holds the view.
void closeSheetOf(QWidget* inside);

} // namespace drelk

#pragma once
// The dialog that makes or edits one design line: name, parameter, what the nodes are
// against, colour and the nodes typed one a line, with the message that keeps it open.
// "Save" closes it with the line; "Cancel", Escape or a click outside with nothing.

#include "app/desktop/charts/design_line_form.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class DesignLineDialog : public QWidget {
public:
    DesignLineDialog(kit::OfficeDialog& dialog, std::optional<DesignLine> line);

    QLineEdit* nameField() const { return name_; }
    QComboBox* parameterBox() const { return parameter_; }
    QComboBox* axisBox() const { return axis_; }
    QLineEdit* colourField() const { return colour_; }
    QPlainTextEdit* nodesField() const { return nodes_; }
    QLabel* nodesNote() const { return note_; }
    QLabel* message() const { return message_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    DesignLineForm form() const;
    void done();

    kit::OfficeDialog& dialog_;
    std::optional<DesignLine> line_;
    QLineEdit* name_;
    QComboBox* parameter_;
    QComboBox* axis_;
    QLineEdit* colour_;
    QPlainTextEdit* nodes_;
    QLabel* note_;
    QLabel* message_;
    QPushButton* save_;
    QPushButton* cancel_;
};

// Shows the dialog for `line` (none to make one) and gives what it closes with.
QCoro::Task<std::optional<DesignLine>> editDesignLine(QWidget* context, std::optional<DesignLine> line);

} // namespace drelk

#pragma once
// The text macros editor: "Text macros", a row per macro (key, text, remove), the first
// problem of the rows, and "+ Macro", "Reset to defaults", "Cancel" and "Save". The rows
// are a copy; only "Save" changes the macros and what is stored.

#include "app/desktop/text_tools/text_macros.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kit {
class OfficeDialog;
}

namespace drelk {

class TextMacrosEditor : public QWidget {
    Q_OBJECT
public:
    TextMacrosEditor(kit::OfficeDialog& dialog, TextMacros& macros);

    // The rows as (key, text) pairs in row order, as typed.
    std::vector<TextMacro> rows() const;
    QString problem() const;

private:
    struct Row {
        QWidget* view;
        QLineEdit* key;
        QLineEdit* text;
    };
    void addRow(const TextMacro& macro);
    void setRows(const std::vector<TextMacro>& macros);
    void recheck();

    kit::OfficeDialog& dialog_;
    TextMacros& macros_;
    std::vector<Row> rows_;
    QVBoxLayout* list_;
    QLabel* problem_;
    QPushButton* save_;
};

// Completes when the dialog closes.
QCoro::Task<> showTextMacrosDialog(QWidget* context, TextMacros& macros);

} // namespace drelk

#pragma once
// One field of a form, drawn by its kind: a drop-down for a choice, a tick box for a
// boolean, a text input for everything else (and for read-only choices and booleans).
// A legend or ground material field that may be changed carries a button that opens the
// legend picker when a legend memory is given. The text lives in the form.

#include "app/log/record_schema.h"
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QPointer>
#include "core/src/ui/shared_views.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace drelk {

class FieldForm;
class LegendMemory;
class Reference;

class FieldInput : public kit::ThemedView {
    Q_OBJECT
public:
    // `onChanged` is called after every change of the field's text. Without a memory
    // there is no legend button. `row` is the record's values, for the picker's
    // suggestions. The field is one of the form's; the form and the memory outlive the
    // input.
    FieldInput(FieldSpec field, FieldForm& form, std::shared_ptr<const Reference> reference,
        std::function<void()> onChanged, LegendMemory* memory, kit::Json row, std::optional<QString> error,
        bool readOnly, QWidget* parent = nullptr);

    // The label: the field's label, " (unit)" with a unit, " *" when required.
    static QString labelOf(const FieldSpec& field);

    void setError(std::optional<QString> error);

    const FieldSpec& field() const { return field_; }
    // The control shown; exactly one is not null.
    QComboBox* choice() const { return choice_; }
    QCheckBox* tick() const { return tick_; }
    QLineEdit* line() const { return line_; }
    QPlainTextEdit* lines() const { return lines_; }
    // The legend button's action, or null.
    QAction* legendButton() const { return legend_; }
    QLabel* errorLabel() const { return error_; }
    // "Cannot be changed here" under a read-only input, or null.
    QLabel* readOnlyNote() const { return note_; }

protected:
    void restyle() override;
    void showEvent(QShowEvent* event) override;

private:
    void buildChoice();
    void buildTick();
    void buildText();
    void edited(const QString& text);
    static QCoro::Task<> pickLegend(QPointer<FieldInput> self);

    FieldSpec field_;
    FieldForm& form_;
    std::shared_ptr<const Reference> reference_;
    std::function<void()> onChanged_;
    LegendMemory* memory_;
    kit::Json row_;
    bool readOnly_;
    QComboBox* choice_ = nullptr;
    QCheckBox* tick_ = nullptr;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    QAction* legend_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* note_ = nullptr;
};

} // namespace drelk

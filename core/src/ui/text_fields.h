#pragma once
// The grey rounded text inputs of the design kit: `IosTextField` edits a text controller
// that the caller owns; `IosTextFormField` is the same input as a field of a `TextForm`.

#include "core/src/ui/shared_views.h"

#include <QIcon>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kit {

// The caller's editable text, shared by the input that shows it.
class TextController : public QObject {
    Q_OBJECT
public:
    explicit TextController(QString text = {}, QObject* parent = nullptr);
    const QString& text() const { return text_; }
    void setText(const QString& text);

signals:
    void changed();

private:
    QString text_;
};

struct InputDecoration {
    QString label;
    QString hint;
    std::optional<QString> errorText = {};
    std::optional<QString> helperText = {};
    // At each end the icon wins over the view, the view over the text. A view becomes
    // the field's child.
    QIcon prefixIcon = {};
    QPointer<QWidget> prefix = {};
    QString prefixText = {};
    QIcon suffixIcon = {};
    QPointer<QWidget> suffix = {};
    QString suffixText = {};
};

enum class KeyboardType { text, multiline, number, phone, email, url };
enum class InputAction { done, next, go, search, send };

struct TextFieldOptions {
    bool autofocus = false;
    bool autocorrect = true;
    bool readOnly = false;
    std::optional<int> maxLength = {};
    int maxLines = 1;
    std::optional<int> minLines = {};
    std::optional<KeyboardType> keyboardType = {};
    std::optional<InputAction> textInputAction = {};
    std::function<void(const QString&)> onChanged = {};
    std::function<void(const QString&)> onSubmitted = {};
    std::function<void()> onTap = {};
    QStringList autofillHints = {};
};

// The label above, the grey rounded field, and the error (else the help) text below.
// One line gives a line editor, more lines a plain text editor.
class IosTextField : public ThemedView {
public:
    IosTextField(TextController& controller, InputDecoration decoration, TextFieldOptions options = {},
        QWidget* parent = nullptr);
    // A one-line field over a controller of its own.
    explicit IosTextField(InputDecoration decoration, QWidget* parent = nullptr);

    // The one-line editor, or null for a field of several lines.
    QLineEdit* field() const { return line_; }
    QWidget* editor() const;
    TextController& controller() const { return controller_; }
    void setDecoration(InputDecoration decoration);
    const InputDecoration& decoration() const { return decoration_; }
    const TextFieldOptions& options() const { return options_; }
    // The keyboard the field asks for: the given type, else text for one line and
    // multi-line for more.
    KeyboardType keyboard() const;
    // The shown ends: icon, view or text label, null when the end is empty.
    QWidget* prefixShown() const { return prefixShown_; }
    QWidget* suffixShown() const { return suffixShown_; }
    QLabel* belowLabel() const { return below_; }

protected:
    void restyle() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildEditor();
    QWidget* makeEnd(const QIcon& icon, QWidget* view, const QString& text, bool leading);
    void editorChanged(const QString& text);

    TextController& controller_;
    InputDecoration decoration_;
    TextFieldOptions options_;
    QLabel* label_;
    QWidget* box_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    QWidget* prefixShown_ = nullptr;
    QWidget* suffixShown_ = nullptr;
    QLabel* below_;
    bool focused_ = false;
};

class IosTextFormField;

// The enclosing form of form fields: their values by key, validation and reset.
class TextForm : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The current value of the field under `key`, or none.
    std::optional<QString> value(const QString& key) const;
    // Validates every field; true when all accept their values.
    bool validate();
    // Puts every field back to its initial value and clears the errors.
    void reset();

private:
    friend class IosTextFormField;
    std::map<QString, QPointer<IosTextFormField>> fields_;
};

struct FormFieldOptions {
    QStringList autofillHints = {};
    bool autofocus = false;
    std::optional<KeyboardType> keyboardType = {};
    std::optional<int> maxLength = {};
    std::function<void(const QString&)> onChanged = {};
    bool readOnly = false;
    std::optional<InputAction> textInputAction = {};
};

// A one-line `IosTextField` as a field of `form` under `key`: its value is the
// controller's text (initially the text it has when the field is made), it accepts every
// value, shows the form field's error in place of the decoration's, and has autocorrect off.
class IosTextFormField : public QWidget {
public:
    IosTextFormField(TextForm& form, QString key, TextController& controller, InputDecoration decoration,
        std::function<void(const QString&)> onSubmitted, FormFieldOptions options = {}, QWidget* parent = nullptr);
    ~IosTextFormField() override;

    const QString& value() const { return value_; }
    const std::optional<QString>& errorText() const { return error_; }
    bool validate();
    void reset();
    IosTextField* input() const { return input_; }

private:
    void didChange(const QString& text);
    void showError();

    QPointer<TextForm> form_;
    QString key_;
    TextController& controller_;
    InputDecoration decoration_;
    QString initial_;
    QString value_;
    std::optional<QString> error_;
    IosTextField* input_;
};

} // namespace kit

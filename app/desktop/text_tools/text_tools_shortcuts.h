#pragma once
// A view around a text input that binds the text tools' keys: F3 expands the macro key
// before the caret, Ctrl+Shift+U writes capitals. A change is set on the input and
// handed to the change callback, as typing would be; the keys are taken whether or not
// anything changed.

#include <QWidget>
#include <functional>

namespace drelk {

class TextMacros;

class TextToolsShortcuts : public QWidget {
    Q_OBJECT
public:
    // `input` (a QLineEdit, QPlainTextEdit or QTextEdit) becomes the view's child.
    TextToolsShortcuts(QWidget* input, TextMacros& macros, std::function<void(const QString&)> onChange,
        QWidget* parent = nullptr);

    QWidget* input() const { return input_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* input_;
    TextMacros& macros_;
    std::function<void(const QString&)> onChange_;
};

} // namespace drelk

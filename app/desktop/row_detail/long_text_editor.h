#pragma once
// One long text of a row: its label, a multi-line editor of 2 to 8 lines that grows with
// the text (macros, capitals, smart punctuation and the spell check bound to it) and the
// hint line of its keys. Each change is handed on as typed; leaving the editor runs the
// leave action.

#include <QWidget>
#include <functional>

class QPlainTextEdit;

namespace drelk {

class Spelling;
class TextMacros;

class LongTextEditor : public QWidget {
public:
    LongTextEditor(const QString& label, const QString& text, TextMacros& macros, Spelling& spelling, bool enabled,
                   std::function<void(const QString&)> onChange, std::function<void()> onLeave,
                   QWidget* parent = nullptr);

    QPlainTextEdit* edit() const { return edit_; }
    // The text of a newer build: kept out while the user types here, else taken when it
    // differs.
    void offer(const QString& text);
    void setEditable(bool enabled);

    // "F3 expands a text macro · " + the capitals keys + " capitals · right-click a red word
    // for spellings".
    static QString hint();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();

    QPlainTextEdit* edit_;
    std::function<void(const QString&)> onChange_;
    std::function<void()> onLeave_;
    bool setting_ = false;
};

} // namespace drelk

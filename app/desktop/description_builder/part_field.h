#pragma once
// One part of a stratum description: its label over a one-line input that hands every
// change on as typed (macros and capitals bound to it, smart dashes and quotes). A part
// with suggestions has a chevron and F2 for its list and no spell check; one without is
// spell-checked, with the spelling menu on right-click.

#include <QStringList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QToolButton;

namespace drelk {

class Spelling;
class TextMacros;

class PartField : public QWidget {
public:
    static inline const QString choiceTip = QStringLiteral("Choose from the list (F2)");

    PartField(const QString& label, const QString& text, TextMacros& macros, Spelling& spelling,
              QStringList suggestions, bool enabled, std::function<void(const QString&)> onChange,
              QWidget* parent = nullptr);

    QLineEdit* line() const { return line_; }
    // Null for a part without suggestions.
    QToolButton* chevron() const { return chevron_; }
    // The text of a newer build: kept out while the user types here, else taken when it
    // differs.
    void offer(const QString& text);
    void setEditable(bool enabled);
    // The list of suggestions under the field; choosing one types it.
    void openChoices();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* line_;
    QToolButton* chevron_ = nullptr;
    QStringList suggestions_;
    std::function<void(const QString&)> onChange_;
    bool setting_ = false;
};

} // namespace drelk

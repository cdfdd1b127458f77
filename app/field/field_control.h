#pragma once
// The rows of an entry sheet as data. A sheet model builds its rows afresh at every
// change; a screen renders them and hands every edit back through the control's
// callback, so the sheet's rules run the same way under a screen and under a test.
//
// A plain row holds one to three controls side by side. A composite row (the SPT
// increments, the core lengths) is a labelled frame of lines of plain cells with one
// error or note for the whole row.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

class Problems;

struct ChoiceOption {
    QString value{};
    QString label{};

    bool operator==(const ChoiceOption&) const = default;
};

enum class Keyboard { text, decimal, signedDecimal, digits };

struct FieldControl {
    enum class Type {
        number,   // a number typed as text
        words,    // free text, with suggestion pills when it has options
        choice,   // one of a few keyed options
        toggle,   // a switch
        cell,     // a plain bordered text cell inside a composite row
        mark,     // a small button showing `text` (an SPT increment mark)
        readOnly, // a box showing `text`
        date,     // a button showing `text`, muted when `on` is false
        button,   // a full-width button labelled `label`
        message,  // a message box showing `text`, in error colours when `on`
    };

    Type type = Type::words;
    QString label{};
    // The control key: the key of the sheet's text, and usually the record key.
    QString key{};
    // The key whose message the control shows; empty when it shows none.
    QString errorKey{};
    std::optional<QString> error{};
    std::optional<QString> note{};
    // Placeholder; for a number field none means "0.00" and the empty text none.
    std::optional<QString> hint{};
    std::optional<QString> unit{};
    // The control's current text (a text control's, a mark's, a box's).
    QString text{};
    int lines = 1;
    bool autocorrect = false;
    bool autofocus = false;
    Keyboard keyboard = Keyboard::text;
    // Choice options, or a words field's suggestion pills.
    std::vector<ChoiceOption> options{};
    // The chosen option's key.
    std::optional<QString> value{};
    bool allowNone = false;
    // A switch's state; a mark or message drawn as an alert; a date that is set.
    bool on = false;
    bool enabled = true;

    std::function<void(const QString&)> onText{};
    std::function<void(const std::optional<QString>&)> onChoice{};
    std::function<void(bool)> onToggle{};
    std::function<void()> onTap{};

    // The label with its unit: "Diameter (mm)".
    QString title() const;
    // The placeholder shown: "0.00" for a number field without a hint.
    QString placeholder() const;
    // The line under the content: the error, else the note.
    std::optional<QString> footnote() const;
    // More than four options, or "None" offered, make a picker button; else segments.
    bool picker() const;
    // The label of the chosen option, or none ("Choose…" on a picker).
    std::optional<QString> chosenLabel() const;
    // Whether a pill stands for the current text (surrounding blanks ignored).
    bool suggested(const ChoiceOption& suggestion) const;
    // Tapping a pill: the text becomes its value, then the change is reported.
    void pick(const ChoiceOption& suggestion);
};

struct FieldLine {
    QString label{};
    std::vector<FieldControl> cells{};
};

struct FieldRow {
    // A plain row's controls, side by side.
    std::vector<FieldControl> controls{};
    // A composite row: its label, lines, error or note, and a closing line of help.
    QString label{};
    std::vector<FieldLine> lines{};
    std::optional<QString> error{};
    std::optional<QString> note{};
    std::optional<QString> footer{};
    // The keys whose messages the row shows (composite rows name several).
    QStringList errorKeys{};

    bool composite() const { return !lines.empty(); }
    static FieldRow of(FieldControl control);
    static FieldRow pair(FieldControl left, FieldControl right);
};

// The control with another placeholder, or with options (a words field's pills).
FieldControl withHint(FieldControl control, const QString& hint);
FieldControl withOptions(FieldControl control, std::vector<ChoiceOption> options);
// Options whose value is also their label.
std::vector<ChoiceOption> plainOptions(const QStringList& values);
// The first message of `errors` under one of `keys`.
std::optional<QString> firstError(const Problems& errors, const QStringList& keys);
// Every key whose message some row shows.
QStringList shownKeys(const std::vector<FieldRow>& rows);

} // namespace drelk

/*
 * Holds the display rules of a control, such as which placeholder or footnote to show and whether
 * a choice is a picker, together with small helpers that assemble controls into rows. The
 * functions take plain data and hold no shared state. Edits leave through the control's callbacks.
 */
#include "app/field/field_control.h"

#include "app/log/log_rules.h"

namespace drelk {

QString FieldControl::title() const
{
    return unit ? label + QStringLiteral(" (") + *unit + QLatin1Char(')') : label;
}

QString FieldControl::placeholder() const
{
    if (hint)
        return *hint;
    return type == Type::number ? QStringLiteral("0.00") : QString();
}

std::optional<QString> FieldControl::footnote() const
{
    return error ? error : note;
}

bool FieldControl::picker() const
{
    return allowNone || options.size() > 4;
}

std::optional<QString> FieldControl::chosenLabel() const
{
    // Without a value, or with one that no option has, the result is none.
    for (const ChoiceOption& option : options)
        if (value && option.value == *value)
            return option.label;
    return std::nullopt;
}

bool FieldControl::suggested(const ChoiceOption& suggestion) const
{
    return suggestion.value == text.trimmed();
}

void FieldControl::pick(const ChoiceOption& suggestion)
{
    // The text changes before the callback runs, so both agree on the value. A control without a
    // callback still takes the new text.
    text = suggestion.value;
    if (onText)
        onText(suggestion.value);
}

FieldRow FieldRow::of(FieldControl control)
{
    FieldRow row;
    row.controls.push_back(std::move(control));
    return row;
}

FieldRow FieldRow::pair(FieldControl left, FieldControl right)
{
    FieldRow row;
    row.controls.push_back(std::move(left));
    row.controls.push_back(std::move(right));
    return row;
}

FieldControl withHint(FieldControl control, const QString& hint)
{
    control.hint = hint;
    return control;
}

FieldControl withOptions(FieldControl control, std::vector<ChoiceOption> options)
{
    control.options = std::move(options);
    return control;
}

std::vector<ChoiceOption> plainOptions(const QStringList& values)
{
    std::vector<ChoiceOption> out;
    for (const QString& value : values)
        out.push_back({value, value});
    return out;
}

std::optional<QString> firstError(const Problems& errors, const QStringList& keys)
{
    for (const QString& key : keys)
        if (auto message = errors.value(key))
            return message;
    return std::nullopt;
}

QStringList shownKeys(const std::vector<FieldRow>& rows)
{
    QStringList keys;
    for (const FieldRow& row : rows) {
        // Composite rows are covered by `errorKeys`; their cells are not visited. A key may come
        // up twice if two rows name it.
        keys << row.errorKeys;
        for (const FieldControl& control : row.controls)
            if (!control.errorKey.isEmpty())
                keys << control.errorKey;
    }
    return keys;
}

} // namespace drelk

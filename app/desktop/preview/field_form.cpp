/*
 * Keeps one entry for each distinct key, holding its initial text, its text controller and its
 * focus widget. The constructor fills the entries through the codec, inputs then edit the
 * controllers, and changes compares the two texts. index_ maps a key to its position in entries_,
 * while fields_ keeps the whole list with any repeated keys.
 */
#include "app/desktop/preview/field_form.h"

#include "app/grid/cell_codec.h"
#include "core/src/ui/text_fields.h"

namespace drelk {

FieldForm::FieldForm(std::vector<FieldSpec> fields, const kit::Json& values, const CellCodec& codec)
    : fields_(std::move(fields))
{
    for (const FieldSpec& field : fields_) {
        QString initial = codec.editText(field, values);
        auto controller = std::make_unique<kit::TextController>(initial);
        auto known = index_.constFind(field.key);
        if (known != index_.constEnd()) {
            // The entry keeps its position, so the index stays right: keys a, b, a give two
            // entries, with a built from the third field.
            entries_[*known] = Entry{.initial = std::move(initial), .controller = std::move(controller), .focus = {}};
            continue;
        }
        index_.insert(field.key, entries_.size());
        entries_.push_back(Entry{.initial = std::move(initial), .controller = std::move(controller), .focus = {}});
    }
}

FieldForm::~FieldForm() = default;

const FieldForm::Entry* FieldForm::entry(const QString& key) const
{
    // The pointer leads into entries_, which does not grow after the constructor and so does not
    // move.
    auto found = index_.constFind(key);
    return found == index_.constEnd() ? nullptr : &entries_[*found];
}

kit::TextController* FieldForm::controller(const QString& key) const
{
    const Entry* e = entry(key);
    return e ? e->controller.get() : nullptr;
}

QString FieldForm::initialText(const QString& key) const
{
    const Entry* e = entry(key);
    return e ? e->initial : QString();
}

QString FieldForm::text(const QString& key) const
{
    const Entry* e = entry(key);
    return e ? e->controller->text() : QString();
}

void FieldForm::setFocusTarget(const QString& key, QWidget* target)
{
    auto found = index_.constFind(key);
    if (found != index_.constEnd())
        entries_[*found].focus = target;
}

QWidget* FieldForm::focusTarget(const QString& key) const
{
    const Entry* e = entry(key);
    // The QPointer turns null when the widget is destroyed, so a form that outlives its inputs
    // gives null here.
    return e ? e->focus.data() : nullptr;
}

std::vector<std::pair<QString, QString>> FieldForm::changes() const
{
    std::vector<std::pair<QString, QString>> changed;
    QHash<QString, bool> seen;
    for (const FieldSpec& field : fields_) {
        // A repeated key is reported once, at its first place in the order.
        if (seen.contains(field.key))
            continue;
        seen.insert(field.key, true);
        // Each field's key got an entry in the constructor, so the lookup cannot give null.
        const Entry& e = *entry(field.key);
        if (e.controller->text() != e.initial)
            changed.emplace_back(field.key, e.controller->text());
    }
    return changed;
}

} // namespace drelk

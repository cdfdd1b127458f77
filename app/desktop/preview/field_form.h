#pragma once
// The texts of one record's fields while a form edits them: each field starts from the
// text the grid would edit (the cell codec's edit text) and keeps its current text in a
// text controller; the form tells which fields changed.

#include "app/log/record_schema.h"
#include "core/src/json_fwd.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

namespace kit {
class TextController;
}

namespace drelk {

class CellCodec;

class FieldForm {
public:
    // A later field with the key of an earlier one replaces its text and controller.
    FieldForm(std::vector<FieldSpec> fields, const kit::Json& values, const CellCodec& codec);
    ~FieldForm();
    FieldForm(const FieldForm&) = delete;
    FieldForm& operator=(const FieldForm&) = delete;

    const std::vector<FieldSpec>& fields() const { return fields_; }
    // Null for a key the form does not have.
    kit::TextController* controller(const QString& key) const;
    QString initialText(const QString& key) const;
    QString text(const QString& key) const;

    // The view that takes the keyboard focus for the field, set by its input.
    void setFocusTarget(const QString& key, QWidget* target);
    QWidget* focusTarget(const QString& key) const;

    // Key and current text of every field, in the form's order, whose text is not its
    // initial text (compared exactly).
    std::vector<std::pair<QString, QString>> changes() const;

private:
    struct Entry {
        QString initial;
        std::unique_ptr<kit::TextController> controller;
        QPointer<QWidget> focus;
    };
    const Entry* entry(const QString& key) const;

    std::vector<FieldSpec> fields_;
    std::vector<Entry> entries_;
    QHash<QString, size_t> index_;
};

} // namespace drelk

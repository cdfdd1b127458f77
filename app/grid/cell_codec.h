#pragma once
// Cell texts of the record grids: reading what a user typed or pasted into a cell as the
// value a record stores (by the field's kind), writing that value into a record, the
// words offered for a field, and the other way round: the text a cell shows, the text
// its editor starts with, and the completion of a typed prefix.
//
// Reading never throws: a text that does not read comes back as the trimmed text with a
// message, so the row keeps it and cannot be saved until it is mended. Every edit text
// reads back to the value it was made from. A codec is cheap and holds only the
// reference data and word lists it is made with; make a new one for each use.

#include "app/log/reference.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

// Word lists by vocabulary name, in insertion order ("geology_units" is the one read).
using VocabularyMap = std::vector<std::pair<QString, QStringList>>;

// The value read from a cell text. No value clears the field. With an error or a flag
// the value is the trimmed text as typed; never both. `extra` holds further record keys
// that belong with the value (a null there clears that key).
struct ParsedCell {
    std::optional<Json> value{};
    std::optional<QString> error{};
    std::optional<QString> flag{};
    Json extra = Json::object();
};

class CellCodec {
public:
    CellCodec(std::shared_ptr<const Reference> reference, VocabularyMap vocabularies = {});

    std::shared_ptr<const Reference> reference;
    VocabularyMap vocabularies;

    ParsedCell parse(const FieldSpec& field, const QString& text) const;
    QStringList suggestions(const FieldSpec& field) const;

    // The text shown in a cell for the field's value in `record`.
    QString display(const FieldSpec& field, const Json& record) const;
    // The text the cell editor starts with; it reads back to the same value.
    QString editText(const FieldSpec& field, const Json& record) const;
    // The first suggestion that completes the typed prefix; none when one equals it.
    std::optional<QString> complete(const FieldSpec& field, const QString& typed) const;

    // What a number field says of a text that does not read as a number: “abc” is not a
    // number. The header form says the same of its number fields.
    static QString notANumber(const QString& text);
    // Writes the value at a dotted key, copying the maps along the path. No value
    // removes the entry; a top-level key then stays with an explicit null.
    static void write(Json& map, const QString& key, const std::optional<Json>& value);
    // A day written ISO, day first (9/3/24), with a month name, or a timestamp with a
    // zone (its local date): "2024-03-09"; none for anything else or a day that does not
    // exist.
    static std::optional<QString> day(const QString& text);
    // A local date-time: a day as `day` reads it and H:MM, else ISO 8601; none otherwise.
    static std::optional<QDateTime> parseDateTime(const QString& text);
    // A stored ISO 8601 date-time in local time as the region writes days, with hours
    // and minutes ("24 Sep 2026 14:30"); any other text unchanged.
    static QString dateTimeText(const QString& stored);

private:
    static QString dateTimeText(const QString& stored, bool regional);
    // "2024-03-09": the year as a plain number, month and day of two digits.
    static QString dayText(const QDate& date);
    std::optional<QString> matchOption(const FieldSpec& field, const QString& text) const;
    ParsedCell parseLookup(const FieldSpec& field, const QString& text) const;
    std::optional<QString> optionLabel(const FieldSpec& field, const QString& value) const;
    ParsedCell matchSuggestion(const FieldSpec& field, const QString& text) const;
};

} // namespace drelk

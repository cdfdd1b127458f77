#pragma once
// The record schema: which record types exist, how they are grouped, and the fields,
// column sets and views of each type. Immutable values made by parsing a schema
// document; the two derivations return new schemas and never change the old one.
//
// Parsing is lenient with lists (a value that is not a list reads as empty, entries that
// are not objects are skipped) and strict with scalars: a required text that is missing
// or not a text, or an optional key of the wrong type, throws kit::JsonFormatError and
// no schema is made.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

using kit::Json;

enum class RecordShape { point, interval };

enum class FieldKind {
    text,
    number,
    integer,
    longText,
    choice,
    lookup,
    datetime,
    date,
    colour,
    sptIncrements,
    sptPenetrations,
    boolean,
    data,
};

// The kind for a JSON word, matched exactly; `text` for an absent or unlisted word.
FieldKind parseFieldKind(const std::optional<QString>& word);

struct FieldOption {
    QString label;
    QString value;
};

struct FieldSpec {
    QString key;
    QString label;
    FieldKind kind = FieldKind::text;
    bool required = false;
    std::optional<QString> unit;
    std::optional<int> decimals;
    double width = 100;
    std::optional<int> maxLength;
    std::vector<FieldOption> options;
    std::optional<QString> vocabulary;
    QStringList suggestions;
    std::optional<QString> lookup;
    bool derived = false;
    std::optional<QString> ags;

    static FieldSpec fromJson(const Json& map);

    // The value of the field in a record, following a dotted key into nested maps;
    // nullptr when absent.
    const Json* read(const Json& record) const;
};

struct SchemaPreset {
    QStringList fields;
    QString name;
};

struct SchemaView {
    QString preset;
    QString value;
};

struct SchemaGroup {
    QString key;
    QString label;
};

struct RecordTypeSchema {
    QString type;
    QString label;
    QString singular;
    QString group;
    RecordShape shape = RecordShape::interval;
    Json json;
    std::vector<FieldSpec> fields;
    std::vector<SchemaPreset> presets;
    std::optional<QString> defaultPreset;
    std::vector<SchemaView> views;
    std::optional<QString> viewField;

    static RecordTypeSchema fromJson(const Json& map);

    const FieldSpec* field(const QString& key) const;
    // The field keys of the first preset of that name; nothing for an absent name.
    std::optional<QStringList> preset(const std::optional<QString>& name) const;
};

class RecordSchema;
using RecordSchemaPtr = std::shared_ptr<const RecordSchema>;
using RecordTypePtr = std::shared_ptr<const RecordTypeSchema>;

// Field key → texts to suggest, in insertion order.
using SuggestionMap = std::vector<std::pair<QString, QStringList>>;
// Defect type key → label, in insertion order.
using DefectTypeMap = std::vector<std::pair<QString, QString>>;

class RecordSchema : public std::enable_shared_from_this<RecordSchema> {
public:
    RecordSchema(std::vector<SchemaGroup> groups, std::vector<RecordTypePtr> types);

    static RecordSchemaPtr fromJson(const Json& document);
    // The one shared schema with no groups and no types.
    static RecordSchemaPtr empty();

    const std::vector<SchemaGroup>& groups() const { return groups_; }
    const std::vector<RecordTypePtr>& types() const { return types_; }

    // The first type of that key; null for an unknown or absent key.
    RecordTypePtr type(const std::optional<QString>& key) const;
    std::vector<RecordTypePtr> inGroup(const QString& group) const;

    // The same schema when the map is empty; else a new schema whose "strata" type has
    // the suggestions merged into its fields (each text kept once, at its first place).
    RecordSchemaPtr withSuggestions(const SuggestionMap& suggestions) const;
    // The same schema when the map is empty; else a new schema whose "discontinuities"
    // field "defect_type" offers one more option per entry.
    RecordSchemaPtr withDefectTypes(const DefectTypeMap& defectTypes) const;

private:
    // A new schema in which the type `typeKey` is parsed again from its JSON with
    // `editField` applied to each of its field objects.
    RecordSchemaPtr withTypeFields(const char* typeKey,
                                   const std::function<Json(const Json&)>& editField) const;

    std::vector<SchemaGroup> groups_;
    std::vector<RecordTypePtr> types_;
};

} // namespace drelk

/*
 * Parses a schema document from the top down: the schema reads its groups and types, a type reads
 * its fields, presets and views, and a field reads its own keys. A parsed type also keeps the JSON
 * it came from, and the derivations depend on that: they edit the JSON of the fields and parse the
 * type again, so an edited type passes the same checks as a loaded one. Types that a derivation
 * does not touch are shared by pointer between the old schema and the new one, which works because
 * they are const.
 */
#include "app/log/record_schema.h"

#include "app/log/log_json.h"

#include "core/src/json_values.h"

#include <cmath>

namespace drelk {

using kit::JsonFormatError;
using kit::objectsIn;
using kit::strictNumber;
using kit::strictString;

namespace {

// Cuts a fraction off towards zero, so 2.9 reads as 2 and -2.9 as -2.
std::optional<int> wholeNumber(const Json& map, const char* key)
{
    auto n = strictNumber(map, key);
    if (!n)
        return std::nullopt;
    return int(std::trunc(*n));
}

// The objects of the list under `key`: a non-list reads as empty, non-objects are skipped.
std::vector<const Json*> objectsAt(const Json& map, const char* key)
{
    return objectsIn(kit::listAt(map, key));
}

} // namespace

FieldKind parseFieldKind(const std::optional<QString>& word)
{
    // "text" has no row because it is the fallback anyway. A new kind needs a row here, or its
    // fields are read as text without an error.
    static const std::pair<const char*, FieldKind> words[] = {
        {"number", FieldKind::number},
        {"integer", FieldKind::integer},
        {"long_text", FieldKind::longText},
        {"choice", FieldKind::choice},
        {"lookup", FieldKind::lookup},
        {"datetime", FieldKind::datetime},
        {"date", FieldKind::date},
        {"colour", FieldKind::colour},
        {"spt_increments", FieldKind::sptIncrements},
        {"spt_penetrations", FieldKind::sptPenetrations},
        {"boolean", FieldKind::boolean},
        {"data", FieldKind::data},
    };
    if (word)
        for (const auto& [text, kind] : words)
            if (*word == QLatin1String(text))
                return kind;
    return FieldKind::text;
}

FieldSpec FieldSpec::fromJson(const Json& map)
{
    FieldSpec f;
    f.key = requiredText(map, "key");
    f.label = requiredText(map, "label");
    f.kind = parseFieldKind(strictString(map, "kind"));
    f.required = kit::flag(map, "required");
    f.unit = strictString(map, "unit");
    f.decimals = wholeNumber(map, "decimals");
    f.width = strictNumber(map, "width").value_or(100);
    f.maxLength = wholeNumber(map, "max_length");
    for (const Json* o : objectsAt(map, "options"))
        f.options.push_back({.label = requiredText(*o, "label"), .value = requiredText(*o, "value")});
    f.vocabulary = strictString(map, "vocabulary");
    // Stricter than the other lists of a field: absent or null means no suggestions, but any other
    // value that is not a list throws.
    if (auto it = map.find("suggestions"); it != map.end() && !it->is_null()) {
        if (!it->is_array())
            throw JsonFormatError("suggestions", "a list");
        f.suggestions = textEntries(*it, "suggestions");
    }
    f.lookup = strictString(map, "lookup");
    f.derived = kit::flag(map, "derived");
    f.ags = strictString(map, "ags");
    // Accepted for their type only.
    strictNumber(map, "min");
    // These checks can reject the schema, but the values are not kept in the FieldSpec; they can
    // still be read from RecordTypeSchema::json.
    strictNumber(map, "max");
    strictString(map, "greater_than");
    strictString(map, "at_least");
    strictString(map, "pattern");
    return f;
}

// The key "description_parts.moisture" looks up "description_parts" and then "moisture" inside it,
// so a record key that itself contains a dot is not found. A value that is present but null gives
// a pointer to that null, not nullptr. The result points into `record` and must not outlive it.
const Json* FieldSpec::read(const Json& record) const
{
    const Json* current = &record;
    for (const QString& part : key.split(QLatin1Char('.'))) {
        if (!current->is_object())
            return nullptr;
        auto it = current->find(part.toStdString());
        if (it == current->end())
            return nullptr;
        current = &*it;
    }
    return current;
}

RecordTypeSchema RecordTypeSchema::fromJson(const Json& map)
{
    RecordTypeSchema t;
    t.type = requiredText(map, "type");
    t.label = requiredText(map, "label");
    t.singular = requiredText(map, "singular");
    t.group = requiredText(map, "group");
    // A missing shape, or any word other than "point", gives an interval.
    t.shape = kit::readString(map, "shape") == QStringLiteral("point") ? RecordShape::point
                                                                       : RecordShape::interval;
    // The whole map is kept, with keys that have no member here, because withTypeFields edits it
    // and parses it again.
    t.json = map;
    for (const Json* f : objectsAt(map, "fields"))
        t.fields.push_back(FieldSpec::fromJson(*f));
    for (const Json* p : objectsAt(map, "presets")) {
        const QString name = requiredText(*p, "name");
        auto fields = p->find("fields");
        // A preset has to bring its list of field keys; here a missing list is an error and does
        // not read as empty.
        if (fields == p->end() || !fields->is_array())
            throw JsonFormatError("fields", "a list of field keys");
        t.presets.push_back({.fields = textEntries(*fields, "fields"), .name = name});
    }
    t.defaultPreset = strictString(map, "default_preset");
    for (const Json* v : objectsAt(map, "views"))
        t.views.push_back({.preset = requiredText(*v, "preset"), .value = requiredText(*v, "value")});
    t.viewField = strictString(map, "view_field");
    return t;
}

// The first field with the key wins. The pointer refers into `fields`, so the caller has to keep
// the type alive while using it.
const FieldSpec* RecordTypeSchema::field(const QString& key) const
{
    for (const auto& f : fields)
        if (f.key == key)
            return &f;
    return nullptr;
}

std::optional<QStringList> RecordTypeSchema::preset(const std::optional<QString>& name) const
{
    if (!name)
        return std::nullopt;
    for (const auto& p : presets)
        if (p.name == *name)
            return p.fields;
    return std::nullopt;
}

RecordSchema::RecordSchema(std::vector<SchemaGroup> groups, std::vector<RecordTypePtr> types)
    : groups_(std::move(groups))
    , types_(std::move(types))
{
}

// Two types with the same key are both kept in the list, but type() finds only the first of them.
RecordSchemaPtr RecordSchema::fromJson(const Json& document)
{
    std::vector<SchemaGroup> groups;
    for (const Json* g : objectsAt(document, "groups"))
        groups.push_back({.key = requiredText(*g, "key"), .label = requiredText(*g, "label")});
    std::vector<RecordTypePtr> types;
    for (const Json* t : objectsAt(document, "types"))
        types.push_back(std::make_shared<const RecordTypeSchema>(RecordTypeSchema::fromJson(*t)));
    return std::make_shared<const RecordSchema>(std::move(groups), std::move(types));
}

RecordSchemaPtr RecordSchema::empty()
{
    static const RecordSchemaPtr schema =
        std::make_shared<const RecordSchema>(std::vector<SchemaGroup>{}, std::vector<RecordTypePtr>{});
    return schema;
}

// The returned pointer shares ownership, so the type stays valid even after the schema itself is
// gone.
RecordTypePtr RecordSchema::type(const std::optional<QString>& key) const
{
    if (!key)
        return nullptr;
    for (const auto& t : types_)
        if (t->type == *key)
            return t;
    return nullptr;
}

// Keeps the order of the schema; an unknown group gives an empty list.
std::vector<RecordTypePtr> RecordSchema::inGroup(const QString& group) const
{
    std::vector<RecordTypePtr> out;
    for (const auto& t : types_)
        if (t->group == group)
            out.push_back(t);
    return out;
}

// When no type has the key, the result is a new schema object that holds the same types.
RecordSchemaPtr RecordSchema::withTypeFields(const char* typeKey,
                                             const std::function<Json(const Json&)>& editField) const
{
    std::vector<RecordTypePtr> types;
    types.reserve(types_.size());
    for (const auto& t : types_) {
        if (t->type != QLatin1String(typeKey)) {
            types.push_back(t);
            continue;
        }
        Json copy = t->json;
        Json fields = Json::array();
        // Entries that are not objects are dropped from the edited list, just as parsing would
        // skip them.
        for (const Json* f : objectsAt(t->json, "fields"))
            fields.push_back(editField(*f));
        copy["fields"] = std::move(fields);
        // Parsing again builds `fields` from the edited JSON, so that the members and `json` of
        // the new type agree.
        types.push_back(std::make_shared<const RecordTypeSchema>(RecordTypeSchema::fromJson(copy)));
    }
    return std::make_shared<const RecordSchema>(groups_, std::move(types));
}

RecordSchemaPtr RecordSchema::withSuggestions(const SuggestionMap& suggestions) const
{
    // shared_from_this needs a schema that is already owned by a shared_ptr, as those from
    // fromJson and empty are; on any other it throws std::bad_weak_ptr.
    if (suggestions.empty())
        return shared_from_this();
    return withTypeFields("strata", [&](const Json& field) {
        const auto key = kit::readString(field, "key");
        // The first map entry for a field is the one used, because the loop returns once it has
        // merged it.
        for (const auto& [fieldKey, texts] : suggestions) {
            if (key != fieldKey)
                continue;
            // The field's own texts come first: "moist", "saturated" merged with "saturated",
            // "dry" gives "moist", "saturated", "dry".
            QStringList merged = textEntries(kit::listAt(field, "suggestions"), "suggestions");
            for (const QString& text : texts)
                merged << text;
            merged.removeDuplicates();
            Json copy = field;
            Json list = Json::array();
            for (const QString& text : merged)
                list.push_back(text.toStdString());
            copy["suggestions"] = std::move(list);
            return copy;
        }
        return field;
    });
}

RecordSchemaPtr RecordSchema::withDefectTypes(const DefectTypeMap& defectTypes) const
{
    if (defectTypes.empty())
        return shared_from_this();
    return withTypeFields("discontinuities", [&](const Json& field) {
        if (kit::readString(field, "key") != QStringLiteral("defect_type"))
            return field;
        Json copy = field;
        Json options = Json::array();
        for (const Json* o : objectsAt(field, "options"))
            options.push_back(*o);
        // Each entry is appended without a look at the options already there, so the caller has to
        // merge repeated keys first, as Reference does.
        for (const auto& [key, label] : defectTypes)
            options.push_back(Json{{"value", key.toStdString()}, {"label", label.toStdString()}});
        copy["options"] = std::move(options);
        return copy;
    });
}

} // namespace drelk

/*
 * Checks how RecordSchema turns its JSON into types with fields, presets, views and shapes, and
 * what it does with faulty input. Lists of the wrong kind are read as empty, but a wrong value
 * inside a field, preset or group makes the whole parse throw. The merging calls return another
 * schema and leave the old one alone, sharing the types they do not change, which the tests see by
 * comparing pointers. The last test reads the real asset and checks that its types, keys and
 * presets fit together.
 */
#include "app/log/record_schema.h"

#include "core/src/json_values.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace drelk;
using kit::parseJson;

namespace {

// Puts one field into the smallest document that parses; type, label, singular and group are there
// so that a failure can only come from the field.
Json fieldDoc(const char* fieldJson)
{
    return parseJson(std::string(R"({"types":[{"type":"t","label":"T","singular":"t","group":"g","fields":[)") +
                     fieldJson + "]}]}");
}

// Returns a copy, because the schema parsed here is gone once the statement ends.
FieldSpec onlyField(const char* fieldJson) { return RecordSchema::fromJson(fieldDoc(fieldJson))->types()[0]->fields[0]; }

// Holds the key "strata" twice, to show which one a lookup finds and that merging keeps both. The
// second has no fields list at all.
Json strataDoc()
{
    return parseJson(R"({"groups":[{"key":"g","label":"G"}],"types":[
      {"type":"strata","label":"Strata","singular":"Stratum","group":"g","fields":[
        {"key":"description_parts.minor","label":"Minor","suggestions":["with","minor"]},
        {"key":"description","label":"Description"}]},
      {"type":"discontinuities","label":"Defects","singular":"Defect","group":"g","shape":"point","fields":[
        {"key":"defect_type","label":"Defect","kind":"choice","options":[{"value":"joint","label":"Joint"}]}]},
      {"type":"strata","label":"Second","singular":"s","group":"h"}]})");
}

} // namespace

TEST(RecordSchema, FieldAttributesAndDefaults)
{
    // A field needs only a key and a label; the rest falls back to text, a width of 100 and not
    // required.
    const FieldSpec plain = onlyField(R"({"key":"a","label":"A"})");
    EXPECT_EQ(plain.kind, FieldKind::text);
    EXPECT_EQ(plain.width, 100);
    EXPECT_FALSE(plain.required);
    EXPECT_FALSE(plain.decimals);
    EXPECT_TRUE(plain.suggestions.isEmpty());

    // Whole-number settings are cut, not rounded, so 2.9 decimals become 2 and a length of 40.7
    // becomes 40, while the width keeps its fraction. The option 3 is no object and is skipped,
    // which leaves one.
    const FieldSpec full = onlyField(R"({"key":"a","label":"A","kind":"number","required":true,"unit":"m",
        "decimals":2.9,"width":72.5,"max_length":40.7,"derived":true,"ags":"GEOL_TOP","lookup":"ground_patterns",
        "vocabulary":"v","min":0,"pattern":"x","options":[{"value":"v1","label":"L1"},3]})");
    EXPECT_EQ(full.kind, FieldKind::number);
    EXPECT_TRUE(full.required);
    EXPECT_EQ(full.unit, QStringLiteral("m"));
    EXPECT_EQ(full.decimals, 2);
    EXPECT_EQ(full.width, 72.5);
    EXPECT_EQ(full.maxLength, 40);
    EXPECT_TRUE(full.derived);
    EXPECT_EQ(full.ags, QStringLiteral("GEOL_TOP"));
    ASSERT_EQ(full.options.size(), 1u);
    EXPECT_EQ(full.options[0].label, QStringLiteral("L1"));
    EXPECT_EQ(full.options[0].value, QStringLiteral("v1"));

    // Only a real JSON true makes a field required. Text is taken as false here and does not
    // throw, unlike the wrong types tested below.
    EXPECT_FALSE(onlyField(R"({"key":"a","label":"A","required":"true"})").required);
}

TEST(RecordSchema, KindWordsMatchExactly)
{
    // A different case or a leading space is enough to miss, and a word that is not known falls
    // back to text instead of failing.
    const std::pair<const char*, FieldKind> cases[] = {
        {"number", FieldKind::number},           {"integer", FieldKind::integer},
        {"long_text", FieldKind::longText},      {"choice", FieldKind::choice},
        {"lookup", FieldKind::lookup},           {"datetime", FieldKind::datetime},
        {"date", FieldKind::date},               {"colour", FieldKind::colour},
        {"spt_increments", FieldKind::sptIncrements}, {"spt_penetrations", FieldKind::sptPenetrations},
        {"boolean", FieldKind::boolean},         {"data", FieldKind::data},
        {"text", FieldKind::text},               {"Number", FieldKind::text},
        {" number", FieldKind::text},
    };
    for (const auto& [word, kind] : cases)
        EXPECT_EQ(parseFieldKind(QString::fromLatin1(word)), kind) << word;
    EXPECT_EQ(parseFieldKind(std::nullopt), FieldKind::text);
}

TEST(RecordSchema, WrongTypesFailTheWholeParse)
{
    // Each entry breaks one rule: a missing key, or one value of the wrong type. An unknown word
    // for kind is accepted as text, but a number there is an error.
    const char* bad[] = {
        R"({"label":"A"})",
        R"({"key":1,"label":"A"})",
        R"({"key":"a","label":"A","kind":3})",
        R"({"key":"a","label":"A","unit":1})",
        R"({"key":"a","label":"A","decimals":"2"})",
        R"({"key":"a","label":"A","width":"wide"})",
        R"({"key":"a","label":"A","max":"9"})",
        R"({"key":"a","label":"A","at_least":1})",
        R"({"key":"a","label":"A","suggestions":"x"})",
        R"({"key":"a","label":"A","options":[{"value":1,"label":"x"}]})",
    };
    // One faulty field fails the document as a whole; it is not dropped quietly.
    for (const char* field : bad)
        EXPECT_THROW(RecordSchema::fromJson(fieldDoc(field)), kit::JsonFormatError) << field;
    // The same strictness holds outside fields: here a type lacks its group, then a group lacks
    // its label, then a preset lacks its fields.
    EXPECT_THROW(RecordSchema::fromJson(parseJson(R"({"types":[{"type":"t","label":"T","singular":"t"}]})")),
                 kit::JsonFormatError);
    EXPECT_THROW(RecordSchema::fromJson(parseJson(R"({"groups":[{"key":"g"}]})")), kit::JsonFormatError);
    EXPECT_THROW(RecordSchema::fromJson(parseJson(
                     R"({"types":[{"type":"t","label":"T","singular":"t","group":"g","presets":[{"name":"p"}]}]})")),
                 kit::JsonFormatError);
}

TEST(RecordSchema, ListsAreLenient)
{
    // A list that is not a list reads as empty, even where the object given in its place would
    // itself be a poor type.
    const auto schema = RecordSchema::fromJson(parseJson(R"({"groups":5,"types":{"type":"x"}})"));
    EXPECT_TRUE(schema->types().empty());
    EXPECT_TRUE(schema->groups().empty());
    // Entries that are not objects are passed over, and a fields value that is an object counts as
    // no fields, so one type without fields remains.
    const auto skipped = RecordSchema::fromJson(
        parseJson(R"({"types":[1,"x",{"type":"t","label":"T","singular":"t","group":"g","fields":{"a":1}}]})"));
    ASSERT_EQ(skipped->types().size(), 1u);
    EXPECT_TRUE(skipped->types()[0]->fields.empty());
}

TEST(RecordSchema, TypesPresetsViewsAndShape)
{
    const auto schema = RecordSchema::fromJson(parseJson(R"({"types":[
      {"type":"tests","label":"Tests","singular":"Test","group":"g","shape":"point","extra":1,
       "fields":[{"key":"depth","label":"Depth"}],
       "presets":[{"name":"P","fields":["depth"]},{"name":"P","fields":[]}],
       "default_preset":"P","view_field":"test_type","views":[{"value":"SPT","preset":"P"}]},
      {"type":"b","label":"B","singular":"b","group":"h","shape":"Point"},
      {"type":"c","label":"C","singular":"c","group":"g"}]})"));
    const auto tests = schema->type(QStringLiteral("tests"));
    ASSERT_TRUE(tests);
    EXPECT_EQ(tests->shape, RecordShape::point);
    // The type keeps its source JSON, so keys that the parser has no member for can still be read.
    EXPECT_EQ(tests->json.at("extra"), 1);
    // Two presets are named P; the first one wins, so the empty second one is not returned.
    EXPECT_EQ(tests->preset(QStringLiteral("P")), QStringList{QStringLiteral("depth")});
    EXPECT_FALSE(tests->preset(std::nullopt));
    EXPECT_FALSE(tests->preset(QStringLiteral("Q")));
    EXPECT_EQ(tests->defaultPreset, QStringLiteral("P"));
    EXPECT_EQ(tests->viewField, QStringLiteral("test_type"));
    ASSERT_EQ(tests->views.size(), 1u);
    EXPECT_EQ(tests->views[0].preset, QStringLiteral("P"));
    EXPECT_TRUE(tests->field(QStringLiteral("depth")));
    EXPECT_FALSE(tests->field(QStringLiteral("x")));
    // The word must be exactly "point"; "Point" and a missing shape both give an interval.
    EXPECT_EQ(schema->type(QStringLiteral("b"))->shape, RecordShape::interval);
    EXPECT_EQ(schema->type(QStringLiteral("c"))->shape, RecordShape::interval);
    EXPECT_FALSE(schema->type(std::nullopt));
    EXPECT_FALSE(schema->type(QStringLiteral("zz")));
    // Types come in document order, tests then c, and b is left out as it belongs to h. The
    // document lists no groups, which does not matter for this lookup.
    const auto inG = schema->inGroup(QStringLiteral("g"));
    ASSERT_EQ(inG.size(), 2u);
    EXPECT_EQ(inG[1]->type, QStringLiteral("c"));
}

TEST(RecordSchema, FirstTypeOfAKeyWins)
{
    const auto schema = RecordSchema::fromJson(strataDoc());
    // Two types share this key, and the lookup gives the first, not "Second".
    EXPECT_EQ(schema->type(QStringLiteral("strata"))->label, QStringLiteral("Strata"));
}

TEST(RecordSchema, ReadFollowsDottedKeys)
{
    const FieldSpec f = onlyField(R"({"key":"result_data.n60_value","label":"N60"})");
    // The dot leads into the nested object result_data, so a field can describe a value one level
    // down.
    EXPECT_EQ(*f.read(parseJson(R"({"result_data":{"n60_value":10.5}})")), 10.5);
    // A step that meets text, a missing key or a record that is not an object gives nothing,
    // without throwing.
    EXPECT_FALSE(f.read(parseJson(R"({"result_data":"text"})")));
    EXPECT_FALSE(f.read(parseJson(R"({"result_data":{}})")));
    EXPECT_FALSE(f.read(parseJson(R"([1])")));
    const FieldSpec top = onlyField(R"({"key":"top","label":"T"})");
    // A null that is present is found and returned as null, which keeps it apart from a key that
    // is not there.
    EXPECT_TRUE(top.read(parseJson(R"({"top":null})"))->is_null());
}

TEST(RecordSchema, WithSuggestionsMergesIntoStrataOnly)
{
    const auto schema = RecordSchema::fromJson(strataDoc());
    // With nothing to add, the same schema object comes back, not an equal copy.
    EXPECT_EQ(schema->withSuggestions({}), schema);

    // "minor" is already suggested, so it is not repeated. The old suggestions keep their places
    // and the new ones follow in the order given.
    const auto merged = schema->withSuggestions(
        {{QStringLiteral("description_parts.minor"),
          {QStringLiteral("trace of"), QStringLiteral("minor"), QStringLiteral("some")}}});
    ASSERT_NE(merged, schema);
    const auto strata = merged->type(QStringLiteral("strata"));
    EXPECT_EQ(strata->field(QStringLiteral("description_parts.minor"))->suggestions,
              (QStringList{"with", "minor", "trace of", "some"}));
    EXPECT_EQ(strata->field(QStringLiteral("description"))->suggestions, QStringList{});
    // Other types are the same objects; the old schema is untouched.
    EXPECT_EQ(merged->type(QStringLiteral("discontinuities")), schema->type(QStringLiteral("discontinuities")));
    EXPECT_EQ(merged->types().size(), 3u);
    // The second type with the key strata keeps its place in the list.
    EXPECT_EQ(merged->types()[2]->label, QStringLiteral("Second"));
    EXPECT_EQ(schema->type(QStringLiteral("strata"))->field(QStringLiteral("description_parts.minor"))->suggestions.size(),
              2);

    // A key that no field has still gives a new schema object, but the strata type inside it has
    // the same content.
    const auto unknown = schema->withSuggestions({{QStringLiteral("nope"), {QStringLiteral("x")}}});
    EXPECT_NE(unknown, schema);
    EXPECT_EQ(unknown->type(QStringLiteral("strata"))->json, schema->type(QStringLiteral("strata"))->json);
}

TEST(RecordSchema, WithDefectTypesAppendsOptions)
{
    const auto schema = RecordSchema::fromJson(strataDoc());
    EXPECT_EQ(schema->withDefectTypes({}), schema);
    // Unlike suggestions, options are appended without looking for duplicates: "joint" is there
    // already and is added again, so the list is joint, dyke, joint.
    const auto merged = schema->withDefectTypes(
        {{QStringLiteral("dyke"), QStringLiteral("DK")}, {QStringLiteral("joint"), QStringLiteral("Joint 2")}});
    // The reference points into a type owned by merged, so merged has to stay alive while options
    // is used.
    const auto& options = merged->type(QStringLiteral("discontinuities"))->field(QStringLiteral("defect_type"))->options;
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[1].value, QStringLiteral("dyke"));
    EXPECT_EQ(options[1].label, QStringLiteral("DK"));
    EXPECT_EQ(options[2].value, QStringLiteral("joint"));

    // With no defect type to extend, the call still returns a new schema and does not add a type.
    const auto none = RecordSchema::fromJson(parseJson(R"({"types":[]})"));
    const auto same = none->withDefectTypes({{QStringLiteral("dyke"), QStringLiteral("DK")}});
    EXPECT_NE(same, none);
    EXPECT_TRUE(same->types().empty());
}

TEST(RecordSchema, EmptyIsShared)
{
    // Both calls must give the same object, since it is the pointers that are compared.
    EXPECT_EQ(RecordSchema::empty(), RecordSchema::empty());
    EXPECT_TRUE(RecordSchema::empty()->types().empty());
}

TEST(RecordSchemaAsset, HoldsTheSeventeenKindsAndTheKeysOthersRelyOn)
{
    // The directory is joined to the path at compile time, so the asset is found whatever
    // directory the tests are started from.
    QFile file(QStringLiteral(DRELK_SOURCE_DIR "/assets/record_schema.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto schema = RecordSchema::fromJson(parseJson(file.readAll().toStdString()));
    const char* kinds[] = {"strata", "moisture_bands", "consistency_bands", "samples", "tests", "groundwater",
                           "progress", "boring_methods", "resistance_bands", "comments", "core_runs",
                           "discontinuities", "strength_bands", "weathering_bands", "defect_spacings",
                           "return_bands", "installations"};
    // The count together with the lookups below fixes the exact set: the 17 names are distinct, so
    // there is no room for an extra type or a repeated one.
    EXPECT_EQ(schema->types().size(), std::size(kinds));
    for (const char* kind : kinds)
        EXPECT_TRUE(schema->type(QString::fromLatin1(kind))) << kind;

    // These keys have to exist under exactly these names. For example, withDefectTypes adds its
    // options to defect_type, which would have no target if the asset renamed that field.
    const std::pair<const char*, const char*> keys[] = {
        {"strata", "description_parts.consistency"}, {"strata", "description_parts.consistency_to"},
        {"strata", "description_parts.moisture"},    {"strata", "description_parts.minor"},
        {"strata", "description_parts.additional"},  {"discontinuities", "defect_type"},
        {"tests", "result_data.n60_value"},          {"samples", "specification"},
    };
    for (const auto& [type, key] : keys)
        EXPECT_TRUE(schema->type(QString::fromLatin1(type))->field(QString::fromLatin1(key))) << type << " " << key;
    // A preset lists its fields by key as plain text, so a field renamed without its presets is
    // caught here, with the type and key in the message.
    for (const auto& type : schema->types())
        for (const auto& preset : type->presets)
            for (const QString& key : preset.fields)
                EXPECT_TRUE(type->field(key)) << type->type.toStdString() << " preset " << key.toStdString();
}

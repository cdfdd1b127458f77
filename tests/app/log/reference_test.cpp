/*
 * Checks how a JSON reference document becomes a Reference, with built-in defaults for what it
 * leaves out, workspace additions merged into the record schema, and kit::JsonFormatError for
 * malformed parts. The later tests drive ReferenceStore, which builds a Reference from a document,
 * swaps it in, writes the regional settings and emits changed. Those settings, the soil
 * description standard and the date format and locale, are shared by the whole process. The store
 * tests that set a region therefore end by replacing with a null document, which puts the defaults
 * back for whatever runs next.
 */
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/log/region_dates.h"
#include "app/log/soil_description.h"

#include "core/src/json_values.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace drelk;
using kit::parseJson;

namespace {

// Neither field lists anything of its own: the strata field has no suggestions and the defect
// field has empty options. Whatever a test finds in them was put there while the Reference was
// built.
const char* kSchema = R"({"types":[
  {"type":"strata","label":"Strata","singular":"Stratum","group":"g","fields":[
    {"key":"description_parts.minor","label":"Minor"}]},
  {"type":"discontinuities","label":"Defects","singular":"Defect","group":"g","fields":[
    {"key":"defect_type","label":"Defect","kind":"choice","options":[]}]}]})";

// The argument must be the text of a JSON object, because the schema is added to it under a key.
Json withSchema(const char* rest)
{
    Json doc = parseJson(rest);
    doc["record_schema"] = parseJson(kSchema);
    return doc;
}

} // namespace

TEST(Reference, EmptyDocumentGivesDefaults)
{
    const Reference ref(Json::object());
    EXPECT_EQ(ref.schema, RecordSchema::empty());
    EXPECT_TRUE(ref.materials.empty());
    EXPECT_TRUE(ref.patterns.empty());
    EXPECT_TRUE(ref.colours.empty());
    EXPECT_EQ(ref.sampleTypes.size(), 15);
    EXPECT_EQ(ref.sampleTypes.first(), QStringLiteral("auger"));
    EXPECT_EQ(ref.photoTypes.size(), 8);
    EXPECT_EQ(ref.strengthClasses, (QStringList{"VL", "L", "M", "H", "VH", "EH"}));
    EXPECT_EQ(ref.weatheringCodes.size(), 7);
    EXPECT_TRUE(ref.offices().empty());
    EXPECT_TRUE(ref.clients().empty());
    EXPECT_TRUE(ref.labStandards().empty());
    EXPECT_FALSE(ref.region());
    EXPECT_FALSE(ref.logoFor(std::nullopt));
    EXPECT_TRUE(ref.placeholders().isEmpty());
    // Even when the document has no such section this is an object and not null, so keys can be
    // looked up in it without a check first.
    EXPECT_TRUE(ref.boreholeLogging.is_object());

    // The second constructor argument stands in when the document carries no record_schema of its
    // own.
    const auto fallback = RecordSchema::fromJson(parseJson(kSchema));
    EXPECT_EQ(Reference(Json::object(), fallback).schema, fallback);
}

// One valid entry replaces the whole built-in list instead of adding to it. An empty list brings
// the built-in one back, and so does a value that is not a list: the text "M" gives the 6 default
// classes and does not throw.
TEST(Reference, TypeListsFallBackOnlyWhenEmpty)
{
    EXPECT_EQ(Reference(parseJson(R"({"sample_types":[]})")).sampleTypes.size(), 15);
    EXPECT_EQ(Reference(parseJson(R"({"sample_types":["bulk"]})")).sampleTypes, QStringList{"bulk"});
    EXPECT_EQ(Reference(parseJson(R"({"strength_classes":"M"})")).strengthClasses.size(), 6);
}

TEST(Reference, WorkspaceDefectTypes)
{
    // Two of the four entries survive. The bare number 5 does not fail the build here, while a
    // number among ground_material_types does.
    const Reference ref(withSchema(R"({"borehole_logging":{"ground_log_defect_types":[
        {"key":"dyke","code":"DK","behaves_as":"seam"},
        {"key":"vein","code":"VN"},
        {"key":"clay_seam","code":"CS","behaves_as":"seam","label":"Clay seam"},
        5]}})"));
    ASSERT_EQ(ref.workspaceDefectTypes.size(), 2u);
    // The entry for dyke has no label, so its code serves as one.
    EXPECT_EQ(ref.workspaceDefectTypes[0].label, QStringLiteral("DK"));
    const QStringList types = ref.defectTypes();
    // Workspace types come after the built-in ones: "other" closes the built-in list at index 12,
    // the first workspace type follows at 13, and the two together make 15.
    EXPECT_EQ(types.size(), 15);
    EXPECT_EQ(types[12], QStringLiteral("other"));
    EXPECT_EQ(types[13], QStringLiteral("dyke"));
    // A workspace type answers with its behaves_as value, a built-in type with itself.
    EXPECT_EQ(ref.standardDefectType(QStringLiteral("dyke")), QStringLiteral("seam"));
    EXPECT_EQ(ref.standardDefectType(QStringLiteral("joint")), QStringLiteral("joint"));
    EXPECT_EQ(ref.defectTypeLabel(QStringLiteral("clay_seam")), QStringLiteral("Clay seam"));
    EXPECT_EQ(ref.defectTypeLabel(QStringLiteral("crushed_zone")), QStringLiteral("Crushed zone"));
    EXPECT_EQ(ref.defectTypeLabel(QStringLiteral("trial_pit")), QStringLiteral("Test pit"));

    // The options offered by the schema hold just the two workspace types, not the built-in ones.
    const auto& options = ref.schema->type(QStringLiteral("discontinuities"))->field(QStringLiteral("defect_type"))->options;
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].value, QStringLiteral("dyke"));
    EXPECT_EQ(options[0].label, QStringLiteral("DK"));
}

TEST(Reference, RegionalSuggestionsOnlyForNz)
{
    // The lambda returns the suggestions by value. The Reference it builds dies on return, so a
    // reference into its schema would dangle.
    const auto minorSuggestions = [](const char* region) {
        const Reference ref(withSchema(region));
        return ref.schema->type(QStringLiteral("strata"))->field(QStringLiteral("description_parts.minor"))->suggestions;
    };
    EXPECT_EQ(minorSuggestions(R"({"region":{"code":"NZ"}})"), (QStringList{"trace of", "minor", "some"}));
    // The region code is matched with its case, so "nz" gets no suggestions, just like a document
    // without a region.
    EXPECT_TRUE(minorSuggestions(R"({"region":{"code":"nz"}})").isEmpty());
    EXPECT_TRUE(minorSuggestions(R"({})").isEmpty());
}

TEST(Reference, MaterialsPatternsColours)
{
    const Reference ref(parseJson(R"({
      "ground_material_types":[{"id":7,"code":"CL","name":"Clay","classification_code":"CL",
                                "pattern":{"code":"clay","category":"Soil"}},
                               {"id":8,"code":"SS","name":"Sandstone","material_type":"rock"}],
      "ground_patterns":[{"code":"SAND","recipe":{"lines":1}}],
      "ground_colours":[{"name":"brown"},{"name":"grey","material_scope":"rock"}]})"));
    ASSERT_EQ(ref.materials.size(), 2u);
    // The first material names no material_type and counts as soil. Its pattern has no name and
    // shows its code instead.
    EXPECT_EQ(ref.materials[0].materialType, QStringLiteral("soil"));
    EXPECT_EQ(ref.materials[0].pattern->name, QStringLiteral("clay"));
    EXPECT_EQ(ref.material(8)->materialType, QStringLiteral("rock"));
    // An unknown id and a missing id both give an empty result, not an error.
    EXPECT_FALSE(ref.material(9));
    EXPECT_FALSE(ref.material(std::nullopt));
    EXPECT_EQ(ref.pattern(QStringLiteral("SAND"))->name, QStringLiteral("SAND"));
    EXPECT_TRUE(ref.pattern(QStringLiteral("SAND"))->recipe);
    // Pattern codes are looked up with their case.
    EXPECT_FALSE(ref.pattern(QStringLiteral("sand")));
    EXPECT_EQ(ref.colours[1].materialScope, QStringLiteral("rock"));
}

TEST(Reference, MalformedValuesFailTheBuild)
{
    // Each document has one thing wrong: a value of the wrong kind, such as a fractional id, or a
    // required key left out, such as a material's name. The last is a record type with nothing but
    // its type.
    const char* bad[] = {
        R"({"region":"NZ"})",
        R"({"region":{"code":5}})",
        R"({"borehole_logging":[]})",
        R"({"borehole_logging":{"ground_log_defect_types":{}}})",
        R"({"ground_material_types":[1]})",
        R"({"ground_material_types":[{"id":1.5,"code":"a","name":"b"}]})",
        R"({"ground_material_types":[{"id":1,"code":"a"}]})",
        R"({"ground_material_types":[{"id":1,"code":"a","name":"b","pattern":"x"}]})",
        R"({"ground_patterns":[{"code":"a","recipe":[]}]})",
        R"({"ground_patterns":[{"name":"a"}]})",
        R"({"ground_colours":[{"name":3}]})",
        R"({"record_schema":{"types":[{"type":"t"}]}})",
    };
    for (const char* doc : bad)
        EXPECT_THROW(Reference(parseJson(doc)), kit::JsonFormatError) << doc;
}

TEST(Reference, DocumentReaders)
{
    const Reference ref(parseJson(R"({
      "offices":[{"uuid":"o1","logo_url":"https://x/o1.png"},{"uuid":"o2"},3],
      "branding":{"logo_url":"https://x/brand.png"},
      "clients":[{"uuid":"c1","name":"Acme"},{"uuid":"c2"}],
      "specifications":[{"uuid":"s1","name":"Spec"}],
      "project_types":{"rock":{}},
      "region":{"code":"AU"},
      "borehole_logging":{"ground_log_placeholders":[" TBC ","",3,"  "]}})"));
    // The stray 3 in the list is skipped, which leaves two offices.
    EXPECT_EQ(ref.offices().size(), 2u);
    EXPECT_EQ(ref.logoFor(QStringLiteral("o1")), QStringLiteral("https://x/o1.png"));
    // An office without a logo and an office that is not listed both fall back to the branding
    // logo.
    EXPECT_EQ(ref.logoFor(QStringLiteral("o2")), QStringLiteral("https://x/brand.png"));
    EXPECT_EQ(ref.logoFor(QStringLiteral("o9")), QStringLiteral("https://x/brand.png"));
    // The client without a name is left out.
    ASSERT_EQ(ref.clients().size(), 1u);
    EXPECT_EQ(ref.clients()[0].name, QStringLiteral("Acme"));
    EXPECT_EQ(ref.labStandards().size(), 1u);
    EXPECT_TRUE(ref.projectTypes().contains("rock"));
    EXPECT_EQ(ref.region(), QStringLiteral("AU"));
    // Placeholders are trimmed, blank ones dropped and numbers turned into text, so four entries
    // give two.
    EXPECT_EQ(ref.placeholders(), (QStringList{"TBC", "3"}));

    // Tolerance differs by section: offices must be a list and throw for an object, while clients
    // given as text count as empty. A client that is not an object still throws.
    EXPECT_THROW(Reference(parseJson(R"({"offices":{}})")).offices(), kit::JsonFormatError);
    EXPECT_THROW(Reference(parseJson(R"({"clients":[1]})")).clients(), kit::JsonFormatError);
    EXPECT_TRUE(Reference(parseJson(R"({"clients":"x"})")).clients().empty());
    EXPECT_THROW(Reference(parseJson(R"({"branding":"x"})")).logoFor(std::nullopt), kit::JsonFormatError);
    EXPECT_THROW(Reference(parseJson(R"({"branding":{"logo_url":1}})")).logoFor(std::nullopt), kit::JsonFormatError);
}

TEST(Vocab, Labels)
{
    // Underscores become spaces and the first letter is raised. The exception is trial_pit, which
    // has its own wording, while a code such as VL passes through unchanged and an empty code
    // stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"in_progress", "In progress"}, {"not_encountered", "Not encountered"}, {"trial_pit", "Test pit"},
        {"", ""}, {"fracture_zone", "Fracture zone"}, {"VL", "VL"}, {"core_tray", "Core tray"},
    };
    for (const auto& [code, label] : cases)
        EXPECT_EQ(Vocab::label(QString::fromLatin1(code)), QString::fromLatin1(label));
}

TEST(Vocab, MoistureOptionsOrder)
{
    // The code is trimmed and its case ignored, so " ch " puts the plastic limit terms first,
    // whereas SM starts with D.
    EXPECT_EQ(Vocab::moistureOptions(QStringLiteral(" ch ")).front().first, QStringLiteral("M<PL"));
    EXPECT_EQ(Vocab::moistureOptions(QStringLiteral("SM")).front().first, QStringLiteral("D"));
    const auto none = Vocab::moistureOptions(std::nullopt);
    // Without a code all 11 options appear, the five from D onwards first and the plastic limit
    // terms from index 5.
    ASSERT_EQ(none.size(), 11u);
    EXPECT_EQ(none[0].first, QStringLiteral("D"));
    EXPECT_EQ(none[5].first, QStringLiteral("M<PL"));
    EXPECT_EQ(none[6].first, QString::fromUtf8("M≈PL"));
}

TEST(ReferenceStore, ReplaceSetsRegionalSettingsAndTells)
{
    ReferenceStore store;
    QSignalSpy spy(&store, &ReferenceStore::changed);
    store.replace(parseJson(R"({"region":{"code":"NZ","date_format":"j F Y","locale":"en_NZ"}})"));
    EXPECT_EQ(spy.count(), 1);
    // The standard follows from the region code. The date format and the locale come from their
    // own keys, and en_NZ is split at the underscore.
    EXPECT_EQ(SoilDescription::standard(), QStringLiteral("nzgs"));
    EXPECT_EQ(RegionDates::dateFormat(), QStringLiteral("j F Y"));
    EXPECT_EQ(RegionDates::locale(), (DateLocale{QStringLiteral("en"), QStringLiteral("NZ")}));
    EXPECT_EQ(store.reference()->region(), QStringLiteral("NZ"));

    // A null document is accepted. It counts as a change and returns the settings to their
    // defaults instead of keeping those of the last region.
    store.replace(Json());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(SoilDescription::standard(), QStringLiteral("as1726"));
    EXPECT_EQ(RegionDates::dateFormat(), QStringLiteral("d M Y"));
    EXPECT_EQ(RegionDates::locale(), (DateLocale{QStringLiteral("en"), QStringLiteral("AU")}));
}

TEST(ReferenceStore, FailedReplaceLeavesEverythingWhole)
{
    ReferenceStore store;
    store.replace(parseJson(R"({"region":{"code":"NZ","date_format":"Y-m-d","locale":"en-NZ"}})"));
    const auto before = store.reference();
    // The spy starts after the first successful replace, so the count of 0 at the end covers the
    // failed ones alone.
    QSignalSpy spy(&store, &ReferenceStore::changed);
    // The first two documents have a usable AU code and fail on a later key. If the standard were
    // written before the rest had been read, it would already be as1726 when the exception
    // arrives.
    const char* bad[] = {
        R"({"region":{"code":"AU","date_format":5}})",
        R"({"region":{"code":"AU","locale":["en"]}})",
        R"({"region":{"code":3}})",
        R"({"ground_colours":[1]})",
    };
    for (const char* doc : bad) {
        EXPECT_THROW(store.replace(parseJson(doc)), kit::JsonFormatError) << doc;
        EXPECT_EQ(store.reference(), before);
        EXPECT_EQ(SoilDescription::standard(), QStringLiteral("nzgs"));
        EXPECT_EQ(RegionDates::dateFormat(), QStringLiteral("Y-m-d"));
        EXPECT_EQ(RegionDates::locale().country, QStringLiteral("NZ"));
    }
    EXPECT_EQ(spy.count(), 0);
    // Puts the process-wide settings back to their defaults, as they outlive this store.
    store.replace(Json());
}

TEST(ReferenceStore, BundledSchemaBecomesTheFallback)
{
    ReferenceStore store;
    EXPECT_EQ(store.reference()->schema, RecordSchema::empty());
    QSignalSpy spy(&store, &ReferenceStore::changed);
    store.loadBundledSchema();
    // Loading the schema also refreshes the current reference, which until then had the empty
    // schema, and so emits changed once.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(store.fallbackSchema()->types().size(), 17u);
    EXPECT_EQ(store.reference()->schema, store.fallbackSchema());
    // A document with its own schema uses it; one without falls back to the asset.
    store.replace(withSchema("{}"));
    EXPECT_EQ(store.reference()->schema->types().size(), 2u);
    store.replace(Json::object());
    EXPECT_EQ(store.reference()->schema->types().size(), 17u);
}

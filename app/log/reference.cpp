/*
 * Reads the reference document against which log records are described and checked. The
 * constructor keeps the document and parses the schema, materials, patterns, colours and code
 * lists from it once. The remaining parts, such as offices, clients, logos and placeholders, are
 * read from the kept JSON at each call, so a wrong type there throws at the call and not at
 * construction. The defect types of the workspace are read before the schema, because they become
 * options in it; they also take part in the lookups of labels and standard types.
 */
#include "app/log/reference.h"

#include "app/log/lab_spec_keys.h"
#include "app/log/log_json.h"
#include "app/log/soil_description.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

namespace drelk {

using kit::JsonFormatError;
using kit::strictString;

namespace {

// Null counts as absent, a rule that the two strict readers below build on. The result points into
// `map` and is valid only while that stays unchanged.
const Json* present(const Json& map, const char* key)
{
    if (!map.is_object())
        return nullptr;
    auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// The object under `key`: absent or null gives nullptr; any other non-object throws.
const Json* objectAt(const Json& map, const char* key)
{
    const Json* v = present(map, key);
    if (v && !v->is_object())
        throw JsonFormatError(key, "an object");
    return v;
}

// The list under `key`: absent or null gives nullptr; any other non-list throws.
const Json* strictList(const Json& map, const char* key)
{
    const Json* v = present(map, key);
    if (v && !v->is_array())
        throw JsonFormatError(key, "a list");
    return v;
}

// Each entry of the list under `key` parsed with `parse`; a non-list reads as none and
// an entry that is not an object throws.
template <typename T>
std::vector<T> entries(const Json& document, const char* key, T (*parse)(const Json&))
{
    std::vector<T> out;
    for (const auto& item : kit::listAt(document, key)) {
        if (!item.is_object())
            throw JsonFormatError(key, "a list of objects");
        out.push_back(parse(item));
    }
    return out;
}

// A list in the document replaces the defaults as a whole; nothing is merged. An empty list gives
// the defaults too, so a document cannot clear a vocabulary this way.
QStringList textsOr(const Json& document, const char* key, const QStringList& defaults)
{
    const Json& list = kit::listAt(document, key);
    if (list.empty())
        return defaults;
    return textEntries(list, key);
}

// More lenient than `entries`: an item that is not an object is skipped here, where `entries`
// throws. The objects are copied, so the result does not depend on the document.
std::vector<Json> objectEntries(const Json& document, const char* key)
{
    std::vector<Json> out;
    if (const Json* list = strictList(document, key))
        for (const Json* item : kit::objectsIn(*list))
            out.push_back(*item);
    return out;
}

// The keys are dotted field keys of the "strata" type and have to match a field's "key" exactly;
// withSuggestions ignores an entry that no field matches.
const SuggestionMap& nzgsSuggestions()
{
    static const SuggestionMap map = {
        {QStringLiteral("description_parts.consistency"), {"loosely packed", "tightly packed"}},
        {QStringLiteral("description_parts.consistency_to"), {"loosely packed", "tightly packed"}},
        {QStringLiteral("description_parts.moisture"), {"saturated"}},
        {QStringLiteral("description_parts.minor"), {"trace of", "minor", "some"}},
        {QStringLiteral("description_parts.additional"),
         {"insensitive", "moderately sensitive", "sensitive", "extra sensitive", "quick"}},
    };
    return map;
}

} // namespace

GroundPattern GroundPattern::fromJson(const Json& map)
{
    GroundPattern p;
    p.code = requiredText(map, "code");
    // The code is read first because it stands in for a missing name.
    p.name = strictString(map, "name").value_or(p.code);
    p.defaultColour = strictString(map, "default_colour");
    p.category = strictString(map, "category");
    if (const Json* recipe = objectAt(map, "recipe"))
        p.recipe = *recipe;
    return p;
}

GroundMaterial GroundMaterial::fromJson(const Json& map)
{
    GroundMaterial m;
    // Unlike the optional texts below, the id has no default: material() finds a material by it,
    // so a material without one is rejected.
    auto id = kit::strictInteger(map, "id");
    if (!id)
        throw JsonFormatError("id", "a whole number");
    m.id = *id;
    m.code = requiredText(map, "code");
    m.name = requiredText(map, "name");
    m.materialType = strictString(map, "material_type").value_or(QStringLiteral("soil"));
    m.classificationCode = strictString(map, "classification_code");
    m.defaultColour = strictString(map, "default_colour");
    // An embedded pattern is parsed by the same rules as one in the list of patterns, so a pattern
    // without a code makes the whole material fail.
    if (const Json* pattern = objectAt(map, "pattern"))
        m.pattern = GroundPattern::fromJson(*pattern);
    return m;
}

ColourOption ColourOption::fromJson(const Json& map)
{
    return {.name = requiredText(map, "name"), .materialScope = strictString(map, "material_scope")};
}

const QStringList& Reference::standardDefectTypes()
{
    static const QStringList list = {
        "bedding", "joint", "shear", "fault", "seam", "fracture_zone", "crushed_zone",
        "extremely_weathered_zone", "extremely_weathered_seam", "core_loss", "handling_break",
        "drilling_break", "other",
    };
    return list;
}

// A document that is not an object is treated as an empty one, which leads to the fallback schema
// and the default lists below.
Reference::Reference(const Json& document, RecordSchemaPtr fallbackSchema)
    : json(document.is_object() ? document : Json::object())
{
    const Json* regionMap = objectAt(json, "region");
    const std::optional<QString> regionCode = regionMap ? strictString(*regionMap, "code") : std::nullopt;
    const Json* logging = objectAt(json, "borehole_logging");
    // An empty object stands in for a missing section, so later readers need no check for it.
    boreholeLogging = logging ? *logging : Json::object();

    if (const Json* list = strictList(boreholeLogging, "ground_log_defect_types")) {
        for (const Json* entry : kit::objectsIn(*list)) {
            auto key = kit::readString(*entry, "key");
            auto code = kit::readString(*entry, "code");
            auto behavesAs = kit::readString(*entry, "behaves_as");
            // An incomplete defect type is skipped without an error, while a list of the wrong
            // type has already thrown above.
            if (!key || !code || !behavesAs)
                continue;
            // Without a label the code is shown in its place.
            const Json* label = present(*entry, "label");
            workspaceDefectTypes.push_back(
                {.behavesAs = *behavesAs, .code = *code, .key = *key, .label = label ? valueText(*label) : *code});
        }
    }

    const Json* schemaDoc = present(json, "record_schema");
    // The document's own schema comes first, then the fallback, then the empty schema, so `base`
    // is not null when it is used below. A "record_schema" that is not an object counts as
    // missing.
    RecordSchemaPtr base = schemaDoc && schemaDoc->is_object() ? RecordSchema::fromJson(*schemaDoc)
                           : fallbackSchema                    ? fallbackSchema
                                                               : RecordSchema::empty();
    DefectTypeMap labels;
    for (const auto& t : workspaceDefectTypes) {
        // A repeated key keeps its first place but takes the last label: a "Old", b "Bee", a "New"
        // becomes a "New", b "Bee". The schema therefore gets one option per key.
        auto it = std::find_if(labels.begin(), labels.end(), [&](const auto& e) { return e.first == t.key; });
        if (it == labels.end())
            labels.emplace_back(t.key, t.label);
        else
            it->second = t.label;
    }
    const bool nzgs = SoilDescription::standardForRegion(regionCode) == QStringLiteral("nzgs");
    // Each step returns the schema it was called on when its map is empty. With no workspace
    // defect types and a region outside "nzgs", `schema` is therefore `base` itself and nothing is
    // parsed again.
    schema = base->withDefectTypes(labels)->withSuggestions(nzgs ? nzgsSuggestions() : SuggestionMap{});

    // One item that is not an object, or that lacks a required key, throws and so stops the
    // construction.
    materials = entries(json, "ground_material_types", &GroundMaterial::fromJson);
    patterns = entries(json, "ground_patterns", &GroundPattern::fromJson);
    colours = entries(json, "ground_colours", &ColourOption::fromJson);

    sampleTypes = textsOr(json, "sample_types",
                          {"auger", "bulk", "hand_auger", "push_tube", "core", "shelby", "split_spoon", "test_pit",
                           "undisturbed_100", "undisturbed_50", "validation", "water", "disturbed", "grab",
                           "environmental"});
    photoTypes = textsOr(json, "photo_types",
                         {"core_tray", "borehole", "site", "sample", "rig", "excavation", "sketch", "other"});
    strengthClasses = textsOr(json, "strength_classes", {"VL", "L", "M", "H", "VH", "EH"});
    weatheringCodes = textsOr(json, "weathering_codes", {"RS", "XW", "DW", "HW", "MW", "SW", "FR"});
}

// The standard keys come first, then those of the workspace in the order of the document.
QStringList Reference::defectTypes() const
{
    QStringList out = standardDefectTypes();
    for (const auto& t : workspaceDefectTypes)
        out << t.key;
    return out;
}

// The workspace is searched first, so it can give a standard key a label of its own. Any other key
// gets the general label: "fracture_zone" becomes "Fracture zone".
QString Reference::defectTypeLabel(const QString& key) const
{
    for (const auto& t : workspaceDefectTypes)
        if (t.key == key)
            return t.label;
    return Vocab::label(key);
}

// A workspace type with "behaves_as" set to "joint" gives "joint". The result is not looked up
// again, and a key that the workspace does not have comes back unchanged, whether it is a standard
// one or not.
std::optional<QString> Reference::standardDefectType(const std::optional<QString>& key) const
{
    if (!key)
        return std::nullopt;
    for (const auto& t : workspaceDefectTypes)
        if (t.key == *key)
            return t.behavesAs;
    return key;
}

// The pointer refers into `materials`, so it must not be kept longer than this object. An absent
// or unknown id gives null.
const GroundMaterial* Reference::material(std::optional<long long> id) const
{
    if (!id)
        return nullptr;
    for (const auto& m : materials)
        if (m.id == *id)
            return &m;
    return nullptr;
}

// The first pattern with the code wins, and the pointer has the same limits as that of material().
const GroundPattern* Reference::pattern(const std::optional<QString>& code) const
{
    if (!code)
        return nullptr;
    for (const auto& p : patterns)
        if (p.code == *code)
            return &p;
    return nullptr;
}

std::optional<QString> Reference::logoFor(const std::optional<QString>& officeUuid) const
{
    // Read before the offices, so branding of a wrong type throws even when the office has a logo
    // of its own.
    const Json* branding = objectAt(json, "branding");
    if (officeUuid) {
        for (const Json& office : offices()) {
            if (kit::readString(office, "uuid") != *officeUuid)
                continue;
            if (auto logo = strictString(office, "logo_url"))
                return logo;
            // The office is found but has no logo; the search ends and the branding logo is used,
            // as it is for an unknown office.
            break;
        }
    }
    return branding ? strictString(*branding, "logo_url") : std::nullopt;
}

std::vector<Json> Reference::offices() const { return objectEntries(json, "offices"); }

std::vector<Json> Reference::labStandards() const { return objectEntries(json, labSpecList); }

// An entry that is not an object throws, but an object without a uuid or a name is only left out.
std::vector<ClientRef> Reference::clients() const
{
    std::vector<ClientRef> out;
    for (const auto& item : kit::listAt(json, "clients")) {
        if (!item.is_object())
            throw JsonFormatError("clients", "a list of objects");
        auto uuid = kit::readString(item, "uuid");
        auto name = kit::readString(item, "name");
        if (uuid && name)
            out.push_back({.name = *name, .uuid = *uuid});
    }
    return out;
}

QStringList Reference::placeholders() const
{
    QStringList out;
    // Entries need not be texts, as valueText turns each into one; those that are blank after
    // trimming are dropped.
    if (const Json* list = strictList(boreholeLogging, "ground_log_placeholders"))
        for (const auto& item : *list)
            if (QString word = valueText(item).trimmed(); !word.isEmpty())
                out << word;
    return out;
}

// Returned as it stands in the document, without a check of its type; a missing key gives null.
Json Reference::projectTypes() const
{
    auto it = json.find("project_types");
    return it == json.end() ? Json() : *it;
}

// The constructor reads the same two keys in the same way, so a wrong type has already been
// rejected there.
std::optional<QString> Reference::region() const
{
    const Json* regionMap = objectAt(json, "region");
    return regionMap ? strictString(*regionMap, "code") : std::nullopt;
}

QString Vocab::label(const QString& code)
{
    if (code == QLatin1String("in_progress"))
        return QStringLiteral("In progress");
    if (code == QLatin1String("not_encountered"))
        return QStringLiteral("Not encountered");
    // The one fixed label that the general rule below would not give; it would make "Trial pit" of
    // this code.
    if (code == QLatin1String("trial_pit"))
        return QStringLiteral("Test pit");
    if (code.isEmpty())
        return code;
    // Only the first letter is raised and the others keep their case: "core_loss" is split into
    // "C" and "ore loss".
    QString rest = code.mid(1);
    rest.replace(QLatin1Char('_'), QLatin1Char(' '));
    return code.left(1).toUpper() + rest;
}

// Both groups are offered whatever the code is; the code only decides which comes first. " cl " is
// trimmed and raised to "CL" and puts the six plastic options before the five from dry to wet. An
// absent code, or one with another first letter, gives the reverse.
std::vector<std::pair<QString, QString>> Vocab::moistureOptions(const std::optional<QString>& classificationCode)
{
    static const std::vector<std::pair<QString, QString>> dryToWet = {
        {"D", "Dry"}, {"D-M", "Dry to moist"}, {"M", "Moist"}, {"M-W", "Moist to wet"}, {"W", "Wet"}};
    static const std::vector<std::pair<QString, QString>> plastic = {
        {"M<PL", "Drier than the plastic limit"},   {QString::fromUtf8("M≈PL"), "About the plastic limit"},
        {"M>PL", "Wetter than the plastic limit"},  {"M<LL", "Drier than the liquid limit"},
        {QString::fromUtf8("M≈LL"), "About the liquid limit"}, {"M>LL", "Wetter than the liquid limit"}};
    const QString code = classificationCode.value_or(QString()).trimmed().toUpper();
    const bool plasticFirst = code.startsWith('C') || code.startsWith('M') || code.startsWith('O');
    // `out` is a copy, so the insert below does not change the static list that later calls use.
    auto out = plasticFirst ? plastic : dryToWet;
    const auto& rest = plasticFirst ? dryToWet : plastic;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

} // namespace drelk

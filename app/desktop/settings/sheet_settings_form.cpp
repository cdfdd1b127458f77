/*
 * Converts the log sheet settings between the server's JSON and the form the dialog edits.
 * fromAnswer fills in defaults for missing or null members, takes the lists of sample types and
 * code values from the answer and lays the workspace's own codes over them. body does the reverse
 * for the parts that are saved: it trims texts and drops blank rows, and leaves out template
 * names, standard codes and can_edit. The static name and code functions look up fixed texts and
 * need no form.
 */
#include "app/desktop/settings/sheet_settings_form.h"

#include "app/log/document/log_template.h"
#include "app/log/document/template_json.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

std::string utf8(const QString& text) { return text.toStdString(); }

// An object's members as texts, in order; nothing when it is no object.
TextPairs textsOf(const Json* map)
{
    // A null map stands for a member that was not found. A null value is kept as an empty text, so
    // that lookup still finds its key.
    TextPairs out;
    if (map && map->is_object())
        for (const auto& [key, value] : map->items())
            out.emplace_back(QString::fromStdString(key), value.is_null() ? QString() : textOf(value));
    return out;
}

// Linear search in which the first match wins. A missing key and a stored empty text stay
// distinct, so a caller's value_or fallback replaces only the missing one.
std::optional<QString> lookup(const TextPairs& pairs, const QString& key)
{
    for (const auto& [k, v] : pairs)
        if (k == key)
            return v;
    return std::nullopt;
}

QString textAt(const Json& map, const char* key, const QString& fallback)
{
    const Json* value = fieldOf(map, key);
    return value && !value->is_null() ? textOf(*value) : fallback;
}

} // namespace

const QStringList& SheetSettingsForm::standardDefectTypes()
{
    static const QStringList values {"bedding", "joint", "shear", "fault", "seam", "fracture_zone", "crushed_zone",
                                     "extremely_weathered_zone", "extremely_weathered_seam", "core_loss",
                                     "handling_break", "drilling_break", "other"};
    return values;
}

SheetSettingsForm SheetSettingsForm::fromAnswer(const Json& answer)
{
    SheetSettingsForm form;
    const TextPairs workspaceCodes = textsOf(fieldOf(answer, "sample_codes"));
    form.defaultSampleCodes = textsOf(fieldOf(answer, "default_sample_codes"));
    // default_sample_codes decides which types appear and in what order. With defaults bulk B and
    // core C and a workspace code RC for core, the form gets bulk B and core RC; workspace codes
    // for types outside the defaults are not taken over.
    for (const auto& [type, standard] : form.defaultSampleCodes)
        form.sampleCodes.emplace_back(type, lookup(workspaceCodes, type).value_or(standard));
    form.footnote = textAt(answer, "footnote", QString());
    QStringList words;
    if (const Json* list = fieldOf(answer, "placeholders"); list && list->is_array())
        for (const Json& word : *list)
            words << textOf(word);
    form.placeholders = words.join(QStringLiteral(", "));
    form.templateNames = textsOf(fieldOf(answer, "templates"));
    // Only an answer without the member gets this one entry; an empty templates object leaves the
    // list empty.
    if (!fieldOf(answer, "templates"))
        form.templateNames = {{QStringLiteral("as1726"), QStringLiteral("AS 1726")}};
    form.templateKey = textAt(answer, "template", QStringLiteral("as1726"));

    const Json* codes = fieldOf(answer, "codes");
    // A named empty object gives codeMap something to refer to, so the lookups in the loop need no
    // null check.
    const Json noCodes = Json::object();
    const Json& codeMap = codes && codes->is_object() ? *codes : noCodes;
    if (const Json* values = fieldOf(answer, "code_values"); values && values->is_object())
        for (const auto& [group, list] : values->items()) {
            // code_values lists the values and codes only supplies their texts: for values [a, b]
            // with a code stored just for b, a gets an empty text rather than being left out.
            CodeGroup entry {QString::fromStdString(group), {}};
            const TextPairs stored = textsOf(fieldOf(codeMap, group.c_str()));
            if (list.is_array())
                for (const Json& value : list)
                    entry.codes.emplace_back(textOf(value), lookup(stored, textOf(value)).value_or(QString()));
            form.codes.push_back(std::move(entry));
        }

    form.defectTypeValues = standardDefectTypes();
    // An array from the server replaces the standard list completely, even when it is empty.
    if (const Json* values = fieldOf(answer, "defect_type_values"); values && values->is_array()) {
        form.defectTypeValues.clear();
        for (const Json& value : *values)
            form.defectTypeValues << textOf(value);
    }
    for (const Json* row : kit::objectsIn(kit::listAt(answer, "defect_types")))
        form.defectTypes.push_back({textAt(*row, "code", QString()), textAt(*row, "label", QString()),
                                    textAt(*row, "behaves_as", QStringLiteral("other"))});
    for (const Json* row : kit::objectsIn(kit::listAt(answer, "header_fields"))) {
        // A field without a key stays without one, and body then leaves the member out instead of
        // sending an empty text.
        const Json* key = fieldOf(*row, "key");
        form.headerFields.push_back({key && !key->is_null() ? std::optional(textOf(*key)) : std::nullopt,
                                     textAt(*row, "label", QString())});
    }
    form.canEdit = kit::flag(answer, "can_edit");
    return form;
}

Json SheetSettingsForm::body() const
{
    Json words = Json::array();
    // "TBC, , N/A" becomes the two words TBC and N/A: pieces are trimmed and the blank one is
    // dropped.
    for (const QString& word : placeholders.split(QLatin1Char(',')))
        if (!word.trimmed().isEmpty())
            words.push_back(utf8(word.trimmed()));
    Json samples = Json::object();
    for (const auto& [type, code] : sampleCodes)
        samples[utf8(type)] = utf8(code.trimmed());
    Json groups = Json::object();
    for (const CodeGroup& group : codes) {
        Json entry = Json::object();
        for (const auto& [value, code] : group.codes)
            entry[utf8(value)] = utf8(code.trimmed());
        groups[utf8(group.group)] = entry;
    }
    Json fields = Json::array();
    for (const HeaderField& field : headerFields) {
        // A blank label takes the field out of the saved list, even if it has a key.
        if (field.label.trimmed().isEmpty())
            continue;
        Json entry = Json::object();
        if (field.key)
            entry["key"] = utf8(*field.key);
        entry["label"] = utf8(field.label.trimmed());
        fields.push_back(entry);
    }
    Json types = Json::array();
    // A row is dropped only when both texts are blank; code J without a label is still sent, with
    // an empty label, for the server to judge.
    for (const DefectType& type : defectTypes)
        if (!type.code.trimmed().isEmpty() || !type.label.trimmed().isEmpty())
            types.push_back(Json {{"code", utf8(type.code.trimmed())}, {"label", utf8(type.label.trimmed())},
                                  {"behaves_as", utf8(type.behavesAs)}});
    return Json {{"footnote", utf8(footnote.trimmed())}, {"placeholders", words}, {"sample_codes", samples},
                 {"template", utf8(templateKey)}, {"codes", groups}, {"header_fields", fields},
                 {"defect_types", types}};
}

QString SheetSettingsForm::sampleTypeName(const QString& key)
{
    static const TextPairs names {
        {"auger", "Auger"}, {"bulk", "Bulk"}, {"hand_auger", "Hand auger"}, {"push_tube", "Push tube"},
        {"core", "Rock core"}, {"shelby", "Shelby tube"}, {"split_spoon", "Split spoon (SPT)"},
        {"test_pit", "Test pit"}, {"undisturbed_100", "Undisturbed 100 mm"}, {"undisturbed_50", "Undisturbed 50 mm"},
        {"validation", "Validation"}, {"water", "Water"}, {"disturbed", "Disturbed"}, {"grab", "Grab"},
        {"environmental", "Environmental"}};
    return lookup(names, key).value_or(key);
}

QString SheetSettingsForm::weatheringName(const QString& grade)
{
    static const TextPairs names {{"RS", "Residual soil"},    {"XW", "Extremely weathered"}, {"DW", "Distinctly weathered"},
                                  {"HW", "Highly weathered"}, {"MW", "Moderately weathered"}, {"SW", "Slightly weathered"},
                                  {"FR", "Fresh"}};
    return lookup(names, grade).value_or(QString());
}

QString SheetSettingsForm::builtInCode(const QString& templateKey, const QString& group, const QString& value)
{
    // Starting from AS 1726 means an unknown key still has tables to search. After that, a missing
    // table and a missing code both fall through to the value itself.
    LogTemplatePtr chosen = LogTemplate::as1726();
    for (const LogTemplatePtr& builtIn : LogTemplate::builtIn())
        if (builtIn->key == templateKey)
            chosen = builtIn;
    if (const LogCodeTable* table = chosen->codeTable(group))
        if (std::optional<QString> code = table->code(value))
            return *code;
    return value;
}

} // namespace drelk

/*
 * Edits a project's logging settings as two snapshots, now_ and initial_, both filled by the
 * constructor from the same project. The setters touch now_ alone, and changesOver() writes the
 * differences between the two over whatever options are stored when it is called. changed() asks a
 * different question: it compares now_ with a project handed in, so it follows rows that arrived
 * after loading. After a successful write, saved() moves initial_ forward. The choice lists come
 * from static functions that read the workspace reference, not the snapshots, and a null value
 * stands for the default throughout.
 */
#include "app/desktop/project/log_options_model.h"

#include "app/log/document/log_template.h"
#include "app/log/geometry/site_alignment.h"
#include "app/log/lab_spec_keys.h"
#include "app/log/log_options.h"
#include "app/log/project_type.h"
#include "app/log/reference.h"
#include "core/src/json_values.h"

#include <cstring>
#include <stdexcept>

namespace drelk {

using kit::Json;

namespace {

// A number text as the editor reads it: trimmed, a decimal number or none.
std::optional<double> typedNumber(const QString& text)
{
    // Blank and unreadable text both come out as none, so check() and changesOver() look at the
    // trimmed text as well where the difference matters.
    return kit::parseDecimal(text.trimmed());
}

// A stored value as a number: a number as it is, anything else as its text.
std::optional<double> storedNumber(const Json& options, const char* key)
{
    // The key is tested first because operator[] on a const Json must not be given a key that is
    // absent.
    return options.contains(key) ? kit::readNumber(options[key]) : std::nullopt;
}

// Stored text comes back unaltered, even when it does not read as a number, so the user sees what
// is there; a missing or null value gives an empty field.
QString numberText(const Json& options, const char* key)
{
    if (!options.contains(key) || options[key].is_null())
        return {};
    return options[key].is_string() ? kit::toQString(options[key].get<std::string>()) : kit::jsonText(options[key]);
}

// The null entry has to stay first: shown() falls back to index 0, and choosing null is what makes
// changesOver() drop the key.
std::vector<ChoiceEntry> withDefault(const QString& fallback, const OptionChoices& options)
{
    std::vector<ChoiceEntry> entries{{Json(), QStringLiteral("Default: ") + fallback}};
    for (const auto& [value, text] : options)
        entries.push_back({Json(kit::toStdString(value)), text});
    return entries;
}

// The maps of a reference list, none when it does not read.
std::vector<Json> listed(const std::function<std::vector<Json>()>& read)
{
    // Only a format error is turned into an empty list, on which the caller leaves its drop-down
    // out; other exceptions pass through.
    try {
        return read();
    } catch (const kit::JsonFormatError&) {
        return {};
    }
}

} // namespace

const std::array<const char*, 9>& LogOptionsModel::sheetKeys()
{
    // Both snapshots keep their sheet values in this order, along with these pointers, so the keys
    // must be strings that last as long as the program.
    static const std::array<const char*, 9> keys{"eoh_above_depth", "graphic_source", "fracture_column", "pp_as",
        labSpecKey, "alignment", "project_type", "ags_edition", "log_template"};
    return keys;
}

const std::array<NumberInput, 3>& LogOptionsModel::numberInputs()
{
    // The position here is also the index into the snapshots' numbers array, and the order in
    // which check() reports failures.
    static const std::array<NumberInput, 3> inputs{{
        {"unit_weight_kn_m3", QStringLiteral("Unit weight"), QStringLiteral("kN/m³"), QStringLiteral("above the water")},
        {"saturated_unit_weight_kn_m3", QStringLiteral("Saturated unit weight"), QStringLiteral("kN/m³"),
            QStringLiteral("below it (the unit weight when blank)")},
        {"groundwater_depth_m", QStringLiteral("Design water depth"), QStringLiteral("m"),
            QStringLiteral("below ground; blank for none")},
    }};
    return inputs;
}

LogOptionsModel::LogOptionsModel(const ProjectOnDevice& project)
{
    const LogOptions options = project.logOptions();
    // This refers into the local options, which therefore has to live to the end of the
    // constructor.
    const Json& stored = options.values;
    now_.style = options.refusalStyle();
    now_.office = project.officeUuid();
    // A missing key is held as null, the same as a stored null, so later comparisons do not tell
    // the two apart.
    for (const char* key : sheetKeys())
        now_.sheet.emplace_back(key, stored.is_object() && stored.contains(key) ? stored[key] : Json());
    for (size_t i = 0; i < numberInputs().size(); ++i)
        now_.numbers[i] = stored.is_object() ? numberText(stored, numberInputs()[i].key) : QString();
    initial_ = now_;
}

std::vector<SheetChoice> LogOptionsModel::choices(const Reference& reference,
    const std::vector<SiteAlignment>& alignments)
{
    std::vector<SheetChoice> out;
    OptionChoices standards;
    for (const Json& entry : listed([&] { return reference.labStandards(); }))
        standards.emplace_back(kit::jsonText(entry.value("uuid", Json())), kit::jsonText(entry.value("name", Json())));
    if (!standards.empty())
        out.push_back({labSpecKey, QStringLiteral("Lab results judged against"),
            withDefault(QStringLiteral("none"), standards)});

    // Geotechnical is left out of the list because the default entry already stands for it; a
    // project that stores "geotechnical" finds no match in shown() and lands on that entry.
    OptionChoices types;
    for (const ProjectType& type : ProjectType::all(reference.projectTypes()))
        if (type.key != QLatin1String("geotechnical"))
            types.emplace_back(type.key, type.label);
    out.push_back({"project_type", QStringLiteral("Project type"), withDefault(QStringLiteral("Geotechnical"), types)});

    // The region only words the default entry: AU gives "Default: AU 1.2", while no region or
    // another one gives "Default: 4.1.1". The value stays null either way.
    const std::optional<QString> region = reference.region();
    const QString edition = region == QStringLiteral("AU") ? QStringLiteral("AU 1.2")
        : region == QStringLiteral("NZ")                   ? QStringLiteral("NZ")
                                                           : QStringLiteral("4.1.1");
    out.push_back({"ags_edition", QStringLiteral("AGS files written as"),
        withDefault(edition, {{"ags4", "AGS 4.1.1"}, {"au", "AGS 4.1.1 AU 1.2"}, {"nz", "AGS4 NZ (AGS 4.0.4)"}})});

    // The default is labelled with the first alignment's name, so the order of the list passed in
    // matters; front() also needs this emptiness test.
    if (!alignments.empty()) {
        OptionChoices lines;
        for (const SiteAlignment& alignment : alignments)
            lines.emplace_back(alignment.uuid, alignment.name);
        out.push_back({"alignment", QStringLiteral("Chainage measured along"), withDefault(alignments.front().name, lines)});
    }

    OptionChoices sheets;
    for (const LogTemplatePtr& builtIn : LogTemplate::builtIn())
        sheets.emplace_back(builtIn->key, builtIn->name);
    // A workspace sheet without a readable uuid is skipped, since the uuid is the value that would
    // be stored; one without a name still gets a label.
    for (const Json* entry : kit::objectsIn(kit::listAt(reference.json, "log_templates")))
        if (const auto uuid = kit::readString(*entry, "uuid"))
            sheets.emplace_back(*uuid, entry->contains("name") && !(*entry)["name"].is_null()
                    ? kit::jsonText((*entry)["name"]) : QStringLiteral("Workspace sheet"));
    // The workspace's own default is looked up among the built-in and workspace sheets gathered
    // above, so this must follow both loops. A key found in neither leaves the AS 1726 name.
    QString sheetDefault = LogTemplate::as1726()->name;
    if (const auto own = kit::readString(reference.boreholeLogging, "ground_log_template"))
        for (const auto& [value, text] : sheets)
            if (value == *own) {
                sheetDefault = text;
                break;
            }
    out.push_back({"log_template", QStringLiteral("Log sheet"), withDefault(sheetDefault, sheets)});

    out.push_back({"graphic_source", QStringLiteral("Graphic column"),
        withDefault(QStringLiteral("Material graphic"), LogOptions::graphicSources())});
    out.push_back({"fracture_column", QStringLiteral("Rock fracture column"),
        withDefault(QStringLiteral("Average defect spacing"), LogOptions::fractureColumns())});
    out.push_back({"pp_as", QStringLiteral("Pocket penetrometer"),
        withDefault(QStringLiteral("By region"), LogOptions::ppAsChoices())});
    return out;
}

std::vector<ChoiceEntry> LogOptionsModel::offices(const Reference& reference, const std::optional<QString>& current)
{
    const std::vector<Json> offices = listed([&] { return reference.offices(); });
    if (offices.empty())
        return {};
    std::vector<ChoiceEntry> entries{{Json(), QStringLiteral("Workspace logo")}};
    // Starts true when the project has no office, so the dereference of current after the loop is
    // reached only when there is one.
    bool listedCurrent = !current;
    for (const Json& office : offices) {
        const QString uuid = kit::jsonText(office.value("uuid", Json()));
        QString text = kit::jsonText(office.value("name", Json()));
        if (!kit::readString(office, "logo_url"))
            text += QStringLiteral(" (no logo of its own)");
        entries.push_back({Json(kit::toStdString(uuid)), text});
        listedCurrent = listedCurrent || uuid == current;
    }
    if (!listedCurrent)
        entries.push_back({Json(kit::toStdString(*current)), QStringLiteral("An office not listed here")});
    return entries;
}

size_t LogOptionsModel::shown(const std::vector<ChoiceEntry>& entries, const Json& value)
{
    // Null never needs a match, as it belongs to entry 0. A value that is not offered also gives
    // 0, but nothing here alters the value held by the model.
    for (size_t i = 0; i < entries.size(); ++i)
        if (!value.is_null() && entries[i].value == value)
            return i;
    return 0;
}

void LogOptionsModel::setStyle(const QString& style)
{
    if (!style.isEmpty())
        now_.style = style;
}

Json LogOptionsModel::sheet(const char* key) const
{
    // Keys are compared by their characters, not by pointer, so a caller's own literal works. An
    // unknown key throws here, whereas setSheet() ignores it.
    for (const auto& [name, value] : now_.sheet)
        if (std::strcmp(name, key) == 0)
            return value;
    throw std::invalid_argument(std::string("No log sheet option ") + key);
}

void LogOptionsModel::setSheet(const char* key, Json value)
{
    // The loop runs on after a match and the value is moved into it, so the sheet keys must stay
    // distinct.
    for (auto& [name, stored] : now_.sheet)
        if (std::strcmp(name, key) == 0)
            stored = std::move(value);
}

void LogOptionsModel::setEohAboveDepth(bool ticked)
{
    setSheet("eoh_above_depth", ticked ? Json(true) : Json());
}

size_t LogOptionsModel::numberIndex(const char* key)
{
    for (size_t i = 0; i < numberInputs().size(); ++i)
        if (std::strcmp(numberInputs()[i].key, key) == 0)
            return i;
    throw std::invalid_argument(std::string("No log option number ") + key);
}

QString LogOptionsModel::number(const char* key) const
{
    return now_.numbers[numberIndex(key)];
}

void LogOptionsModel::setNumber(const char* key, const QString& text)
{
    now_.numbers[numberIndex(key)] = text;
}

bool LogOptionsModel::changed(const ProjectOnDevice& project) const
{
    if (now_.office != project.officeUuid())
        return true;
    const LogOptions options = project.logOptions();
    if (now_.style != options.refusalStyle())
        return true;
    // The conditional yields a temporary Json in both cases; binding it to a const reference keeps
    // it alive for the rest of the function.
    const Json& stored = options.values.is_object() ? options.values : Json::object();
    for (const auto& [key, value] : now_.sheet)
        if (value != (stored.contains(key) ? stored[key] : Json()))
            return true;
    // Numbers are compared by value, not by spelling: "18.0" typed over a stored 18 is no change.
    for (size_t i = 0; i < numberInputs().size(); ++i)
        if (typedNumber(now_.numbers[i]) != storedNumber(stored, numberInputs()[i].key))
            return true;
    return false;
}

std::optional<QString> LogOptionsModel::check() const
{
    // Blank passes, being a removed value. Limits are inclusive: a water depth of 0 or 1000
    // passes, while a unit weight of 4.9 or 30.1 fails. The first failure ends the check.
    for (size_t i = 0; i < numberInputs().size(); ++i) {
        const NumberInput& input = numberInputs()[i];
        const QString text = now_.numbers[i].trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<double> value = typedNumber(text);
        if (!value)
            return input.label + QStringLiteral(" is not a number.");
        if (std::strcmp(input.key, "groundwater_depth_m") == 0) {
            if (*value < 0 || *value > 1000)
                return QStringLiteral("The water depth is 0 to 1000 m.");
        } else if (*value < 5 || *value > 30) {
            return input.label + QStringLiteral(" is 5 to 30 kN/m³.");
        }
    }
    return std::nullopt;
}

Json LogOptionsModel::changesOver(const Json& storedProject) const
{
    // The base is the document as stored now, not the one the model was loaded from, so keys the
    // user left alone keep their current stored values.
    Json options = storedProject.is_object() ? kit::mapAt(storedProject, "log_options") : Json::object();
    if (!options.is_object())
        options = Json::object();
    auto put = [&options](const char* key, const Json& value) {
        if (value.is_null())
            options.erase(key);
        else
            options[key] = value;
    };
    // An untouched style is still written when the stored text is not what refusalStyle() makes of
    // it, as when the key is missing. Otherwise a stored style that differs from the loaded one
    // stays.
    if (now_.style != initial_.style || LogOptions(options).refusalStyle() != kit::textOr(options, "spt_refusal_style"))
        options["spt_refusal_style"] = kit::toStdString(now_.style);
    // The snapshots can be paired by index because both come from one pass over sheetKeys().
    // Changing just "pp_as" leaves an "alignment" that arrived meanwhile as it is.
    for (size_t i = 0; i < now_.sheet.size(); ++i)
        if (now_.sheet[i].second != initial_.sheet[i].second)
            put(now_.sheet[i].first, now_.sheet[i].second);
    for (size_t i = 0; i < numberInputs().size(); ++i) {
        // "18" retyped as "18.0" writes nothing. The blank test catches unreadable stored text
        // being cleared: both sides read as none, yet the key has to go. Call check() first,
        // because unreadable text in place of a number would remove the key like a blank.
        const std::optional<double> value = typedNumber(now_.numbers[i]);
        if (value != typedNumber(initial_.numbers[i]) || now_.numbers[i].trimmed().isEmpty() != initial_.numbers[i].trimmed().isEmpty())
            put(numberInputs()[i].key, value ? Json(*value) : Json());
    }
    Json changes{{"log_options", options}};
    // A cleared office is given as an explicit null, since leaving the key out means the office
    // was not changed.
    if (now_.office != initial_.office)
        changes["office_uuid"] = now_.office ? Json(kit::toStdString(*now_.office)) : Json();
    return changes;
}

void LogOptionsModel::saved(const LogOptionsModel& written)
{
    // Takes the copy that was written rather than now_, so edits made during the save still count:
    // with "18" written and "19" typed meanwhile, the next changesOver() writes 19.
    initial_ = written.now_;
}

} // namespace drelk

/*
 * Answers questions about one hole from its frozen JSON documents. The constructor does the
 * heavier work once: it settles the template, merges the template's code tables with the
 * workspace's overrides, and gathers the defect kinds and ground materials. The other methods read
 * the stored documents on each call, taking the settings from a key that depends on whether the
 * hole is a test pit. Scale, final depth and coring depth come together in plan(), which may
 * throw, while diagnostics() turns unreadable values and misplaced records into messages.
 */
#include "app/log/document/sheet/log_snapshot.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"
#include "app/log/reference.h"
#include "app/log/type_codes.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::toQString;

// The entry under `key` when `value` is a map and the entry is a text or a map.
const Json* readEntry(const Json& value, const char* key)
{
    // A null, a number or a list counts as absent here, so lookUp() throws only when a text stands
    // where a map belongs, or the reverse.
    if (!value.is_object())
        return nullptr;
    auto it = value.find(key);
    if (it == value.end() || !(it->is_string() || it->is_object()))
        return nullptr;
    return &*it;
}

bool isTrialPit(const Json& hole) { return textAt(hole, "location_type") == QStringLiteral("trial_pit"); }

const Json& settingsOf(const Json& hole)
{
    const Json& map = valueAt(hole, isTrialPit(hole) ? "test_pit_data" : "borehole_data");
    // Static because a reference to it is returned and must outlive the call.
    static const Json empty = Json::object();
    return map.is_object() ? map : empty;
}

// Finds the raw key and pin and checks their kinds; the choice between them is left to
// LogTemplate::forReference. It runs while the snapshot is being constructed, so an entry of the
// wrong kind means no snapshot is made.
LogTemplatePtr lookUp(const Json& hole, const Json& project, const Json& reference)
{
    std::optional<QString> key;
    if (const Json* entry = readEntry(valueAt(project, "log_options"), "log_template")) {
        if (!entry->is_string())
            throw kit::JsonFormatError("log_template", "a text");
        key = toQString(entry->get<std::string>());
    }
    Json pin;
    if (const Json* entry = readEntry(settingsOf(hole), "log_template_pin")) {
        if (!entry->is_object())
            throw kit::JsonFormatError("log_template_pin", "a map");
        pin = *entry;
    }
    return LogTemplate::forReference(reference, pin, key);
}

// Sets `key` in an ordered list of pairs, in place when it is there.
template <class V>
void put(std::vector<std::pair<QString, V>>& entries, const QString& key, V value)
{
    // A replaced entry keeps its position, so the order is that of first appearance.
    for (auto& entry : entries)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    entries.emplace_back(key, std::move(value));
}

// Works in three steps: collect the workspace's override tables by name, fold the defect types'
// codes into the "defect" one, then lay the overrides entry by entry over the template's tables.
// An override changes only the codes it names; the template's other codes stay.
std::vector<LogCodeTable> mergedCodes(const LogTemplate& logTemplate, const Json& reference)
{
    const Json& logging = valueAt(reference, "borehole_logging");
    const Json b = logging.is_object() ? logging : Json::object();

    std::vector<std::pair<QString, Json>> overrides;
    const Json& sampleCodes = valueAt(b, "ground_log_sample_codes");
    // Put first, so a "sample" map in ground_log_codes replaces this table as a whole. Without
    // sample codes an empty map goes in, which makes the "sample" table exist all the same.
    put(overrides, QStringLiteral("sample"), sampleCodes.is_object() ? sampleCodes : Json::object());
    if (const Json& more = valueAt(b, "ground_log_codes"); more.is_object())
        for (auto it = more.begin(); it != more.end(); ++it)
            if (it->is_object())
                put(overrides, toQString(it.key()), *it);

    // Starts from the "defect" map of ground_log_codes, if there is one, because the put below
    // replaces the whole table and would otherwise lose its entries. A defect type's own code then
    // wins over one given there for the same key.
    Json defect = Json::object();
    for (const auto& [name, table] : overrides)
        if (name == QLatin1String("defect"))
            defect = table;
    for (const Json* type : kit::objectsIn(valueAt(b, "ground_log_defect_types"))) {
        const Json& key = valueAt(*type, "key");
        const Json& code = valueAt(*type, "code");
        if (key.is_string() && code.is_string())
            defect[key.get<std::string>()] = code;
    }
    put(overrides, QStringLiteral("defect"), std::move(defect));

    QStringList names;
    for (const LogCodeTable& table : logTemplate.codes)
        names << table.name;
    for (const auto& entry : overrides)
        if (!names.contains(entry.first))
            names << entry.first;

    std::vector<LogCodeTable> out;
    for (const QString& name : names) {
        LogCodeTable table{.name = name, .entries = {}};
        if (const LogCodeTable* own = logTemplate.codeTable(name))
            table.entries = own->entries;
        for (const auto& [overrideName, entries] : overrides) {
            if (overrideName != name)
                continue;
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (!it->is_string())
                    continue;
                const QString code = toQString(it->get<std::string>()).trimmed();
                // A blank code is skipped rather than stored: with "X" in the template and only
                // spaces in the override, "X" stays.
                if (!code.isEmpty())
                    put(table.entries, toQString(it.key()), code);
            }
        }
        out.push_back(std::move(table));
    }
    return out;
}

// Types lacking a text "key" or "behaves_as" are left out, and defectKind() then gives back the
// type itself.
std::vector<std::pair<QString, QString>> defectKindsOf(const Json& reference)
{
    std::vector<std::pair<QString, QString>> kinds;
    for (const Json* type : kit::objectsIn(valueAt(valueAt(reference, "borehole_logging"), "ground_log_defect_types"))) {
        const Json& key = valueAt(*type, "key");
        const Json& behaves = valueAt(*type, "behaves_as");
        if (key.is_string() && behaves.is_string())
            put(kinds, toQString(key.get<std::string>()), toQString(behaves.get<std::string>()));
    }
    return kinds;
}

// Only the materials and patterns are read, so the rest of the reference data (its
// record schema above all) is not parsed again for every snapshot.
std::shared_ptr<const Reference> groundOf(const Json& reference)
{
    Json ground = Json::object();
    for (const char* key : {"ground_material_types", "ground_patterns"})
        if (const Json& list = valueAt(reference, key); list.is_array())
            ground[key] = list;
    // Both lists are read together, so a format error in either leaves the snapshot with neither.
    try {
        return std::make_shared<const Reference>(ground);
    } catch (const kit::JsonFormatError&) {
        return std::make_shared<const Reference>(Json::object());
    }
}

QString tableWord(const QString& table)
{
    if (table == QLatin1String("strata"))
        return QStringLiteral("lithology");
    return QString(table).replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

// The initialisers rely on the order in which the header declares the members: lookUp() reads
// hole, project and reference, and mergedCodes() needs logTemplate, so those must be declared
// first. The parameters are moved from, so later initialisers read the members instead. Records
// that are not a map become an empty one, because diagnostics() asks its iterators for keys, which
// only a map has.
LogSnapshot::LogSnapshot(Json holeDocument, std::vector<LogImage> pictures, Json projectInfo, Json recordTables,
                         Json referenceData, LogTemplatePtr chosen)
    : hole(std::move(holeDocument)),
      images(std::move(pictures)),
      project(std::move(projectInfo)),
      records(recordTables.is_object() ? std::move(recordTables) : Json::object()),
      reference(std::move(referenceData)),
      logTemplate(chosen ? std::move(chosen) : lookUp(hole, project, reference)),
      codes_(mergedCodes(*logTemplate, reference)),
      defectKinds_(defectKindsOf(reference)),
      ground_(groundOf(reference))
{
}

bool LogSnapshot::testPit() const { return isTrialPit(hole); }

QString LogSnapshot::settingsKey() const
{
    return testPit() ? QStringLiteral("test_pit_data") : QStringLiteral("borehole_data");
}

const Json& LogSnapshot::settings() const { return settingsOf(hole); }

double LogSnapshot::metresPerSheet() const
{
    // Any finite number is taken as it is, so a 0 here reaches LogSheetPlan, which throws.
    if (const auto own = logNumber(valueAt(settings(), "depth_per_sheet")))
        return *own;
    return logTemplate->page.metres_per_sheet.value_or(10);
}

double LogSnapshot::finalDepth() const { return logNumber(valueAt(hole, "final_depth")).value_or(0); }

std::optional<double> LogSnapshot::coringDepth() const
{
    if (testPit())
        return std::nullopt;
    // A break depth that is set but does not read ends the search: the boring methods are not
    // tried, and diagnostics() reports it.
    if (hasValue(settings(), "corehole_break_depth"))
        return logNumber(valueAt(settings(), "corehole_break_depth"));
    std::optional<double> shallowest;
    // The rows need not be sorted, as the smallest top wins: coring methods from 18 and 12.5 give
    // 12.5. One without a readable top is passed over.
    for (const Json& method : rows(QStringLiteral("boring_methods"))) {
        if (!TypeCodes::isCoringMethod(valueAt(method, "method_code"), valueAt(method, "method_name")))
            continue;
        if (const auto top = logNumber(valueAt(method, "top_depth")); top && (!shallowest || *top < *shallowest))
            shallowest = top;
    }
    return shallowest;
}

LogSheetPlan LogSnapshot::plan() const { return LogSheetPlan(coringDepth(), finalDepth(), metresPerSheet()); }

const Json& LogSnapshot::rows(const QString& table) const
{
    static const Json empty = Json::array();
    const Json& list = valueAt(records, table.toStdString());
    return list.is_array() ? list : empty;
}

LogOptions LogSnapshot::options() const
{
    const Json& values = valueAt(project, "log_options");
    // Project options that are not a map count as empty, so the hole's own settings still apply.
    return LogOptions(values.is_object() ? values : Json::object()).forHole(settings());
}

std::optional<QString> LogSnapshot::region() const { return textAt(valueAt(reference, "region"), "code"); }

const LogCodeTable* LogSnapshot::codeTable(const QString& name) const
{
    for (const LogCodeTable& table : codes_)
        if (table.name == name)
            return &table;
    return nullptr;
}

QString LogSnapshot::defectKind(const QString& defectType) const
{
    for (const auto& [key, kind] : defectKinds_)
        if (key == defectType)
            return kind;
    return defectType;
}

QString LogSnapshot::identifier() const { return valueText(valueAt(hole, "identifier")); }

QStringList LogSnapshot::diagnostics() const
{
    QStringList out;
    const Json& own = settings();
    if (hasValue(own, "depth_per_sheet") && !logNumber(valueAt(own, "depth_per_sheet")))
        out << QStringLiteral("Invalid metres per sheet. Set a valid positive scale.");
    // A test pit never cores, so only a break depth that does not read is invalid.
    if (hasValue(own, "corehole_break_depth") && !logNumber(valueAt(own, "corehole_break_depth")))
        out << QStringLiteral("Invalid coring-start depth. Set an explicit valid depth.");
    // Test pits get here too, as they have no coring depth. One table with rows is enough, so the
    // message appears once.
    if (!coringDepth()) {
        for (const char* table : {"core_runs", "discontinuities", "strength_bands", "weathering_bands", "defect_spacings"})
            if (!rows(QString::fromLatin1(table)).empty()) {
                out << QStringLiteral("Core records exist without an explicit coring-start depth. Set Start coring, or "
                                      "log the coring method (NMLC, HQ) in Boring methods, to include them on cored "
                                      "sheets.");
                break;
            }
    }
    const double final = finalDepth();
    for (auto table = records.begin(); table != records.end(); ++table) {
        if (!table->is_array())
            continue;
        for (const Json& row : *table) {
            // A single depth beyond the final one flags the row, and several still give one
            // message; a depth equal to the final one passes.
            bool deeper = false;
            for (const char* key : {"top_depth", "depth", "bottom_depth", "end_depth"})
                if (const auto depth = logNumber(valueAt(row, key)); depth && *depth > final)
                    deeper = true;
            if (!deeper)
                continue;
            std::optional<double> top = logNumber(valueAt(row, "top_depth"));
            if (!top)
                top = logNumber(valueAt(row, "depth"));
            // The row is placed by its top: a core_runs row from 9.5 to 12 in a hole of 10 gives
            // "A core runs row at 9.50 m is deeper than the final depth (10.00 m)." The
            // three-argument arg() fills all placeholders in one pass, so a percent sign in a
            // table name is left alone.
            out << QStringLiteral("A %1 row at %2 m is deeper than the final depth (%3 m).")
                       .arg(tableWord(toQString(table.key())),
                            top ? QString::number(*top, 'f', 2) : QStringLiteral("?"), QString::number(final, 'f', 2));
        }
    }
    return out;
}

std::vector<std::pair<QString, QString>> LogSnapshot::unitColours() const
{
    std::vector<std::pair<QString, QString>> colours;
    // A unit lacking a code or a colour is skipped, so it cannot blank out an earlier colour.
    for (const Json& unit : kit::listAt(project, "geology_units"))
        if (unit.is_object() && hasValue(unit, "code") && hasValue(unit, "colour"))
            put(colours, valueText(valueAt(unit, "code")), valueText(valueAt(unit, "colour")));
    return colours;
}

} // namespace drelk

/*
 * Defines the grid of holes: its columns, the values a new row starts with, the checks and locks
 * on a row, and the values derived for display. A row is a JSON map that row builds from the
 * stored document plus underscore keys for state, which rowLock, readOnly and deleteRefusal read
 * later. Investigations and alignments come from functions given at construction and are asked for
 * anew at each use, so results follow the current project. afterSet changes the working map
 * itself, while shown adds derived values to a copy.
 */
#include "app/grid/tables/hole_table.h"
#include "app/log/lab_spec_keys.h"

#include "app/data/rows_on_device.h"
#include "app/grid/grid_row.h"
#include "app/grid/hole_identifiers.h"
#include "app/grid/tables/record_table.h"
#include "app/log/grid_system.h"
#include "app/log/hole_trajectory.h"
#include "app/log/log_rules.h"
#include "app/log/record_preparation.h"
#include "app/log/reference.h"
#include "app/sitemap/site_hole.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <QSet>
#include <algorithm>

namespace drelk {

namespace {

// Gives a pointer into entries, or null for a missing, null or unknown uuid. Callers hold the
// shared list in a local variable for as long as they use the pointer.
const InvestigationEntry* entryOf(const Json& working, const std::vector<InvestigationEntry>& entries)
{
    const Json* uuid = valueAtPath(working, QStringLiteral("investigation_uuid"));
    if (!uuid || uuid->is_null())
        return nullptr;
    const QString wanted = textOfValue(uuid);
    for (const InvestigationEntry& entry : entries)
        if (entry.uuid == wanted)
            return &entry;
    return nullptr;
}

Json numberField(const char* key, const char* label, const char* unit, int decimals, double width)
{
    return {{"key", key}, {"label", label}, {"kind", "number"}, {"unit", unit}, {"decimals", decimals}, {"width", width}};
}

Json field(const char* key, const char* label, const char* kind, double width)
{
    return {{"key", key}, {"label", label}, {"kind", kind}, {"width", width}};
}

Json options(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    Json list = Json::array();
    for (const auto& [value, label] : pairs)
        list.push_back({{"value", value}, {"label", label}});
    return list;
}

// Builds the columns in display order as JSON and lets RecordTypeSchema::fromJson read them. The
// investigation column appears only when there are at least two to choose from; the alignment
// column, with chainage and offset, only when the project has an alignment.
RecordTypePtr holeLayout(const std::vector<InvestigationEntry>& investigations,
                         const std::vector<SiteAlignment>& alignments, const Json& labSpecs)
{
    Json fields = Json::array();
    // The AGS heading is set only where one is given. Pasted headers are matched against it too,
    // so "LOCA_FDEP" finds the depth column.
    const auto add = [&](Json spec, const char* ags = nullptr) {
        if (ags)
            spec["ags"] = ags;
        fields.push_back(std::move(spec));
    };
    Json identifier = field("identifier", "ID", "text", 90);
    identifier["required"] = true;
    identifier["max_length"] = 80;
    add(identifier, "LOCA_ID");
    Json type = field("location_type", "Type", "choice", 96);
    type["required"] = true;
    type["options"] = options({{"borehole", "Borehole"}, {"trial_pit", "Test pit"}, {"cpt", "CPT"},
                               {"monitoring_well", "Monitoring well"}});
    add(type, "LOCA_TYPE");
    if (investigations.size() > 1) {
        Json investigation = field("investigation_uuid", "Investigation", "choice", 120);
        investigation["required"] = true;
        Json choices = Json::array();
        for (const InvestigationEntry& entry : investigations)
            choices.push_back({{"value", kit::toStdString(entry.uuid)}, {"label", kit::toStdString(entry.label)}});
        investigation["options"] = std::move(choices);
        add(investigation);
    }
    Json status = field("status", "Status", "choice", 96);
    status["options"] = options({{"planned", "Planned"}, {"in_progress", "In progress"}, {"complete", "Complete"}});
    add(status);
    Json depth = numberField("final_depth", "Depth", "m", 2, 70);
    depth["required"] = true;
    add(depth, "LOCA_FDEP");
    add(numberField("ground_level", "RL", "m", 3, 80), "LOCA_GL");
    add(numberField("easting", "Easting", "m", 3, 104), "LOCA_NATE");
    add(numberField("northing", "Northing", "m", 3, 110), "LOCA_NATN");
    add(numberField("latitude", "Latitude", "\u00B0", 7, 104), "LOCA_LAT");
    add(numberField("longitude", "Longitude", "\u00B0", 7, 110), "LOCA_LON");
    add(field("started_at", "Started", "date", 128), "LOCA_STAR");
    add(field("completed_at", "Completed", "date", 128), "LOCA_ENDD");
    const auto limited = [&](const char* key, const char* label, const char* kind, double width, int length,
                             const char* ags = nullptr) {
        Json spec = field(key, label, kind, width);
        spec["max_length"] = length;
        add(spec, ags);
    };
    limited("contractor", "Contractor", "text", 140, 180);
    limited("drilling_method", "Method", "text", 130, 180);
    limited("borehole_data.borehole_size", "Hole size", "text", 80, 100);
    add(numberField("borehole_data.plunge_deg", "Plunge", "\u00B0", 1, 64));
    add(numberField("borehole_data.azimuth_deg", "Azimuth", "\u00B0", 1, 70));
    // Derived columns have "calc." keys, which shown fills and readOnly keeps from being edited.
    // The two sides depend on that prefix and on the same names.
    const auto derived = [&](const char* key, const char* label, double width) {
        Json spec = numberField(key, label, "m", 3, width);
        spec["derived"] = true;
        add(spec);
    };
    derived("calc.end_easting", "Base E", 104);
    derived("calc.end_northing", "Base N", 110);
    derived("calc.end_rl", "Base RL", 80);
    if (!alignments.empty()) {
        Json alignment = field("borehole_data.alignment", "Alignment", "choice", 120);
        Json choices = Json::array();
        for (const SiteAlignment& a : alignments)
            choices.push_back({{"value", kit::toStdString(a.uuid)}, {"label", kit::toStdString(a.name)}});
        alignment["options"] = std::move(choices);
        add(alignment);
        derived("calc.chainage", "Chainage", 90);
        derived("calc.offset", "Offset", 80);
    }
    add(numberField("borehole_data.unit_weight_kn_m3", "\u03B3", "kN/m\u00B3", 1, 64));
    add(numberField("borehole_data.saturated_unit_weight_kn_m3", "\u03B3sat", "kN/m\u00B3", 1, 64));
    add(numberField("borehole_data.groundwater_depth_m", "Design GWL", "m", 2, 80));
    Json labSpec = field(kit::toStdString(holeLabSpecField).c_str(), "Lab specification", "choice", 130);
    Json choices = Json::array();
    for (const Json* entry : kit::objectsIn(labSpecs))
        choices.push_back({{"value", kit::toStdString(textOfValue(valueAtPath(*entry, QStringLiteral("uuid"))))},
                           {"label", kit::toStdString(textOfValue(valueAtPath(*entry, QStringLiteral("name"))))}});
    labSpec["options"] = std::move(choices);
    add(labSpec);
    limited("remarks", "Remarks", "long_text", 220, 10000, "LOCA_REM");

    const Json schema{{"type", "locations"}, {"label", "Holes"},  {"singular", "Hole"},
                      {"group", "project"},  {"shape", "point"}, {"fields", std::move(fields)}};
    return std::make_shared<const RecordTypeSchema>(RecordTypeSchema::fromJson(schema));
}

// Compares only uuid and name, since the layout uses nothing else of an alignment; a changed
// geometry need not rebuild the columns. The order counts, because it is the order of the choices.
bool sameAlignments(const std::vector<SiteAlignment>& a, const std::vector<SiteAlignment>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].uuid != b[i].uuid || a[i].name != b[i].name)
            return false;
    return true;
}

// The form in which identifiers are compared for duplicates: " BH01 " and "bh01" both give "bh01".
QString identifierKeyOf(const Json& map)
{
    return textOfValue(valueAtPath(map, QStringLiteral("identifier"))).trimmed().toLower();
}

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether the map's identifier, trimmed and lower-cased, is `key`. Asked for every row
// of a grid: plain ASCII text is compared in place (its trimming and lower case are
// those of ASCII), anything else through the text it reads as.
bool identifierIs(const Json& map, const QString& key)
{
    const auto found = map.is_object() ? map.find("identifier") : map.end();
    // A missing, non-string or non-ASCII identifier takes the slower way through a QString, whose
    // trimming and lower case cover Unicode.
    if (found == map.end() || !found->is_string() || !isAscii(found->get_ref<const std::string&>()))
        return identifierKeyOf(map) == key;
    const std::string& text = found->get_ref<const std::string&>();
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && space(text[first]))
        ++first;
    while (last > first && space(text[last - 1]))
        --last;
    // In ASCII text one byte is one UTF-16 unit, so the lengths can be compared directly and the
    // loop below stays within key.
    if (qsizetype(last - first) != key.size())
        return false;
    for (size_t i = first; i < last; ++i) {
        const char c = text[i];
        const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        // key must already be trimmed and lower-cased, as identifierKeyOf returns it; only the
        // map's side is folded here.
        if (key[qsizetype(i - first)].unicode() != static_cast<unsigned char>(lower))
            return false;
    }
    return true;
}

// Whether the map's text at `key` (a plain key) is `text`, compared without making a
// string.
bool textIs(const Json& map, const char* key, const QString& text)
{
    const auto found = map.is_object() ? map.find(key) : map.end();
    // A missing key counts as empty text, so it matches only an empty text.
    if (found == map.end())
        return text.isEmpty();
    if (found->is_string()) {
        const std::string& stored = found->get_ref<const std::string&>();
        return QAnyStringView::equal(QUtf8StringView(stored.data(), qsizetype(stored.size())), text);
    }
    return textOfValue(&*found) == text;
}

} // namespace

InvestigationEntry InvestigationEntry::of(const QString& uuid, const Json& document)
{
    // The label falls back from the number to the title and then to a fixed text, so a choice in
    // the list is never blank. A number made up of spaces counts as missing.
    QString label = kit::textOr(document, "number").trimmed();
    if (label.isEmpty())
        label = kit::textOr(document, "title").trimmed();
    if (label.isEmpty())
        label = QStringLiteral("New investigation");
    // Only an explicit false closes the investigation; a document without "is_editable" stays open
    // unless its status is "final".
    const bool editable =
        kit::readBool(document, "is_editable") != std::optional(false) && kit::textOr(document, "status") != "final";
    return {.uuid = uuid,
            .label = label,
            .coordinateSystem = kit::readString(document, "coordinate_system"),
            .editable = editable};
}

// Each function may be empty. That reads as no investigations, no alignments or no project
// alignment, and the methods below test for it before calling.
HoleTable::HoleTable(std::function<InvestigationEntries()> investigations, std::function<Alignments()> alignments,
                     std::function<std::optional<QString>()> projectAlignment)
    : investigations_(std::move(investigations)), alignments_(std::move(alignments)),
      projectAlignment_(std::move(projectAlignment))
{
}

// Never returns null, whether the function is missing or itself returns null, so callers can
// dereference the result without a test.
InvestigationEntries HoleTable::investigationList() const
{
    static const InvestigationEntries none = std::make_shared<const std::vector<InvestigationEntry>>();
    InvestigationEntries list = investigations_ ? investigations_() : nullptr;
    return list ? list : none;
}

Alignments HoleTable::alignmentList() const
{
    static const Alignments none = std::make_shared<const std::vector<SiteAlignment>>();
    Alignments list = alignments_ ? alignments_() : nullptr;
    return list ? list : none;
}

Json HoleTable::row(const LocationOnDevice& hole, long long records)
{
    return row(hole, hole.data(), records);
}

// Takes the document apart from the hole, so a caller that already has the parsed data need not
// read it again. The keys set below replace any of the same name in the document.
Json HoleTable::row(const LocationOnDevice& hole, Json document, long long records)
{
    Json map = std::move(document);
    // The assignments by key below need an object; anything else is replaced by an empty one,
    // which still gives a row with its uuid and state.
    if (!map.is_object())
        map = Json::object();
    map["uuid"] = kit::toStdString(hole.location.uuid);
    map["investigation_uuid"] = kit::toStdString(hole.location.investigationUuid);
    map["_dirty"] = hole.location.dirty;
    map["_on_server"] = hole.location.serverId.has_value();
    map["_locked"] = kit::flag(map, "is_locked");
    // Null means that nobody else holds the hole, and rowLock tests for exactly that. A holder
    // without a device name still needs a text, or the row would seem free.
    if (hole.heldElsewhere())
        map["_held_by"] = kit::toStdString(
            hole.claim && hole.claim->deviceName ? *hole.claim->deviceName : QStringLiteral("another computer"));
    else
        map["_held_by"] = nullptr;
    map["_records"] = records;
    return map;
}

// Builds the layout again only when something it depends on has changed, and otherwise returns the
// same pointer. The last result is kept in made_, which this method updates although it is const.
RecordTypePtr HoleTable::layout(const Reference& reference) const
{
    InvestigationEntries investigations = investigationList();
    Alignments alignments = alignmentList();
    const Json& labSpecs = kit::listAt(reference.json, labSpecList);
    // Pointers are compared before contents, so an unchanged snapshot costs no walk through its
    // entries. Lab specifications have no such shortcut and are compared by value each time.
    if (made_ && made_->labSpecs == labSpecs &&
        (made_->investigations == investigations || *made_->investigations == *investigations) &&
        (made_->alignments == alignments || sameAlignments(*made_->alignments, *alignments))) {
        // Equal snapshots: keep the newer ones so the next call finds them by identity.
        made_->investigations = std::move(investigations);
        made_->alignments = std::move(alignments);
        return made_->layout;
    }
    RecordTypePtr layout = holeLayout(*investigations, *alignments, labSpecs);
    made_ = Made{std::move(investigations), std::move(alignments), labSpecs, layout};
    return layout;
}

// Searches the rows from the last to the first, so a new hole joins the investigation of the
// nearest row above that is still editable. Without one it takes the first editable investigation,
// and if there is none the value stays empty.
std::optional<QString> HoleTable::defaultInvestigation(const RowMaps& working) const
{
    const InvestigationEntries investigations = investigationList();
    for (auto it = working.rbegin(); it != working.rend(); ++it)
        if (const InvestigationEntry* entry = entryOf(**it, *investigations); entry && entry->editable)
            return entry->uuid;
    for (const InvestigationEntry& entry : *investigations)
        if (entry.editable)
            return entry.uuid;
    return std::nullopt;
}

// Proposes the values of a new row from the rows in grid order. The last row counts as the
// predecessor: its identifier is what nextIdentifier starts from, and its type is used when the
// new identifier suggests none.
Json HoleTable::seed(const RowMaps& working) const
{
    std::optional<QString> previous;
    if (!working.empty())
        if (const Json* last = valueAtPath(*working.back(), QStringLiteral("identifier")); last && !last->is_null())
            previous = textOfValue(last);
    // The first candidate is mostly free: the rows are scanned for it alone, and only
    // when it is taken are the identifiers in use gathered.
    std::optional<QSet<QString>> used;
    const auto inUse = [&](const QString& key) {
        if (used)
            return used->contains(key);
        if (std::none_of(working.begin(), working.end(), [&key](const Json* map) { return identifierIs(*map, key); }))
            return false;
        // The scan has just found this key in use, so the answer is true. The set gathered here
        // serves the candidates that follow, which saves one scan of the rows for each.
        used.emplace();
        for (const Json* map : working)
            used->insert(identifierKeyOf(*map));
        return true;
    };
    const QString identifier = nextIdentifier(previous, inUse);
    // The type comes from the new identifier if that suggests one, else from the last row, else it
    // is "borehole".
    QString type = guessType(identifier).value_or(QString());
    if (type.isEmpty() && !working.empty())
        type = textOfValue(valueAtPath(*working.back(), QStringLiteral("location_type")));
    if (type.isEmpty())
        type = QStringLiteral("borehole");
    const std::optional<QString> investigation = defaultInvestigation(working);
    // "_seeded_type" records which type was proposed. afterSet compares it with the current type
    // to tell a proposal from a type the user has chosen.
    return {{"identifier", kit::toStdString(identifier)},
            {"location_type", kit::toStdString(type)},
            {"_seeded_type", kit::toStdString(type)},
            {"status", "planned"},
            {"investigation_uuid", investigation ? Json(kit::toStdString(*investigation)) : Json()}};
}

// seed treats the last row as the predecessor, so the focused row is moved to the end: rows A, B,
// C with A focused are passed as B, C, A. The other rows stay in, since their identifiers still
// count as taken.
Json HoleTable::seedBelow(const Json* focused, const RowMaps& working) const
{
    if (!focused)
        return seed(working);
    RowMaps reordered;
    reordered.reserve(working.size());
    for (const Json* map : working)
        if (map != focused)
            reordered.push_back(map);
    reordered.push_back(focused);
    return seed(reordered);
}

// Joins the general rules for a hole with those that need the project: an existing, editable
// investigation and an identifier that is unique within it. A missing uuid marks the row as new
// for LogRules::location.
FieldMessages HoleTable::validate(const Json& prepared, const Reference&, const RowMaps& others,
                                  const std::optional<QString>& uuid) const
{
    FieldMessages messages;
    const Problems header = LogRules::location(prepared, !uuid);
    for (const auto& [key, message] : header.entries())
        messages.set(key, message);
    const InvestigationEntries investigations = investigationList();
    const InvestigationEntry* entry = entryOf(prepared, *investigations);
    if (!entry)
        messages.set(QStringLiteral("investigation_uuid"), QStringLiteral("Choose the investigation this hole belongs to."));
    else if (!entry->editable)
        messages.set(QStringLiteral("investigation_uuid"), QStringLiteral("That investigation is final; it takes no new holes."));
    const QString identifier = identifierKeyOf(prepared);
    // A blank identifier is not compared, or two unnamed holes would be reported as duplicates of
    // each other.
    if (!identifier.isEmpty()) {
        const QString investigation = textOfValue(valueAtPath(prepared, QStringLiteral("investigation_uuid")));
        // others must not contain the row being checked, as nothing here leaves it out and it
        // would match itself. The same identifier in another investigation is allowed, so "BH01"
        // may occur once in each.
        for (const Json* other : others)
            if (identifierIs(*other, identifier) && textIs(*other, "investigation_uuid", investigation)) {
                messages.set(QStringLiteral("identifier"),
                             "This investigation already has a hole called " +
                                 textOfValue(valueAtPath(prepared, QStringLiteral("identifier"))) + ".");
                break;
            }
    }
    return messages;
}

// stored is null for a new row, where identifier, type and investigation can still be set. Saving
// fixes the investigation; reaching the server also fixes identifier and type.
bool HoleTable::readOnly(const FieldSpec& spec, const Json& working, const Json* stored) const
{
    const QString& key = spec.key;
    if (key.startsWith(QLatin1String("calc.")))
        return true;
    if (stored && key == QLatin1String("investigation_uuid"))
        return true;
    if (stored && kit::flag(*stored, "_on_server") &&
        (key == QLatin1String("identifier") || key == QLatin1String("location_type")))
        return true;
    // The type is read from the working map, so the borehole fields close and open as soon as the
    // type is edited, before any save.
    return key.startsWith(QLatin1String("borehole_data.")) &&
           textOfValue(valueAtPath(working, QStringLiteral("location_type"))) == QLatin1String("trial_pit");
}

// The result is the reason shown for a locked row, and none means that it can be edited. The
// checks run in order and the first that applies gives the reason, so an office lock hides a
// holder's name.
std::optional<QString> HoleTable::rowLock(const Json& stored) const
{
    if (kit::flag(stored, "_locked"))
        return QStringLiteral("locked in the office");
    if (const Json* by = valueAtPath(stored, QStringLiteral("_held_by")); by && !by->is_null())
        return "being logged on " + textOfValue(by);
    const InvestigationEntries investigations = investigationList();
    if (const InvestigationEntry* entry = entryOf(stored, *investigations); entry && !entry->editable)
        return QStringLiteral("its investigation is final");
    return std::nullopt;
}

std::optional<QString> HoleTable::deleteRefusal(const Json& stored) const
{
    const Json* identifier = valueAtPath(stored, QStringLiteral("identifier"));
    // A missing or null identifier still needs a subject for the sentences below.
    const QString name = identifier && !identifier->is_null() ? textOfValue(identifier) : QStringLiteral("This hole");
    if (kit::flag(stored, "_on_server"))
        return name + " is on the server. Holes that have reached the server are deleted in the web app.";
    // Uses the count that row stored under "_records"; a map without it counts as having no
    // records.
    if (kit::readNumber(stored, "_records").value_or(0) > 0)
        return name + " has logged records. Delete them first, or keep the hole.";
    return std::nullopt;
}

// The key has one field, the identifier in natural order, so "BH2" comes before "BH10". A row
// without an identifier gives an empty text and sorts first.
std::optional<SortKey> HoleTable::sortKey(const Json& stored) const
{
    return SortKey{NaturalText(textOfValue(valueAtPath(stored, QStringLiteral("identifier"))))};
}

int HoleTable::compare(const Json& a, const Json& b) const
{
    // Goes through the same key as a prepared sort, so both give the same order. sortKey above
    // returns a key for each row, so the optionals can be dereferenced.
    return compareKeys(*sortKey(a), *sortKey(b));
}

// Applies the consequences of an edit to working, which must already hold the new value, and
// returns the other keys it changed. Two things can follow: a new type from a changed identifier,
// and the second pair of coordinates from the first.
QStringList HoleTable::afterSet(Json& working, const QString& key, bool isNew, const Json*, const Reference*) const
{
    QStringList changed;
    // The type follows the identifier only in a new row and only while it still equals the
    // proposed one. value gives null for a missing key, so a row with neither type nor proposal
    // passes as well.
    if (key == QLatin1String("identifier") && isNew &&
        working.value("location_type", Json()) == working.value("_seeded_type", Json())) {
        const std::optional<QString> guess = guessType(textOfValue(valueAtPath(working, QStringLiteral("identifier"))));
        if (guess && working.value("location_type", Json()) != kit::toStdString(*guess)) {
            working["location_type"] = kit::toStdString(*guess);
            // The proposal moves along with the type; otherwise the next identifier edit would
            // take this guess for the user's own choice.
            working["_seeded_type"] = kit::toStdString(*guess);
            changed << QStringLiteral("location_type");
        }
    }
    // Choosing a type ends the proposal, even if the same type is chosen. The comparison above
    // then sets a real type against null and leaves it alone.
    if (key == QLatin1String("location_type"))
        working.erase("_seeded_type");
    const InvestigationEntries investigations = investigationList();
    const InvestigationEntry* entry = entryOf(working, *investigations);
    // Without an investigation, or with a coordinate system that cannot be parsed, there is
    // nothing to convert with and the other pair stays as it is.
    const std::optional<GridSystem> grid = GridSystem::parse(entry ? entry->coordinateSystem : std::nullopt);
    if (!grid)
        return changed;
    const auto number = [&](const char* name) { return kit::readNumber(working.value(name, Json())); };
    const std::optional<double> easting = number("easting"), northing = number("northing");
    const std::optional<double> latitude = number("latitude"), longitude = number("longitude");
    // The edited key decides the direction, so the pair just typed is not rewritten by a rounded
    // round trip. Both halves are needed: an easting without a northing changes nothing.
    if ((key == QLatin1String("easting") || key == QLatin1String("northing")) && easting && northing) {
        const GeographicPosition at = grid->toGeographic(*easting, *northing);
        working["latitude"] = roundByText(at.latitude, 8);
        working["longitude"] = roundByText(at.longitude, 8);
        changed << QStringLiteral("latitude") << QStringLiteral("longitude");
    } else if ((key == QLatin1String("latitude") || key == QLatin1String("longitude")) && latitude && longitude) {
        const GridPosition at = grid->toGrid(*latitude, *longitude);
        working["easting"] = roundByText(at.easting, 3);
        working["northing"] = roundByText(at.northing, 3);
        changed << QStringLiteral("easting") << QStringLiteral("northing");
    }
    return changed;
}

// Takes the hole's own alignment, then the project's, then the first in the list. A uuid that is
// not in the list counts as none and falls through to the next. The pointer refers into alignments
// and is null only when that list is empty.
const SiteAlignment* HoleTable::alignmentOf(const Json& working, const std::vector<SiteAlignment>& alignments) const
{
    const auto withUuid = [&](const std::optional<QString>& uuid) -> const SiteAlignment* {
        if (uuid)
            for (const SiteAlignment& alignment : alignments)
                if (alignment.uuid == *uuid)
                    return &alignment;
        return nullptr;
    };
    std::optional<QString> own;
    // The first non-null entry decides, so a value in "borehole_data" wins over one in
    // "test_pit_data".
    for (const char* data : {"borehole_data", "test_pit_data"}) {
        const auto map = working.find(data);
        if (map == working.end() || !map->is_object())
            continue;
        if (const auto uuid = map->find("alignment"); uuid != map->end() && !uuid->is_null()) {
            own = textOfValue(&*uuid);
            break;
        }
    }
    if (const SiteAlignment* found = withUuid(own))
        return found;
    if (const SiteAlignment* found = withUuid(projectAlignment_ ? projectAlignment_() : std::nullopt))
        return found;
    return alignments.empty() ? nullptr : &alignments.front();
}

// Each derived value is set only when its inputs are there, and a missing one leaves its key out.
// Without a position, "calc" stays an empty object, and none of these values reaches working.
Json HoleTable::shown(const Json& working) const
{
    Json copy = working;
    Json calc = Json::object();
    const InvestigationEntries investigations = investigationList();
    const InvestigationEntry* entry = entryOf(working, *investigations);
    const std::optional<GridSystem> grid = GridSystem::parse(entry ? entry->coordinateSystem : std::nullopt);
    const auto round3 = [](double value) { return kit::roundHalfAway(value, 3); };
    // The position serves both the alignment and the base of the hole, with x as easting and y as
    // northing.
    if (const std::optional<QPointF> position = SiteHole::place(working, grid)) {
        const Alignments alignments = alignmentList();
        if (const SiteAlignment* alignment = alignmentOf(working, *alignments))
            if (const auto at = alignment->locate(*position)) {
                calc["chainage"] = round3(at->chainage);
                calc["offset"] = round3(at->offset);
            }
        const auto depth = working.find("final_depth");
        // The depth must be stored as a number; a text is not parsed here and leaves the base
        // values out.
        if (const auto trajectory = HoleTrajectory::of(working); trajectory && depth != working.end() && depth->is_number()) {
            const TrajectoryOffset base = trajectory->at(depth->get<double>());
            calc["end_easting"] = round3(position->x() + base.east);
            calc["end_northing"] = round3(position->y() + base.north);
            // The base level also needs the ground level, while base easting and northing do
            // without it. With ground level 12.5 and 10 m down, "end_rl" is 2.5.
            if (const auto level = working.find("ground_level"); level != working.end() && level->is_number())
                calc["end_rl"] = round3(level->get<double>() - base.down);
        }
    }
    // Replaces any "calc" object that came with the row, so no stale derived value is shown.
    copy["calc"] = std::move(calc);
    return copy;
}

// Tells whether a hole sets its own value in one of the listed fields. A key that is present but
// null does not count, so clearing a cell to null ends the override.
bool HoleTable::isOverride(const FieldSpec& spec, const Json& working) const
{
    static const QStringList overrides{"borehole_data.unit_weight_kn_m3", "borehole_data.saturated_unit_weight_kn_m3",
                                       "borehole_data.groundwater_depth_m", holeLabSpecField, "borehole_data.alignment"};
    if (!overrides.contains(spec.key))
        return false;
    const Json* value = spec.read(working);
    return value && !value->is_null();
}

} // namespace drelk

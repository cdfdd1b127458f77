/*
 * Lets records of many holes share one grid by wrapping a record table that knows no particular
 * hole. A row's location_uuid is looked up in an index built from the current hole snapshot, and
 * the entry found supplies the day for seeding, the final depth for checks and the lock state;
 * what does not depend on the hole is passed on to the wrapped table. The index and the layout are
 * built on demand inside const methods and kept in mutable members. Hole pointers and index
 * references therefore last only until a call meets a new snapshot.
 */
#include "app/grid/tables/project_record_table.h"

#include "app/data/rows_on_device.h"
#include "app/grid/grid_row.h"
#include "app/grid/hole_lock.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const QString locationKey = QStringLiteral("location_uuid");

// A missing and a null value both read as no hole, so rows without a hole compare equal to one
// another.
std::optional<QString> locationOf(const Json& working)
{
    const Json* uuid = valueAtPath(working, locationKey);
    return uuid && !uuid->is_null() ? std::optional(textOfValue(uuid)) : std::nullopt;
}

} // namespace

// Positions in entries and order match, and byUuid gives that shared position. Holding the
// snapshot keeps the row pointers in entries valid.
struct ProjectRecordTable::Index {
    HoleList holes;
    std::vector<Hole> entries;
    QHash<QString, size_t> byUuid;
    std::vector<NaturalText> order;
};

// The wrapped table gets a final depth of 0 and no day, since no single hole applies to it;
// validate builds a table with the real values.
ProjectRecordTable::ProjectRecordTable(QString type, std::function<HoleList()> holes, Json fixed,
                                       const kit::Clock& clock)
    : holes_(std::move(holes)), records_(std::move(type), std::move(fixed), [] { return 0.0; }, {}, {}, clock)
{
}

// Defined here because destroying the unique_ptr needs the complete Index type, which the header
// only declares.
ProjectRecordTable::~ProjectRecordTable() = default;

const ProjectRecordTable::Index& ProjectRecordTable::index() const
{
    HoleList holes = holes_ ? holes_() : nullptr;
    if (!holes)
        holes = std::make_shared<const std::vector<LocationOnDevice>>();
    // Snapshots are compared by identity, not by content. Two empty ones count as equal because a
    // missing list is replaced by a new empty one on each call, which would otherwise force a
    // rebuild every time.
    if (index_ && (index_->holes == holes || (holes->empty() && index_->holes->empty())))
        return *index_;
    auto made = std::make_unique<Index>();
    made->entries.reserve(holes->size());
    for (const LocationOnDevice& hole : *holes) {
        const Json document = hole.data();
        // Must run before the entry is pushed: the current size is the position the hole is about
        // to take, 0 for the first. If a uuid repeats, the later hole wins.
        made->byUuid.insert(hole.location.uuid, made->entries.size());
        made->order.emplace_back(hole.identifier());
        made->entries.push_back({.row = &hole,
                                 .identifier = hole.identifier(),
                                 .finalDepth = hole.finalDepth(),
                                 .day = hole.day(),
                                 .locked = kit::flag(document, "is_locked"),
                                 .heldHere = hole.heldHere(),
                                 .deviceName = hole.claim ? hole.claim->deviceName : std::nullopt});
    }
    // Moved only after the loop, which still reads the list through this pointer.
    made->holes = std::move(holes);
    index_ = std::move(made);
    return *index_;
}

const ProjectRecordTable::Hole* ProjectRecordTable::holeOf(const Json& working) const
{
    const std::optional<QString> uuid = locationOf(working);
    if (!uuid)
        return nullptr;
    const Index& holes = index();
    const auto at = holes.byUuid.constFind(*uuid);
    return at == holes.byUuid.constEnd() ? nullptr : &holes.entries[*at];
}

RecordTypePtr ProjectRecordTable::layout(const Reference& reference) const
{
    RecordTypePtr source = records_.layout(reference);
    if (!source)
        return nullptr;
    const Index& holes = index();
    // Both pointers must be unchanged: a new snapshot can change the hole choices, a new source
    // the remaining fields.
    if (made_ && made_->source == source && made_->holes == holes.holes)
        return made_->layout;
    Json options = Json::array();
    for (const Hole& hole : holes.entries)
        options.push_back(
            {{"value", kit::toStdString(hole.row->location.uuid)}, {"label", kit::toStdString(hole.identifier)}});
    Json fields = Json::array();
    fields.push_back({{"key", "location_uuid"},
                      {"label", "Hole"},
                      {"kind", "choice"},
                      {"required", true},
                      {"width", 90},
                      {"options", std::move(options)}});
    for (const Json& field : kit::listAt(source->json, "fields"))
        fields.push_back(field);
    // Copying the source first keeps its other settings; only the field list is replaced, with the
    // hole column in front.
    Json map = source->json;
    map["fields"] = std::move(fields);
    made_ = Made{source, holes.holes, std::make_shared<const RecordTypeSchema>(RecordTypeSchema::fromJson(map))};
    return made_->layout;
}

// With no hole, both sides of the comparison are empty, so the seed is drawn from the other rows
// that have no hole yet.
Json ProjectRecordTable::seedFor(const Hole* hole, const RowMaps& working) const
{
    const std::optional<QString> uuid = hole ? std::optional(hole->row->location.uuid) : std::nullopt;
    RowMaps own;
    for (const Json* map : working)
        if (locationOf(*map) == uuid)
            own.push_back(map);
    Json values = records_.seed(own);
    if (uuid)
        values["location_uuid"] = kit::toStdString(*uuid);
    // The wrapped table has no day to offer, so the observation time is worked out here from the
    // hole's day and the clock.
    if (type() == QLatin1String("groundwater"))
        if (const auto at = RecordTable::observedOn(hole ? hole->day : std::nullopt, records_.clock().now()))
            values["observed_at"] = kit::toStdString(*at);
    return values;
}

// Searches from the last row backwards for one that names a hole. A uuid absent from the snapshot
// also ends the search, and the new row then starts without a hole.
Json ProjectRecordTable::seed(const RowMaps& working) const
{
    for (auto it = working.rbegin(); it != working.rend(); ++it)
        if (locationOf(**it))
            return seedFor(holeOf(**it), working);
    return seedFor(nullptr, working);
}

Json ProjectRecordTable::seedBelow(const Json* focused, const RowMaps& working) const
{
    Json values = seedFor(focused ? holeOf(*focused) : nullptr, working);
    RecordTable::continueBelow(values, focused);
    return values;
}

FieldMessages ProjectRecordTable::validate(const Json& prepared, const Reference& reference, const RowMaps& others,
                                           const std::optional<QString>& uuid) const
{
    const Hole* hole = holeOf(prepared);
    // Without a known hole there is no depth or day to check against, so this is the only message
    // given.
    if (!hole) {
        FieldMessages only;
        only.set(locationKey, QStringLiteral("Choose the hole this row belongs to."));
        return only;
    }
    const double finalDepth = hole->finalDepth;
    const std::optional<QString> day = hole->day;
    // The lambdas capture copies of the depth and day, so this short-lived table does not depend
    // on the index entry.
    const RecordTable own(type(), records_.fixed(), [finalDepth] { return finalDepth; }, [day] { return day; }, {},
                          records_.clock());
    RowMaps sameHole;
    for (const Json* other : others)
        if (locationOf(*other) == hole->row->location.uuid)
            sameHole.push_back(other);
    return own.validate(prepared, reference, sameHole, uuid);
}

bool ProjectRecordTable::readOnly(const FieldSpec& field, const Json& working, const Json* stored) const
{
    // The hole can be chosen only until the row is stored; after that the record stays with it.
    if (field.key == locationKey)
        return stored != nullptr;
    return records_.readOnly(field, working, stored);
}

std::optional<QString> ProjectRecordTable::rowLock(const Json& stored) const
{
    const Hole* hole = holeOf(stored);
    return hole ? holeLockReason(hole->identifier, hole->locked, hole->heldHere, hole->deviceName) : std::nullopt;
}

// Puts the hole's identifier in front of the record type's own key. Two holes with the same
// identifier tie on that first part, so their rows mix in the record type's order.
std::optional<SortKey> ProjectRecordTable::sortKey(const Json& stored) const
{
    SortKey key;
    const Index& holes = index();
    const std::optional<QString> uuid = locationOf(stored);
    const auto at = uuid ? holes.byUuid.constFind(*uuid) : holes.byUuid.constEnd();
    // Rows without a known hole come after all others.
    static const NaturalText last(QString(QChar(0xFFFF)));
    key.push_back(at == holes.byUuid.constEnd() ? last : holes.order[*at]);
    std::optional<SortKey> within = records_.sortKey(stored);
    for (SortField& field : *within)
        key.push_back(std::move(field));
    return key;
}

int ProjectRecordTable::compare(const Json& a, const Json& b) const
{
    return compareKeys(*sortKey(a), *sortKey(b));
}

QStringList ProjectRecordTable::afterSet(Json& working, const QString& key, bool isNew, const Json* before,
                                         const Reference* reference) const
{
    return records_.afterSet(working, key, isNew, before, reference);
}

// A depth of zero or less counts as not known: 12.5 is returned as it is, 0 gives no value.
std::optional<double> ProjectRecordTable::finalDepthFor(const Json& working) const
{
    const Hole* hole = holeOf(working);
    return hole && hole->finalDepth > 0 ? std::optional(hole->finalDepth) : std::nullopt;
}

} // namespace drelk

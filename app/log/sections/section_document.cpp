/*
 * Holds a section as one JSON map and edits it in place. Units, polygons and vertices are handed
 * out as light views that point into that map, so a view lasts only until the list or map behind
 * it changes. Polygons name their corners by vertex id, which lets neighbours share a corner and
 * move together. Reads go through checked accessors that throw a format error on a wrong container
 * type, while edits use accessors that create a missing list first. Edits that remove polygons
 * finish by sweeping out the vertices that no ring names any more.
 */
#include "app/log/sections/section_document.h"

#include "app/log/log_json.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QHash>
#include <QUuid>
#include <QtMath>
#include <algorithm>
#include <unordered_set>

namespace drelk {

using kit::Json;

namespace {

const char* const listOfObjects = "a list of objects";

std::string key(const QString& text) { return kit::toStdString(text); }

Json textOrNull(const std::optional<QString>& text) { return text ? Json(key(*text)) : Json(nullptr); }

// The entry as a map, or a format error naming `where`.
const Json& objectEntry(const Json& entry, const char* where)
{
    if (!entry.is_object())
        throw kit::JsonFormatError(where, listOfObjects);
    return entry;
}

QString idOf(const Json& entry) { return kit::strictString(entry, "id").value_or(QString()); }

// Removes the entries of an object for which `drop` holds, keeping the order of the rest.
template <class Drop>
void eraseEntries(Json& object, Drop drop)
{
    // The object is an ordered map stored as a vector of pairs, so removing entries one at a time
    // would shift the rest each time. One pass into a new container avoids that.
    auto& entries = object.get_ref<Json::object_t&>();
    // With nothing to drop the entries stay where they are, and views into them remain valid.
    if (std::none_of(entries.begin(), entries.end(), [&](const auto& entry) { return drop(entry); }))
        return;
    Json::object_t kept;
    // Appending through the underlying vector skips the map's search for an equal key on each
    // insertion; the keys come from a map and are already distinct.
    auto& keptEntries = static_cast<Json::object_t::Container&>(kept);
    keptEntries.reserve(entries.size());
    for (auto& entry : entries)
        if (!drop(entry))
            keptEntries.emplace_back(entry.first, std::move(entry.second));
    entries = std::move(kept);
}

} // namespace

// --- snap references ---

Json snapTo(const QString& hole, const QString& edge) { return Json{{"hole", key(hole)}, {"edge", key(edge)}}; }

Json snapTo(const QString& hole, const QString& stratum, const QString& edge)
{
    return Json{{"hole", key(hole)}, {"stratum", key(stratum)}, {"edge", key(edge)}};
}

// Only these three parts count, so other keys in a snap do not keep two of them apart. A snap to a
// hole's edge differs from one to a stratum's edge in the same hole, because only the latter names
// a stratum.
bool sameSnap(const Json& a, const Json& b)
{
    for (const char* part : {"hole", "stratum", "edge"})
        if (valueAt(a, part) != valueAt(b, part))
            return false;
    return true;
}

// --- views ---

QString SectionUnit::id() const { return idOf(*data); }
QString SectionUnit::name() const { return kit::strictString(*data, "name").value_or(QString()); }
std::optional<QString> SectionUnit::legend() const { return kit::strictString(*data, "legend"); }
std::optional<QString> SectionUnit::geology() const { return kit::strictString(*data, "geology"); }
bool SectionUnit::locked() const { return kit::flag(*data, "locked"); }

QString SectionPolygon::id() const { return idOf(*data); }
QString SectionPolygon::unit() const { return kit::strictString(*data, "unit").value_or(QString()); }
QStringList SectionPolygon::ring() const { return textEntries(valueAt(*data, "ring"), "ring"); }

// A missing coordinate reads as 0, so a vertex without "z" lies at level 0.
QPointF SectionVertex::point() const
{
    return {kit::strictNumber(*data, "x").value_or(0), kit::strictNumber(*data, "z").value_or(0)};
}

// Returns a copy, which stays valid after the vertex is edited, unlike the view it came from.
std::optional<Json> SectionVertex::snap() const
{
    const Json& snap = valueAt(*data, "snap");
    if (snap.is_null())
        return std::nullopt;
    if (!snap.is_object())
        throw kit::JsonFormatError("snap", "an object");
    return snap;
}

// --- construction ---

SectionDocument SectionDocument::create(const QStringList& include, const std::vector<QPointF>& line,
                                        const QString& name, double corridor)
{
    Json points = Json::array();
    for (const QPointF& p : line)
        points.push_back(Json::array({p.x(), p.y()}));
    Json included = Json::array();
    for (const QString& uuid : include)
        included.push_back(key(uuid));
    // A braced list whose entries are all pairs starting with a text becomes a JSON object, which
    // is how the nested "holes" value turns into a map. The empty lists need Json::array(), since
    // bare braces would give null.
    return SectionDocument(Json{{"schema", key(schema)},
                                {"name", key(name)},
                                {"line", points},
                                {"corridor", corridor},
                                {"holes", {{"include", included}, {"exclude", Json::array()}}},
                                {"exaggeration", 5.0},
                                {"units", Json::array()},
                                {"vertices", Json::object()},
                                {"polygons", Json::array()},
                                {"annotations", Json::array()}});
}

SectionDocument::SectionDocument(Json map)
    : data(std::move(map))
{
    if (!data.is_object())
        throw kit::JsonFormatError("document", "an object");
    // Indexing adds the key as null when it is missing. An empty list is taken as an empty map
    // too; a list with entries or another type is left alone and throws at the first read in
    // vertexMap().
    Json& vertices = data["vertices"];
    if (vertices.is_null() || (vertices.is_array() && vertices.empty()))
        vertices = Json::object();
}

// --- reads ---

QString SectionDocument::name() const { return kit::strictString(data, "name").value_or(QStringLiteral("Section")); }

std::vector<QPointF> SectionDocument::line() const
{
    const Json& stored = valueAt(data, "line");
    std::vector<QPointF> points;
    if (stored.is_null())
        return points;
    const char* const pairs = "a list of [easting, northing] pairs";
    if (!stored.is_array())
        throw kit::JsonFormatError("line", pairs);
    points.reserve(stored.size());
    for (const Json& point : stored) {
        // Values after the first two are ignored, so a point of three numbers is accepted, but one
        // bad point rejects the whole line.
        if (!point.is_array() || point.size() < 2 || !point[0].is_number() || !point[1].is_number())
            throw kit::JsonFormatError("line", pairs);
        points.emplace_back(point[0].get<double>(), point[1].get<double>());
    }
    return points;
}

double SectionDocument::corridor() const { return kit::strictNumber(data, "corridor").value_or(25); }
double SectionDocument::exaggeration() const { return kit::strictNumber(data, "exaggeration").value_or(5); }
double SectionDocument::chainageOrigin() const { return kit::strictNumber(data, "chainage_origin").value_or(0); }
std::optional<QString> SectionDocument::alignmentName() const { return kit::strictString(data, "alignment_name"); }

const Json& SectionDocument::list(const char* name) const
{
    static const Json empty = Json::array();
    const Json& stored = valueAt(data, name);
    if (stored.is_null())
        return empty;
    if (!stored.is_array())
        throw kit::JsonFormatError(name, listOfObjects);
    return stored;
}

Json& SectionDocument::editableList(const char* name)
{
    // Adds the key when it is missing, which can move the other members of the ordered map. Do not
    // keep a reference from an earlier call, or a view, across a call that may add a list.
    Json& stored = data[name];
    if (stored.is_null())
        stored = Json::array();
    if (!stored.is_array())
        throw kit::JsonFormatError(name, listOfObjects);
    return stored;
}

const Json& SectionDocument::vertexMap() const
{
    const Json& stored = valueAt(data, "vertices");
    if (!stored.is_object())
        throw kit::JsonFormatError("vertices", "an object");
    return stored;
}

Json& SectionDocument::editableVertices()
{
    // Called for its type check alone: it throws before the caller can index into something that
    // is not an object.
    vertexMap();
    return data["vertices"];
}

// The views point at the entries themselves, so adding, removing or reordering units makes them
// stale; call again after such an edit.
std::vector<SectionUnit> SectionDocument::units() const
{
    std::vector<SectionUnit> out;
    for (const Json& entry : list("units"))
        out.push_back({&objectEntry(entry, "units")});
    return out;
}

std::vector<SectionPolygon> SectionDocument::polygons() const
{
    std::vector<SectionPolygon> out;
    for (const Json& entry : list("polygons"))
        out.push_back({&objectEntry(entry, "polygons")});
    return out;
}

std::vector<SectionVertex> SectionDocument::vertices() const
{
    std::vector<SectionVertex> out;
    const Json& map = vertexMap();
    out.reserve(map.size());
    for (const auto& [id, vertex] : map.items())
        out.push_back({kit::toQString(id), &objectEntry(vertex, "vertices")});
    return out;
}

std::vector<const Json*> SectionDocument::annotations() const
{
    std::vector<const Json*> out;
    for (const Json& entry : list("annotations"))
        out.push_back(&objectEntry(entry, "annotations"));
    return out;
}

QStringList SectionDocument::holeList(const char* name) const
{
    QStringList uuids;
    for (const Json& uuid : kit::listAt(kit::mapAt(data, "holes"), name))
        uuids << valueText(uuid);
    return uuids;
}

Json& SectionDocument::holes()
{
    Json& stored = data["holes"];
    // Anything but an object is replaced by two empty lists, so a malformed value is lost here
    // rather than reported.
    if (!stored.is_object())
        stored = Json{{"include", Json::array()}, {"exclude", Json::array()}};
    return stored;
}

QStringList SectionDocument::included() const { return holeList("include"); }
QStringList SectionDocument::excluded() const { return holeList("exclude"); }

QStringList SectionDocument::included()
{
    // Reading through a non-const document writes the default hole map if there was none. The
    // as_const below picks the const overload; without it the function would call itself without
    // end.
    holes();
    return std::as_const(*this).included();
}

QStringList SectionDocument::excluded()
{
    holes();
    return std::as_const(*this).excluded();
}

std::optional<SectionUnit> SectionDocument::unit(const QString& id) const
{
    for (const SectionUnit& unit : units())
        if (unit.id() == id)
            return unit;
    return std::nullopt;
}

std::optional<SectionPolygon> SectionDocument::polygon(const QString& id) const
{
    for (const SectionPolygon& polygon : polygons())
        if (polygon.id() == id)
            return polygon;
    return std::nullopt;
}

std::optional<SectionVertex> SectionDocument::vertex(const QString& id) const
{
    const Json& map = vertexMap();
    const auto found = map.find(key(id));
    if (found == map.end())
        return std::nullopt;
    return SectionVertex{id, &objectEntry(*found, "vertices")};
}

// An id with no vertex is skipped, so the result can have fewer points than the ring has ids, even
// none.
std::vector<QPointF> SectionDocument::ring(const SectionPolygon& polygon) const
{
    std::vector<QPointF> points;
    for (const QString& id : polygon.ring())
        if (const auto vertex = this->vertex(id))
            points.push_back(vertex->point());
    return points;
}

std::vector<std::vector<QPointF>> SectionDocument::rings(const std::vector<SectionPolygon>& polygons) const
{
    // Looking up an id in the ordered map scans its entries, so for many polygons the points are
    // hashed once. This reads the whole vertex map, so an entry that is not an object throws even
    // if no ring uses it.
    QHash<QString, QPointF> points;
    for (const SectionVertex& vertex : vertices())
        points.insert(vertex.id, vertex.point());
    std::vector<std::vector<QPointF>> out;
    out.reserve(polygons.size());
    for (const SectionPolygon& polygon : polygons) {
        // Added even if it stays empty, so that out[i] belongs to polygons[i].
        std::vector<QPointF>& ring = out.emplace_back();
        for (const QString& id : polygon.ring())
            if (const auto found = points.constFind(id); found != points.constEnd())
                ring.push_back(*found);
    }
    return out;
}

void SectionDocument::setName(const QString& name) { data["name"] = key(name); }
void SectionDocument::setCorridor(double corridor) { data["corridor"] = corridor; }
void SectionDocument::setExaggeration(double exaggeration) { data["exaggeration"] = exaggeration; }

// --- edits ---

QString SectionDocument::newId() const
{
    // An id must be free among vertices, units, polygons and annotations alike, not just within
    // its own kind.
    const auto used = [this](const std::string& id) {
        if (vertexMap().contains(id))
            return true;
        for (const char* name : {"units", "polygons", "annotations"})
            for (const Json& entry : list(name))
                if (valueAt(entry, "id") == id)
                    return true;
        return false;
    };
    for (;;) {
        // Eight hex digits are short enough for a clash to be possible, hence the check and the
        // retry.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
        if (!used(key(id)))
            return id;
    }
}

QString SectionDocument::addVertex(QPointF point, const std::optional<Json>& snap)
{
    const std::vector<SectionVertex> all = vertices();
    // An equal snap wins over position: the vertex already tied to that edge is returned even if
    // its point differs from the given one. It keeps its own point.
    if (snap)
        for (const SectionVertex& vertex : all)
            if (const auto own = vertex.snap(); own && sameSnap(*own, *snap))
                return vertex.id;
    for (const SectionVertex& vertex : all) {
        const QPointF d = vertex.point() - point;
        // Points closer than a millionth share a vertex: levels 5 and 5.0000005 at one chainage
        // do, 5 and 5.00001 do not. The vertex found keeps its own snap or lack of one.
        if (std::hypot(d.x(), d.y()) < 1e-6)
            return vertex.id;
    }
    const QString id = newId();
    Json vertex = {{"x", point.x()}, {"z", point.y()}};
    if (snap)
        vertex["snap"] = *snap;
    // The views in `all` point into this map and must not be used after the insertion.
    editableVertices()[key(id)] = std::move(vertex);
    return id;
}

// Splits the edge between a and b in each polygon that has it, so that neighbours along the edge
// stay joined. The edge is looked for in both directions, since two neighbours may run along it in
// opposite ways. The vertex is added even if no ring has the edge.
QString SectionDocument::insertVertex(const QString& a, const QString& b, QPointF point)
{
    const QString id = newId();
    editableVertices()[key(id)] = Json{{"x", point.x()}, {"z", point.y()}};
    const std::string ka = key(a);
    const std::string kb = key(b);
    for (Json& polygon : editableList("polygons")) {
        Json& ring = polygon["ring"];
        if (!ring.is_array())
            continue;
        const size_t n = ring.size();
        for (size_t i = 0; i < n; ++i) {
            const Json& first = ring[i];
            // The remainder covers the closing edge: in the ring p, q, r the edge r to p is found
            // at i = 2, and the new id goes in at index 3, the end.
            const Json& second = ring[(i + 1) % n];
            if ((first == ka && second == kb) || (first == kb && second == ka)) {
                ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(i + 1), key(id));
                // Inserting invalidates `first` and `second` and outdates n, so the loop has to
                // stop here; one ring is split at most once.
                break;
            }
        }
    }
    return id;
}

void SectionDocument::moveVertex(const QString& id, QPointF point, const std::optional<Json>& snap)
{
    Json& map = editableVertices();
    const auto found = map.find(key(id));
    if (found == map.end())
        return;
    Json& vertex = *found;
    vertex["x"] = point.x();
    vertex["z"] = point.y();
    // Without a snap the old one is erased, otherwise a vertex moved off a hole would still claim
    // to lie on its edge and addVertex would go on matching it.
    if (snap)
        vertex["snap"] = *snap;
    else
        vertex.erase("snap");
}

// Takes the id out of each ring and then drops the polygons that no longer enclose an area: a
// square becomes a triangle, a triangle goes.
void SectionDocument::removeVertex(const QString& id)
{
    const std::string gone = key(id);
    Json& polygons = editableList("polygons");
    Json kept = Json::array();
    for (Json& polygon : polygons) {
        Json& ring = polygon["ring"];
        if (ring.is_array()) {
            Json rest = Json::array();
            for (Json& entry : ring)
                if (entry != gone)
                    rest.push_back(std::move(entry));
            ring = std::move(rest);
        }
        // Tested for each polygon, not just those that held the id, so one whose ring is missing
        // or too short already goes as well.
        if (ring.is_array() && ring.size() >= 3)
            kept.push_back(std::move(polygon));
    }
    polygons = std::move(kept);
    editableVertices().erase(gone);
    // Corners used only by the dropped polygons are left over at this point.
    dropUnused();
}

// The ids are stored as given, without a check that the vertices or the unit exist. The returned
// view lasts until the polygon list changes.
SectionPolygon SectionDocument::addPolygon(const QString& unitId, const QStringList& ring)
{
    Json ids = Json::array();
    for (const QString& id : ring)
        ids.push_back(key(id));
    const QString id = newId();
    Json& polygons = editableList("polygons");
    polygons.push_back(Json{{"id", key(id)}, {"unit", key(unitId)}, {"ring", std::move(ids)}});
    return {&polygons.back()};
}

void SectionDocument::removePolygon(const QString& id)
{
    Json& polygons = editableList("polygons");
    Json kept = Json::array();
    for (Json& polygon : polygons)
        if (idOf(polygon) != id)
            kept.push_back(std::move(polygon));
    polygons = std::move(kept);
    // Corners shared with a remaining polygon are still named by its ring and survive.
    dropUnused();
}

SectionUnit SectionDocument::addUnit(const QString& name, const NewUnit& fields)
{
    Json unit = {{"id", key(newId())}, {"name", key(name)}, {"legend", textOrNull(fields.legend)},
                 {"colour", textOrNull(fields.colour)}};
    // Geology is left out when not given, whereas a missing legend or colour is stored as null.
    if (fields.geology)
        unit["geology"] = key(*fields.geology);
    unit["line"] = "solid";
    unit["weight"] = 1.0;
    unit["hidden"] = false;
    unit["locked"] = false;
    Json& units = editableList("units");
    units.push_back(std::move(unit));
    return {&units.back()};
}

// Merges the changes into the unit: keys not mentioned stay, and a null is stored as null and does
// not remove its key. An unknown id changes nothing.
void SectionDocument::updateUnit(const QString& id, const Json& changes)
{
    for (Json& unit : editableList("units"))
        if (idOf(unit) == id)
            for (const auto& [name, value] : changes.items())
                unit[name] = value;
}

void SectionDocument::removeUnit(const QString& id)
{
    // Ids are collected instead of views, because views would be stale once the polygon list is
    // rebuilt.
    QStringList polygonsOfUnit;
    for (const SectionPolygon& polygon : polygons())
        if (polygon.unit() == id)
            polygonsOfUnit << polygon.id();
    Json& units = editableList("units");
    Json kept = Json::array();
    for (Json& unit : units)
        if (idOf(unit) != id)
            kept.push_back(std::move(unit));
    units = std::move(kept);
    // With no polygon removed no ring has changed, so the vertices are left untouched.
    if (polygonsOfUnit.isEmpty())
        return;
    Json& polygons = editableList("polygons");
    Json rest = Json::array();
    for (Json& polygon : polygons)
        if (!polygonsOfUnit.contains(idOf(polygon)))
            rest.push_back(std::move(polygon));
    polygons = std::move(rest);
    dropUnused();
}

// The index counts in the list without the moved unit: in A, B, C moving A to 1 gives B, A, C and
// to 2 gives B, C, A. Values out of range go to the nearest end, and an unknown id is ignored.
void SectionDocument::moveUnit(const QString& id, int index)
{
    Json& units = editableList("units");
    const auto found = std::find_if(units.begin(), units.end(), [&](const Json& unit) { return idOf(unit) == id; });
    if (found == units.end())
        return;
    Json unit = std::move(*found);
    units.erase(found);
    const int at = std::clamp(index, 0, static_cast<int>(units.size()));
    units.insert(units.begin() + at, std::move(unit));
}

void SectionDocument::setPolygonUnit(const QString& polygonId, const QString& unitId)
{
    for (Json& polygon : editableList("polygons"))
        if (idOf(polygon) == polygonId)
            polygon["unit"] = key(unitId);
}

void SectionDocument::addAnnotation(const Json& entries)
{
    // The new id goes in first, so an "id" among the entries replaces it.
    Json annotation = {{"id", key(newId())}};
    for (const auto& [name, value] : entries.items())
        annotation[name] = value;
    editableList("annotations").push_back(std::move(annotation));
}

void SectionDocument::setHole(const QString& uuid, bool include)
{
    // Both lists are copied out as texts, changed and written back whole, so an entry that was not
    // a text is stored as one afterwards.
    QStringList in = included();
    QStringList out = excluded();
    // Taken out of both lists before it is added to one, so repeated calls do not pile up entries.
    // The hole moves to the end of its list even if it was there already.
    in.removeOne(uuid);
    out.removeOne(uuid);
    (include ? in : out) << uuid;
    Json& stored = holes();
    for (auto [name, uuids] : {std::pair{"include", &in}, std::pair{"exclude", &out}}) {
        Json list = Json::array();
        for (const QString& entry : *uuids)
            list.push_back(key(entry));
        stored[name] = std::move(list);
    }
}

// A vertex counts as used only if some ring names it, so one fresh from addVertex must get into a
// polygon before the next edit that ends here, or it is removed.
void SectionDocument::dropUnused()
{
    std::unordered_set<std::string> used;
    for (const Json& polygon : list("polygons"))
        for (const Json& id : kit::listAt(polygon, "ring"))
            if (id.is_string())
                used.insert(id.get<std::string>());
    // This may rebuild the vertex map, after which earlier vertex views are stale.
    eraseEntries(editableVertices(), [&](const auto& entry) { return !used.contains(entry.first); });
}

} // namespace drelk

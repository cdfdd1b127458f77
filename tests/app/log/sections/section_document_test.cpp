/*
 * Checks the section document, a JSON map read and edited through small typed views. Units,
 * polygons and vertices refer to each other by id: a polygon names its unit and lists vertex ids
 * as its ring, so an edit in one list can reach into the others. The tests cover the written form
 * and its order, defaults and refusals on reading, the reuse of vertices, and the effect of each
 * edit on all the lists. Fields that the document does not know have to survive.
 */
#include "app/log/sections/section_document.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Gives the keys in the order the map holds them, so a comparison also fails when the right keys
// are written in the wrong order.
std::vector<std::string> keysOf(const Json& map)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items())
        keys.push_back(key);
    return keys;
}

// Two units, vertices a to f, and polygons on them; ids are fixed so cases can name them.
Json sample()
{
    // Vertex b is shared by both polygons, z is used by neither and u3 has no polygon; the edit
    // cases below depend on these three.
    return Json::parse(R"({
        "schema": "corvek.desktop-section.v1", "name": "A-A", "line": [[0, 0], [100, 0]], "corridor": 10,
        "holes": {"include": ["h1"], "exclude": ["h2", "h3"]}, "exaggeration": 5.0,
        "units": [{"id": "u1", "name": "Fill"}, {"id": "u2", "name": "Clay"}, {"id": "u3", "name": "Rock"}],
        "vertices": {"a": {"x": 0, "z": 0}, "b": {"x": 1, "z": 0}, "c": {"x": 1, "z": 1},
                     "d": {"x": 2, "z": 0}, "e": {"x": 2, "z": 1}, "z": {"x": 9, "z": 9}},
        "polygons": [{"id": "p1", "unit": "u1", "ring": ["a", "b", "c"]},
                     {"id": "p2", "unit": "u2", "ring": ["b", "d", "e"]}],
        "annotations": [], "client_note": {"kept": true}})");
}

} // namespace

TEST(SectionDocumentTest, CreateWritesTheFormatInOrder)
{
    const SectionDocument document =
        SectionDocument::create({"u1", "u2"}, {QPointF(0, 0), QPointF(30.5, 4)}, "A-A", 10);
    EXPECT_EQ(keysOf(document.data), (std::vector<std::string>{"schema", "name", "line", "corridor", "holes",
                                                               "exaggeration", "units", "vertices", "polygons",
                                                               "annotations"}));
    // The text is compared because JSON values 5 and 5.0 count as equal; only the text shows that
    // whole numbers are written with a decimal, such as the 10 given here as 10.0.
    EXPECT_EQ(document.data.dump(),
              R"({"schema":"corvek.desktop-section.v1","name":"A-A","line":[[0.0,0.0],[30.5,4.0]],"corridor":10.0,)"
              R"("holes":{"include":["u1","u2"],"exclude":[]},"exaggeration":5.0,"units":[],"vertices":{},)"
              R"("polygons":[],"annotations":[]})");
    EXPECT_TRUE(document.data["exaggeration"].is_number_float());
}

TEST(SectionDocumentTest, ReadsGiveDefaultsAndRefuseWrongTypes)
{
    // An empty map is a valid document: each read gives its default and nothing throws.
    const SectionDocument bare{Json::object()};
    EXPECT_EQ(bare.name(), "Section");
    EXPECT_EQ(bare.corridor(), 25);
    EXPECT_EQ(bare.exaggeration(), 5);
    EXPECT_EQ(bare.chainageOrigin(), 0);
    EXPECT_FALSE(bare.alignmentName());
    EXPECT_TRUE(bare.line().empty());
    EXPECT_TRUE(bare.units().empty());
    EXPECT_TRUE(bare.included().isEmpty());

    SectionDocument stored{sample()};
    EXPECT_EQ(stored.corridor(), 10.0);
    EXPECT_EQ(stored.line(), (std::vector<QPointF>{{0, 0}, {100, 0}}));
    EXPECT_EQ(stored.excluded(), (QStringList{"h2", "h3"}));
    EXPECT_EQ(stored.ring(*stored.polygon("p2")), (std::vector<QPointF>{{1, 0}, {2, 0}, {2, 1}}));
    // Many rings at once read as one by one, ids without a vertex skipped.
    Json gap = sample();
    // The ring loses only the id that has no vertex and keeps its other corners in order, so p1
    // comes back with two points and p2 whole.
    gap["polygons"][0]["ring"] = {"a", "gone", "c"};
    const SectionDocument gapped{gap};
    EXPECT_EQ(gapped.rings(gapped.polygons()),
              (std::vector<std::vector<QPointF>>{{{0, 0}, {1, 1}}, {{1, 0}, {2, 0}, {2, 1}}}));

    // Each text spoils one field and leaves the others absent, so the reads ahead of the spoiled
    // one pass on their defaults.
    for (const char* bad : {R"({"units": "x"})", R"({"units": [1]})", R"({"vertices": {"a": 3}})",
                            R"({"vertices": {"a": {"x": "far"}}})", R"({"line": [[1]]})", R"({"corridor": "wide"})"}) {
        // Built outside the expectation: a wrong type does not stop the document from being made,
        // and the refusal comes when the field is read.
        const SectionDocument document{Json::parse(bad)};
        EXPECT_THROW(
            {
                (void)document.corridor();
                (void)document.line();
                for (const SectionUnit& unit : document.units())
                    (void)unit.name();
                for (const SectionVertex& vertex : document.vertices())
                    (void)vertex.point();
            },
            kit::JsonFormatError)
            << bad;
    }
}

TEST(SectionDocumentTest, VerticesStoredAsAnEmptyListOrMissingReadAsAMap)
{
    for (const char* stored : {R"({"vertices": []})", R"({"vertices": null})", "{}"}) {
        SectionDocument document{Json::parse(stored)};
        // Looking up a missing key here would only add a null, so an object shows that the
        // document had already put a map in place.
        EXPECT_TRUE(document.data["vertices"].is_object()) << stored;
        // Adding by id needs a map, which is why the stored list or null has to be replaced first.
        const QString id = document.addVertex({1, 2});
        EXPECT_EQ(document.vertex(id)->point(), QPointF(1, 2));
    }
}

TEST(SectionDocumentTest, ReadingTheHoleListsWritesThemWhenAbsent)
{
    SectionDocument document{Json{{"name", "B"}}};
    EXPECT_TRUE(document.included().isEmpty());
    // Asking for the included holes leaves both lists in the data, the excluded one too, so a read
    // can change what is later saved.
    EXPECT_EQ(document.data["holes"], Json::parse(R"({"include": [], "exclude": []})"));
}

TEST(SectionDocumentTest, AddVertexReusesBySnapThenByPoint)
{
    const Json top = snapTo("h1", "s1", "top");
    struct Case {
        const char* name;
        QPointF first;
        std::optional<Json> firstSnap;
        QPointF second;
        std::optional<Json> secondSnap;
        bool sameId;
    };
    // An equal snap decides first, even when the points are far apart. Otherwise the distance
    // decides: 0.0000005 m is the same vertex and 0.00001 m is another. A new snap at the place of
    // an unsnapped vertex reuses that vertex.
    const Case cases[] = {
        {"same snap, other point", {1, 1}, top, {5, 5}, top, true},
        {"no snap, 0.0000005 m apart", {1, 1}, {}, {1.0000005, 1}, {}, true},
        {"no snap, 0.00001 m apart", {1, 1}, {}, {1.00001, 1}, {}, false},
        {"snap onto an unsnapped vertex", {1, 1}, {}, {1, 1}, top, true},
        {"other snap, other point", {1, 1}, top, {5, 5}, snapTo("h1", "s1", "base"), false},
    };
    for (const Case& c : cases) {
        SectionDocument document{Json::object()};
        const QString first = document.addVertex(c.first, c.firstSnap);
        const QString second = document.addVertex(c.second, c.secondSnap);
        EXPECT_EQ(first.size(), 8) << c.name;
        EXPECT_EQ(first == second, c.sameId) << c.name;
        // Reuse leaves the first vertex as it was: it does not move to the second point, and it
        // does not take on the second snap.
        const SectionVertex kept = *document.vertex(first);
        EXPECT_EQ(kept.point(), c.first) << c.name;
        EXPECT_EQ(kept.snap().has_value(), c.firstSnap.has_value()) << c.name;
        EXPECT_EQ(document.vertices().size(), c.sameId ? 1u : 2u) << c.name;
    }
    SectionDocument document{Json::object()};
    document.addVertex({3, 4}, top);
    // The snap comes after the coordinates, and whole coordinates are written as decimals.
    EXPECT_EQ(document.vertices().front().data->dump(), R"({"x":3.0,"z":4.0,"snap":{"hole":"h1","stratum":"s1","edge":"top"}})");
}

TEST(SectionDocumentTest, EditsChangeRingsPolygonsVerticesUnitsAndHoles)
{
    // Each case runs one edit and states all the lists afterwards, so a side effect on a list that
    // the edit should leave alone fails as well.
    struct Case {
        const char* name;
        std::function<QString(SectionDocument&)> edit; // gives the new id, if any
        const char* polygons;                           // "$new" stands for the new id
        const char* vertices;                           // ids in order
        const char* units;
        const char* holes;
    };
    const char* samplePolygons = R"([{"id":"p1","unit":"u1","ring":["a","b","c"]},{"id":"p2","unit":"u2","ring":["b","d","e"]}])";
    const char* allVertices = R"(["a","b","c","d","e","z"])";
    const char* allUnits = R"(["u1","u2","u3"])";
    const char* sampleHoles = R"({"include":["h1"],"exclude":["h2","h3"]})";
    // An edge is found whichever way round its ends are named, and a vertex on the closing edge
    // goes to the end of the ring. When a polygon goes, vertices that no remaining ring uses go
    // with it: without p1 that is a, c and the loose z, while b stays for p2. A ring left with two
    // corners is removed. Unit positions are held to the list, so 99 means last and -2 first. A
    // hole that changes sides goes to the end of the other list.
    const Case cases[] = {
        {"insert on the closing edge", [](SectionDocument& d) { return d.insertVertex("c", "a", {0.5, 0.5}); },
         R"([{"id":"p1","unit":"u1","ring":["a","b","c","$new"]},{"id":"p2","unit":"u2","ring":["b","d","e"]}])",
         R"(["a","b","c","d","e","z","$new"])", allUnits, sampleHoles},
        {"insert between the first two", [](SectionDocument& d) { return d.insertVertex("b", "a", {0.5, 0}); },
         R"([{"id":"p1","unit":"u1","ring":["a","$new","b","c"]},{"id":"p2","unit":"u2","ring":["b","d","e"]}])",
         R"(["a","b","c","d","e","z","$new"])", allUnits, sampleHoles},
        {"insert on no edge still adds the vertex", [](SectionDocument& d) { return d.insertVertex("a", "z", {5, 5}); },
         samplePolygons, R"(["a","b","c","d","e","z","$new"])", allUnits, sampleHoles},
        {"remove a triangle's corner", [](SectionDocument& d) { d.removeVertex("a"); return QString(); },
         R"([{"id":"p2","unit":"u2","ring":["b","d","e"]}])", R"(["b","d","e"])", allUnits, sampleHoles},
        {"move a vertex", [](SectionDocument& d) { d.moveVertex("z", {7, 7}); d.moveVertex("none", {1, 1}); return QString(); },
         samplePolygons, allVertices, allUnits, sampleHoles},
        {"remove a unit without polygons", [](SectionDocument& d) { d.removeUnit("u3"); return QString(); },
         samplePolygons, allVertices, R"(["u1","u2"])", sampleHoles},
        {"remove a unit with a polygon", [](SectionDocument& d) { d.removeUnit("u1"); return QString(); },
         R"([{"id":"p2","unit":"u2","ring":["b","d","e"]}])", R"(["b","d","e"])", R"(["u2","u3"])", sampleHoles},
        {"remove a polygon", [](SectionDocument& d) { d.removePolygon("p2"); return QString(); },
         R"([{"id":"p1","unit":"u1","ring":["a","b","c"]}])", R"(["a","b","c"])", allUnits, sampleHoles},
        {"move a unit to 99", [](SectionDocument& d) { d.moveUnit("u1", 99); return QString(); },
         samplePolygons, allVertices, R"(["u2","u3","u1"])", sampleHoles},
        {"move a unit to -2", [](SectionDocument& d) { d.moveUnit("u3", -2); return QString(); },
         samplePolygons, allVertices, R"(["u3","u1","u2"])", sampleHoles},
        {"move a unit that is not there", [](SectionDocument& d) { d.moveUnit("u9", 0); return QString(); },
         samplePolygons, allVertices, allUnits, sampleHoles},
        {"include an excluded hole", [](SectionDocument& d) { d.setHole("h2", true); return QString(); },
         samplePolygons, allVertices, allUnits, R"({"include":["h1","h2"],"exclude":["h3"]})"},
        {"exclude an included hole", [](SectionDocument& d) { d.setHole("h1", false); return QString(); },
         samplePolygons, allVertices, allUnits, R"({"include":[],"exclude":["h2","h3","h1"]})"},
        {"polygon to another unit", [](SectionDocument& d) { d.setPolygonUnit("p2", "u3"); return QString(); },
         R"([{"id":"p1","unit":"u1","ring":["a","b","c"]},{"id":"p2","unit":"u3","ring":["b","d","e"]}])",
         allVertices, allUnits, sampleHoles},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh sample, so the edits do not build on each other.
        SectionDocument document{sample()};
        // Edits that make nothing return an empty id, and their expected texts have no "$new" to
        // fill in.
        const std::string added = kit::toStdString(c.edit(document));
        const auto expand = [&](std::string text) {
            // Replaces one placeholder per turn, 4 being the length of "$new", until find meets no
            // more; an insert needs the same id in both the ring and the vertex list.
            for (size_t at; (at = text.find("$new")) != std::string::npos;)
                text.replace(at, 4, added);
            return Json::parse(text);
        };
        EXPECT_EQ(document.data["polygons"], expand(c.polygons)) << c.name;
        // Vertices are compared by id and order; their coordinates take no part here.
        Json vertexIds = Json::array();
        for (const SectionVertex& vertex : document.vertices())
            vertexIds.push_back(kit::toStdString(vertex.id));
        EXPECT_EQ(vertexIds, expand(c.vertices)) << c.name;
        Json unitIds = Json::array();
        for (const SectionUnit& unit : document.units())
            unitIds.push_back(kit::toStdString(unit.id()));
        EXPECT_EQ(unitIds, Json::parse(c.units)) << c.name;
        EXPECT_EQ(document.data["holes"], Json::parse(c.holes)) << c.name;
        // client_note is not a field of the format, and each edit has to leave it in place.
        EXPECT_EQ(document.data["client_note"], Json::parse(R"({"kept": true})")) << c.name;
        EXPECT_EQ(document.copy().data, document.data) << c.name;
    }
}

TEST(SectionDocumentTest, NewEntriesAreWrittenInFormatOrderAndMakeTheirLists)
{
    // An older document without units, polygons or annotations: the first entry of each kind has
    // to make its list.
    SectionDocument document{Json{{"name", "Old"}, {"extra", 1}}};
    const SectionUnit unit = document.addUnit("Clay", {.legend = QString("CLAY"), .geology = QString("G1")});
    // All nine keys are written, in this order, although only the name, legend and geology were
    // given.
    EXPECT_EQ(keysOf(*unit.data),
              (std::vector<std::string>{"id", "name", "legend", "colour", "geology", "line", "weight", "hidden", "locked"}));
    // A colour that was not given is stored as null, so the key is still there.
    EXPECT_EQ((*unit.data)["colour"], nullptr);
    const QString unitId = document.units().front().id();
    EXPECT_FALSE(document.units().front().locked());
    // Only the named fields change, and both in one call. The unit is then looked up again by id,
    // so the checks read what the document stores.
    document.updateUnit(unitId, Json{{"locked", true}, {"name", "Stiff clay"}});
    EXPECT_TRUE(document.unit(unitId)->locked());
    EXPECT_EQ(document.unit(unitId)->name(), "Stiff clay");

    const SectionUnit plain = document.addUnit("Unit 2");
    // Unlike the colour, a geology that was not given leaves no key at all.
    EXPECT_FALSE(plain.data->contains("geology"));
    // The ring is stored as given: this document has no vertices a, b and c, and addPolygon does
    // not ask for them.
    document.addPolygon(unitId, {"a", "b", "c"});
    document.addAnnotation(Json{{"kind", "text"}, {"x", 1}, {"z", 2}, {"text", "Note"}});
    document.addAnnotation(Json{{"kind", "water"}, {"id", "given"}});
    const auto notes = document.annotations();
    ASSERT_EQ(notes.size(), 2u);
    // The first note came without an id and gets one, placed ahead of its own fields, which keep
    // their order.
    EXPECT_EQ(keysOf(*notes[0]), (std::vector<std::string>{"id", "kind", "x", "z", "text"}));
    EXPECT_EQ((*notes[1])["id"], "given");
    // An id that is given is kept, but moved to the front although it came after the kind.
    EXPECT_EQ(keysOf(*notes[1]).front(), "id");
    EXPECT_EQ(document.polygons().front().ring(), (QStringList{"a", "b", "c"}));
    // The unknown field is still there after all the additions.
    EXPECT_EQ(document.data["extra"], 1);
    document.setName("New");
    EXPECT_EQ(document.name(), "New");
}

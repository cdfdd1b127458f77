#pragma once
// A cross-section as one JSON document ("corvek.desktop-section.v1"): the plan line, the
// holes included in or excluded from it, the interpreted units, their polygons on shared
// vertices, and annotations. Section points are (chainage, RL) in true metres: x is the
// chainage from the line's first point, y the RL.
//
// Reads of a missing (or null) key give the defaults of the format; a value of the wrong
// JSON type throws kit::JsonFormatError. Keys the format does not name are carried
// along unchanged by every copy and edit.

#include "core/src/json_fwd.h"

#include <QPointF>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace drelk {

// Snap references tie a vertex to a hole: {"hole", "edge"} for "collar" and "end",
// {"hole", "stratum", "edge"} for a stratum's "top" and "base".
kit::Json snapTo(const QString& hole, const QString& edge);
kit::Json snapTo(const QString& hole, const QString& stratum, const QString& edge);
// Equal "hole", "stratum" and "edge" (an absent stratum equals an absent one).
bool sameSnap(const kit::Json& a, const kit::Json& b);

// A section point with the snap reference it was taken from, if any.
struct SnappedPoint {
    QPointF at;
    std::optional<kit::Json> snap;
};

// Read-only views of entries inside a document; valid until an edit removes the entry.
struct SectionUnit {
    const kit::Json* data = nullptr;

    QString id() const;
    QString name() const;
    std::optional<QString> legend() const;
    std::optional<QString> geology() const;
    bool locked() const;
};

struct SectionPolygon {
    const kit::Json* data = nullptr;

    QString id() const;
    QString unit() const;
    QStringList ring() const;
};

struct SectionVertex {
    QString id;
    const kit::Json* data = nullptr;

    QPointF point() const;
    std::optional<kit::Json> snap() const;
};

// Optional fields of a new unit.
struct NewUnit {
    std::optional<QString> legend{};
    std::optional<QString> colour{};
    std::optional<QString> geology{};
};

class SectionDocument {
public:
    static inline const QString schema = QStringLiteral("corvek.desktop-section.v1");

    static SectionDocument create(const QStringList& include, const std::vector<QPointF>& line, const QString& name,
                                  double corridor);
    // Takes a copy of the map; "vertices" that is absent, null or an empty list becomes {}.
    explicit SectionDocument(kit::Json map);
    SectionDocument copy() const { return SectionDocument(data); }

    kit::Json data;

    // --- reads ---
    QString name() const;
    std::vector<QPointF> line() const;
    double corridor() const;
    double exaggeration() const;
    double chainageOrigin() const;
    std::optional<QString> alignmentName() const;
    std::vector<SectionUnit> units() const;
    std::vector<SectionPolygon> polygons() const;
    std::vector<SectionVertex> vertices() const;
    std::vector<const kit::Json*> annotations() const;
    // The hole lists; the non-const forms first write {"include": [], "exclude": []}
    // into a document that has no "holes".
    QStringList included() const;
    QStringList excluded() const;
    QStringList included();
    QStringList excluded();
    std::optional<SectionUnit> unit(const QString& id) const;
    std::optional<SectionPolygon> polygon(const QString& id) const;
    std::optional<SectionVertex> vertex(const QString& id) const;
    // The points of the polygon's ring, skipping ids that name no vertex.
    std::vector<QPointF> ring(const SectionPolygon& polygon) const;
    // The rings of many polygons at once, through one index of the vertices.
    std::vector<std::vector<QPointF>> rings(const std::vector<SectionPolygon>& polygons) const;

    void setName(const QString& name);
    void setCorridor(double corridor);
    void setExaggeration(double exaggeration);

    // --- edits ---
    // An existing vertex with the same snap, else one within 1e-6 m, else a new one.
    QString addVertex(QPointF point, const std::optional<kit::Json>& snap = std::nullopt);
    // A new unsnapped vertex, put into every ring on its first edge between a and b.
    QString insertVertex(const QString& a, const QString& b, QPointF point);
    void moveVertex(const QString& id, QPointF point, const std::optional<kit::Json>& snap = std::nullopt);
    void removeVertex(const QString& id);
    SectionPolygon addPolygon(const QString& unitId, const QStringList& ring);
    void removePolygon(const QString& id);
    SectionUnit addUnit(const QString& name, const NewUnit& fields = {});
    void updateUnit(const QString& id, const kit::Json& changes);
    void removeUnit(const QString& id);
    void moveUnit(const QString& id, int index);
    void setPolygonUnit(const QString& polygonId, const QString& unitId);
    void addAnnotation(const kit::Json& entries);
    void setHole(const QString& uuid, bool include);

private:
    // The list under `key` for reading (empty when absent); throws when not a list.
    const kit::Json& list(const char* key) const;
    // The list under `key` for editing, made when absent; throws when not a list.
    kit::Json& editableList(const char* key);
    const kit::Json& vertexMap() const;
    kit::Json& editableVertices();
    kit::Json& holes();
    QStringList holeList(const char* key) const;
    // A new 8-character id not used by any entry of the document.
    QString newId() const;
    void dropUnused();
};

} // namespace drelk

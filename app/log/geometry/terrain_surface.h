#pragma once
// Terrain surfaces: ground or design levels over the project's plan grid, either a
// triangulated irregular network ("tin") or a regular grid with gaps ("grid"), with
// their stored document "corvek.surface.v1", lookups, drawing meshes and resampling.

#include "app/log/geometry/triangulation.h"
#include "core/src/json_fwd.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace drelk {

enum class SurfaceRole { ground, design, other };
QString surfaceRoleName(SurfaceRole role);

// Points or a file that cannot make a surface; the message is shown to the user after
// the file name.
class SurfaceFileException : public std::runtime_error {
public:
    explicit SurfaceFileException(const QString& message);
    const QString& message() const { return message_; }

private:
    QString message_;
};

// Triangles for drawing: points, index triples and one level per point.
struct SurfaceMesh {
    std::vector<QPointF> points;
    std::vector<Triangle> triangles;
    std::vector<double> values;
};

// An immutable surface value. The public fields are not changed after the value is made:
// the lookup caches are built on first use and kept.
class TerrainSurface {
public:
    std::vector<std::optional<double>> gridValues; // grid: nx × ny, row-major; none = gap
    QString uuid;
    QString name;
    SurfaceRole role = SurfaceRole::ground;
    QString format = QStringLiteral("tin");
    std::optional<QString> note;
    std::vector<QPointF> points;     // tin
    std::vector<double> values;      // tin, one per point
    std::vector<Triangle> triangles; // tin
    QPointF origin;                  // grid: node (0, 0)
    double cell = 0;                 // grid: node spacing
    int nx = 0;
    int ny = 0;

    TerrainSurface() = default;
    // The tin form.
    TerrainSurface(QString uuid, QString name, SurfaceRole role, std::vector<QPointF> points,
                   std::vector<double> values, std::vector<Triangle> triangles,
                   std::optional<QString> note = std::nullopt);
    // The grid form.
    static TerrainSurface grid(QString uuid, QString name, SurfaceRole role, QPointF origin, double cell, int nx,
                               int ny, std::vector<std::optional<double>> gridValues,
                               std::optional<QString> note = std::nullopt);
    // Reads a stored document. Missing keys take defaults and malformed list entries are
    // skipped; triangles with an index outside the points are dropped and grid entries
    // missing at the end are gaps. A value of the wrong kind where a list, number or
    // text is required throws kit::JsonFormatError.
    static TerrainSurface fromDocument(const QString& uuid, const QString& name, const kit::Json& document);
    // A tin of up to 2500 points (merged to the millimetre and triangulated), else the
    // points averaged onto a grid. Throws SurfaceFileException "The points are all in a
    // line." when they make no surface.
    static TerrainSurface fromPoints(const std::vector<QPointF>& points, const std::vector<double>& levels,
                                     const QString& name);

    bool isGrid() const { return format == QLatin1String("grid"); }
    kit::Json toDocument() const;
    qsizetype documentBytes() const;

    QRectF bounds() const;
    std::vector<QPointF> outline() const;
    std::pair<double, double> range() const;
    std::optional<double> valueAt(QPointF p) const;
    // The level of grid node (i, j); none outside the grid or at a gap.
    std::optional<double> node(int i, int j) const;
    SurfaceMesh mesh(int budget = 20000) const;
    TerrainSurface copyWith(const QString& name, SurfaceRole role) const;
    TerrainSurface resampled(double spacing) const;
    TerrainSurface fitted() const;
    // The spacing `fitted` resamples a large tin at: a grid of about 176000 cells.
    double fittedSpacing() const;

private:
    std::optional<double> gridValue(QPointF p) const;
    std::optional<double> tinValue(QPointF p) const;
    int bucketOf(QPointF p) const;
    void buildIndex() const;

    mutable std::optional<QRectF> box_;
    mutable int bucketsPerSide_ = 0;
    mutable std::vector<std::vector<int>> buckets_;
};

} // namespace drelk

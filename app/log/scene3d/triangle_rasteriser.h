#pragma once
// The mesh rasteriser of the 3D views: independent triangles with per-vertex colours and
// texture coordinates, drawn source-over into a premultiplied ARGB image. A top-left fill
// rule fills a shared edge once; texture coordinates are affine over the view triangle,
// the texture repeats and is sampled at the nearest texel, and its colour is multiplied
// by the vertex colour. Nothing is depth tested.

#include <QImage>
#include <QPointF>
#include <vector>

namespace drelk {

// A straight (not premultiplied) colour, channels 0 … 1.
struct MeshColour {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 1;

    bool operator==(const MeshColour&) const = default;
};

// Three entries per triangle in each list; pixel positions, texel coordinates.
struct Mesh {
    std::vector<QPointF> positions;
    std::vector<MeshColour> colours;
    std::vector<QPointF> texels;

    bool empty() const { return positions.empty(); }
    void clear()
    {
        positions.clear();
        colours.clear();
        texels.clear();
    }
};

// Draws the mesh into `target` (Format_ARGB32_Premultiplied), with `texture` when given.
void rasterise(QImage& target, const Mesh& mesh, const QImage* texture);

} // namespace drelk

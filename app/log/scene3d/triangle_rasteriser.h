#pragma once
// The mesh rasteriser of the 3D views: independent triangles with per-vertex colours and
// texture coordinates, drawn source-over into a premultiplied ARGB image. A top-left fill
// rule fills a shared edge once; texture coordinates are affine over the view triangle,
// the texture repeats and is sampled at the nearest texel, and its colour is multiplied
// by the vertex colour. A mesh that carries its corners' nearness is depth tested
// against a buffer: a pixel is drawn only where it lies at least as near as what an
// opaque triangle drew there before.

#include <QImage>
#include <QPointF>
#include <algorithm>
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
    std::vector<float> nearness{}; // 1 / depth of each corner; empty for no depth test

    bool empty() const { return positions.empty(); }
    void clear()
    {
        positions.clear();
        colours.clear();
        texels.clear();
        nearness.clear();
    }
};

// The nearness (1 / depth) drawn at each pixel of a target, row by row; 0 is nothing.
struct DepthBuffer {
    int width = 0;
    std::vector<float> nearness;

    DepthBuffer(int w, int h) : width(w), nearness(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)), 0.0f) {}
};

// Draws the mesh into `target` (Format_ARGB32_Premultiplied), with `texture` when given,
// depth tested against `depth` (of the target's size) when the mesh has nearness.
void rasterise(QImage& target, const Mesh& mesh, const QImage* texture, DepthBuffer* depth = nullptr);

} // namespace drelk

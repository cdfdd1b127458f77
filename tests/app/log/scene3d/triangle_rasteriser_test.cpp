#include "app/log/scene3d/triangle_rasteriser.h"

#include <gtest/gtest.h>
#include <random>

using namespace drelk;

namespace {

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

void add(Mesh& mesh, std::array<QPointF, 3> at, MeshColour colour)
{
    for (const QPointF& p : at) {
        mesh.positions.push_back(p);
        mesh.colours.push_back(colour);
        mesh.texels.push_back(p);
    }
}

} // namespace

TEST(TriangleRasteriser, SharedEdgesAreFilledOnce)
{
    // A square split along both diagonals into four half-transparent triangles.
    const MeshColour half{1, 0, 0, 0.5};
    const QPointF a(10.3, 10.7), b(50.6, 12.2), c(48.1, 49.9), d(9.4, 47.5), m(29.2, 30.1);
    Mesh mesh;
    add(mesh, {a, b, m}, half);
    add(mesh, {b, c, m}, half);
    add(mesh, {m, c, d}, half); // the other turning direction
    add(mesh, {d, a, m}, half);
    QImage image = blank(64, 64);
    rasterise(image, mesh, nullptr);
    const QRgb inner = image.pixel(29, 30);
    EXPECT_EQ(qRed(inner), 255);
    EXPECT_NEAR(qGreen(inner), 128, 1);
    for (int y = 16; y < 44; ++y)
        for (int x = 16; x < 44; ++x)
            ASSERT_EQ(image.pixel(x, y), inner) << x << "," << y;

    // One batch gives the same image as triangle by triangle.
    QImage single = blank(64, 64);
    for (std::size_t i = 0; i < mesh.positions.size(); i += 3) {
        Mesh one;
        add(one, {mesh.positions[i], mesh.positions[i + 1], mesh.positions[i + 2]}, half);
        rasterise(single, one, nullptr);
    }
    EXPECT_EQ(single, image);
}

TEST(TriangleRasteriser, JitteredTilingCoversEachPixelOnce)
{
    // A square of 8 … 120 tiled by jittered cells of narrow, middling and wide triangles
    // (rows below and above the width at which rows are worked out from their edges):
    // every pixel centre inside is filled exactly once, none outside.
    const MeshColour half{0, 0, 1, 0.5};
    for (const int cells : {40, 12, 3}) {
        const double step = 112.0 / cells;
        std::mt19937 random(cells);
        std::uniform_real_distribution<double> jitter(-0.3 * step, 0.3 * step);
        std::vector<std::vector<QPointF>> at(cells + 1, std::vector<QPointF>(cells + 1));
        for (int i = 0; i <= cells; ++i)
            for (int j = 0; j <= cells; ++j) {
                const bool edgeX = i == 0 || i == cells, edgeY = j == 0 || j == cells;
                at[i][j] = {8 + i * step + (edgeX ? 0 : jitter(random)), 8 + j * step + (edgeY ? 0 : jitter(random))};
            }
        Mesh mesh;
        for (int i = 0; i < cells; ++i)
            for (int j = 0; j < cells; ++j) {
                const QPointF a = at[i][j], b = at[i + 1][j], c = at[i + 1][j + 1], d = at[i][j + 1];
                if ((i + j) % 2) {
                    add(mesh, {a, b, c}, half);
                    add(mesh, {a, d, c}, half);
                } else {
                    add(mesh, {a, b, d}, half);
                    add(mesh, {b, c, d}, half);
                }
            }
        QImage image = blank(128, 128);
        rasterise(image, mesh, nullptr);
        const QRgb once = image.pixel(60, 60);
        EXPECT_NEAR(qRed(once), 128, 1);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const bool inside = x >= 8 && x < 120 && y >= 8 && y < 120;
                ASSERT_EQ(image.pixel(x, y), inside ? once : qRgb(255, 255, 255))
                    << cells << " cells, at " << x << "," << y;
            }
    }
}

TEST(TriangleRasteriser, TextureRepeatsAndMultiplies)
{
    QImage tile(4, 4, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            tile.setPixel(x, y, qRgba(x * 60, y * 60, 200, 255));
    Mesh mesh;
    const MeshColour grey{0.5, 1, 1, 1};
    add(mesh, {QPointF(0, 0), QPointF(16, 0), QPointF(16, 16)}, grey);
    add(mesh, {QPointF(0, 0), QPointF(16, 16), QPointF(0, 16)}, grey);
    QImage image = blank(16, 16);
    rasterise(image, mesh, &tile);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = image.pixel(x, y);
            ASSERT_NEAR(qRed(p), (x % 4) * 30, 1) << x << "," << y;
            ASSERT_EQ(qGreen(p), (y % 4) * 60) << x << "," << y;
        }
}

TEST(TriangleRasteriser, FarAndDegenerateTrianglesAreSafe)
{
    Mesh mesh;
    add(mesh, {QPointF(-1e9, 0), QPointF(10, 10), QPointF(0, 10)}, {});
    add(mesh, {QPointF(1, 1), QPointF(2, 2), QPointF(3, 3)}, {});
    add(mesh, {QPointF(std::nan(""), 1), QPointF(2, 2), QPointF(3, 1)}, {});
    QImage image = blank(8, 8);
    rasterise(image, mesh, nullptr);
    EXPECT_EQ(image, blank(8, 8));
}

TEST(TriangleRasteriser, ADepthTestedMeshKeepsTheNearestOpaqueFace)
{
    // A near square drawn first, then a far one over it and a sloping face through both;
    // then a see-through near face, which leaves the nearness as it was.
    const auto square = [](Mesh& mesh, double x0, double x1, MeshColour colour, float left, float right) {
        add(mesh, {QPointF(x0, 0), QPointF(x1, 0), QPointF(x1, 40)}, colour);
        add(mesh, {QPointF(x0, 0), QPointF(x1, 40), QPointF(x0, 40)}, colour);
        mesh.nearness.insert(mesh.nearness.end(), {left, right, right, left, right, left});
    };
    const MeshColour red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1}, faint{0, 0, 0, 0.5};
    Mesh mesh;
    square(mesh, 0, 40, red, 0.5f, 0.5f);
    square(mesh, 0, 40, blue, 0.1f, 0.1f);
    square(mesh, 0, 40, green, 0.2f, 0.8f); // nearer than red right of x = 20
    QImage image = blank(40, 40);
    DepthBuffer depth(40, 40);
    rasterise(image, mesh, nullptr, &depth);
    EXPECT_EQ(image.pixel(5, 20), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(35, 20), qRgb(0, 255, 0));
    EXPECT_FLOAT_EQ(depth.nearness[20 * 40 + 5], 0.5f);

    // The same face again passes where it stands; a see-through one tints without
    // hiding what is drawn after it at the same nearness.
    Mesh again;
    square(again, 0, 40, faint, 0.5f, 0.5f);
    rasterise(image, again, nullptr, &depth);
    EXPECT_NEAR(qRed(image.pixel(5, 20)), 128, 1);
    EXPECT_FLOAT_EQ(depth.nearness[20 * 40 + 5], 0.5f);

    // Without a buffer, or a mesh without nearness, the last face drawn covers.
    QImage plain = blank(40, 40);
    rasterise(plain, mesh, nullptr);
    EXPECT_EQ(plain.pixel(5, 20), qRgb(0, 255, 0));
}

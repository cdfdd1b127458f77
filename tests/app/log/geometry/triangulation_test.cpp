#include "app/log/geometry/site_boundary.h"
#include "app/log/geometry/triangulation.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace drelk;

namespace {

std::vector<double> zeros(size_t n) { return std::vector<double>(n, 0.0); }

std::set<Triangle> sortedSet(const std::vector<Triangle>& triangles)
{
    std::set<Triangle> set;
    for (Triangle t : triangles) {
        std::sort(t.begin(), t.end());
        set.insert(t);
    }
    return set;
}

double triangleArea(const Surface& s, const Triangle& t)
{
    const QPointF a = s.points[size_t(t[0])], b = s.points[size_t(t[1])], c = s.points[size_t(t[2])];
    return std::abs((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x())) / 2;
}

std::vector<QPointF> randomPoints(quint32 seed, int n, double size)
{
    QRandomGenerator rng(seed);
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i)
        points.emplace_back(rng.generateDouble() * size, rng.generateDouble() * size);
    return points;
}

// A point of the set that lies strictly inside a triangle's circumcircle, by more than a
// relative tolerance; -1 when there is none.
int pointInsideCircumcircle(const Surface& s, const Triangle& t)
{
    const QPointF a = s.points[size_t(t[0])];
    const QPointF b = s.points[size_t(t[1])] - a, c = s.points[size_t(t[2])] - a;
    const double d = 2 * (b.x() * c.y() - b.y() * c.x());
    const double b2 = b.x() * b.x() + b.y() * b.y(), c2 = c.x() * c.x() + c.y() * c.y();
    const QPointF centre((c.y() * b2 - b.y() * c2) / d, (b.x() * c2 - c.x() * b2) / d);
    const double r2 = centre.x() * centre.x() + centre.y() * centre.y();
    for (size_t i = 0; i < s.points.size(); ++i) {
        if (int(i) == t[0] || int(i) == t[1] || int(i) == t[2])
            continue;
        const QPointF p = s.points[i] - a - centre;
        if (p.x() * p.x() + p.y() * p.y() < r2 * (1 - 1e-9))
            return int(i);
    }
    return -1;
}

} // namespace

TEST(Triangulation, SquareCasesGiveTheirExactTriangleOrder)
{
    const std::vector<QPointF> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(triangulate(square, zeros(4)).triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));

    std::vector<QPointF> centred = square;
    centred.emplace_back(0.5, 0.5);
    EXPECT_EQ(triangulate(centred, zeros(5)).triangles,
              (std::vector<Triangle>{{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}}));
}

TEST(Triangulation, MergesPointsThatAgreeToTheMillimetre)
{
    struct Case {
        QPointF a, b;
        size_t merged;
    };
    for (const Case& c : {Case{{0, 0}, {0.0004, 0}, 1}, Case{{0, 0}, {0.0006, 0}, 2},
                          Case{{0.0004, 0}, {0.0006, 0}, 2}, Case{{-0.0004, 0}, {0.0004, 0}, 1}}) {
        const auto [points, values] = mergeCoincident({c.a, c.b}, {1.0, 4.0});
        ASSERT_EQ(points.size(), c.merged) << c.b.x();
        if (c.merged == 1) {
            EXPECT_EQ(points[0], c.a);
            EXPECT_DOUBLE_EQ(values[0], 2.5);
        }
    }
}

TEST(Triangulation, CollinearOrMergedInputGivesNoTriangles)
{
    EXPECT_TRUE(triangulate({{0, 0}, {1, 1}, {2, 2}}, zeros(3)).isEmpty());
    const Surface merged = triangulate({{0, 0}, {0.0001, 0}, {1, 1}}, zeros(3));
    EXPECT_TRUE(merged.isEmpty());
    EXPECT_EQ(merged.points.size(), 2u);
    EXPECT_TRUE(triangulate(std::vector<QPointF>(200, QPointF(3, 4)), zeros(200)).isEmpty());
}

TEST(Triangulation, RandomPointSetsAreDelaunayAndCoverTheHull)
{
    for (quint32 seed = 1; seed <= 300; ++seed) {
        const int count = 3 + int(seed * 7 % 240);
        const double size = seed % 3 == 0 ? 0.5 : (seed % 3 == 1 ? 1000 : 250000);
        const Surface s = triangulate(randomPoints(seed, count, size), zeros(size_t(count)));
        const int n = int(s.points.size()); // points closer than a millimetre merge

        double area = 0;
        for (const Triangle& t : s.triangles) {
            area += triangleArea(s, t);
            ASSERT_EQ(pointInsideCircumcircle(s, t), -1) << "seed " << seed;
        }
        const std::vector<QPointF> hull = convexHull(s.points);
        EXPECT_NEAR(area, polygonArea(hull), polygonArea(hull) * 1e-9) << "seed " << seed;
        // Euler: a triangulation of n points with h on the hull has 2n - 2 - h triangles.
        EXPECT_EQ(s.triangles.size(), size_t(2 * n - 2 - int(hull.size()))) << "seed " << seed;
    }
}

TEST(Triangulation, LatticesOfCocircularPointsCoverTheHull)
{
    // Square lattices at the origin and on a project grid, straight, turned by 45 degrees
    // (hull edges then run parallel to the directions of the outer vertices) and turned
    // by other angles, so that rounding makes four points of a cell nearly co-circular.
    for (const double turn : {0.0, M_PI / 4, 0.3, 2.2}) {
        const QPointF origin = turn == 0.3 ? QPointF(0, 0) : QPointF(312345.678, 6123456.789);
        std::vector<QPointF> points;
        for (int j = 0; j < 20; ++j)
            for (int i = 0; i < 15; ++i)
                points.push_back(origin + QPointF(i * std::cos(turn) - j * std::sin(turn),
                                                  i * std::sin(turn) + j * std::cos(turn)));
        const Surface s = triangulate(points, zeros(points.size()));
        double area = 0;
        for (const Triangle& t : s.triangles) {
            area += triangleArea(s, t);
            EXPECT_EQ(pointInsideCircumcircle(s, t), -1) << "turn " << turn;
        }
        // Rounding on the project grid may leave hair-thin triangles along the hull.
        EXPECT_NEAR(area, 14.0 * 19.0, 1e-6) << "turn " << turn;
    }

    // An exact diagonal lattice: whole rows of ties with the outer vertices' half-planes.
    std::vector<QPointF> diagonal;
    for (int j = 0; j < 20; ++j)
        for (int i = 0; i < 15; ++i)
            diagonal.emplace_back(i + j, i - j);
    const Surface s = triangulate(diagonal, zeros(diagonal.size()));
    double area = 0;
    for (const Triangle& t : s.triangles)
        area += triangleArea(s, t);
    EXPECT_EQ(area, 2.0 * 14.0 * 19.0);
    EXPECT_EQ(s.triangles.size(), 2u * 14u * 19u);
}

// Large sets in layouts that lead the insertion's walk and cavities astray: uniform, a
// dense cluster beside sparse points, a sweep in coordinate order, a near-lattice of
// survey holes on a project grid. Every point must be a corner, no point may lie inside
// a circumcircle, and the triangles must not depend on the order the points come in.
TEST(Triangulation, LargeSetsAreDelaunayWithEveryPointACorner)
{
    enum class Layout { Uniform, Cluster, Sweep, ProjectGrid };
    struct Case {
        Layout layout;
        quint32 seed;
        int count;
    };
    for (const Case& c : {Case{Layout::Uniform, 21, 600}, Case{Layout::Cluster, 22, 500},
                          Case{Layout::Sweep, 23, 500}, Case{Layout::ProjectGrid, 24, 550}}) {
        QRandomGenerator rng(c.seed);
        std::vector<QPointF> points = randomPoints(c.seed, c.count, 1000);
        if (c.layout == Layout::Cluster)
            for (size_t i = 0; i < points.size(); i += 5)
                points[i] = QPointF(400, 700) + QPointF(rng.generateDouble(), rng.generateDouble()) * 10;
        if (c.layout == Layout::Sweep)
            std::sort(points.begin(), points.end(), [](QPointF l, QPointF r) { return l.x() < r.x(); });
        if (c.layout == Layout::ProjectGrid)
            for (size_t i = 0; i < points.size(); ++i)
                points[i] = QPointF(512300.0 + double(i % 25) * 20 + rng.generateDouble() * 3,
                                    6123400.0 + double(i / 25) * 20 + rng.generateDouble() * 3);
        const Surface s = triangulate(points, zeros(points.size()));
        ASSERT_EQ(s.points.size(), points.size()) << int(c.layout);

        std::vector<bool> corner(s.points.size(), false);
        for (const Triangle& t : s.triangles) {
            ASSERT_EQ(pointInsideCircumcircle(s, t), -1) << int(c.layout);
            for (int v : t)
                corner[size_t(v)] = true;
        }
        EXPECT_EQ(std::count(corner.begin(), corner.end(), false), 0) << int(c.layout);
        const std::vector<QPointF> hull = convexHull(s.points);
        EXPECT_EQ(s.triangles.size(), size_t(2 * int(s.points.size()) - 2 - int(hull.size()))) << int(c.layout);

        // The same points reversed: the triangles, in their own numbering, come out alike.
        const std::vector<QPointF> reversed(points.rbegin(), points.rend());
        std::vector<Triangle> back = triangulate(reversed, zeros(points.size())).triangles;
        const int last = int(points.size()) - 1;
        for (Triangle& t : back)
            for (int& v : t)
                v = last - v;
        EXPECT_EQ(sortedSet(back), sortedSet(s.triangles)) << int(c.layout);
    }
}

// Coordinates whose decisions overflow, points that coincide once shifted to the centre,
// and points that are not numbers: the insertion must neither read outside its lists nor
// loop, and what it answers must be triangles of the given points.
TEST(Triangulation, ExtremeCoordinatesGiveTrianglesOfThePointsOrNone)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<QPointF>> sets{
        {{1e300, 0}, {-1e300, 0}, {0, 1e300}, {5, 5}, {1e300, 1e300}},
        {{1.7e308, 0}, {-1.7e308, 0}, {0, 1.7e308}, {3, -1.7e308}, {-1.7e308, 1.7e308}},
        {{1e150, 1}, {1e150, 2}, {1e150 + 1e135, 3}, {0, 0}, {7, 7}},
        {{1e17, 0}, {1e17 + 16, 0}, {1e17, 16}, {1e17 + 32, 32}, {1e17 + 16, 16}},
        {{inf, 0}, {0, 0}, {1, 0}, {0, 1}, {nan, nan}, {1, 1}},
        {{-inf, inf}, {nan, 0}, {2, 2}},
    };
    for (size_t i = 0; i < sets.size(); ++i) {
        const Surface s = triangulate(sets[i], zeros(sets[i].size()));
        for (const Triangle& t : s.triangles)
            for (int v : t)
                ASSERT_TRUE(v >= 0 && size_t(v) < s.points.size()) << "set " << i;
    }
    // The points that are numbers are triangulated as if the others were not there.
    const Surface square = triangulate({{0, 0}, {nan, 1}, {1, 0}, {1, 1}, {inf, 0}, {0, 1}}, zeros(6));
    EXPECT_EQ(sortedSet(square.triangles).size(), 2u);
    for (const Triangle& t : square.triangles)
        for (int v : t)
            EXPECT_TRUE(v != 1 && v != 4);
}

TEST(Triangulation, AgreesWithQhull)
{
    const QString qdelaunay = QStandardPaths::findExecutable(QStringLiteral("qdelaunay"));
    if (qdelaunay.isEmpty())
        GTEST_SKIP() << "qdelaunay (Debian package qhull-bin) is not installed";
    for (quint32 seed : {11u, 12u, 13u, 14u, 15u}) {
        const int n = 50 + int(seed) * 30;
        const std::vector<QPointF> points = randomPoints(seed, n, 500);
        QByteArray input = "2\n" + QByteArray::number(n) + "\n";
        for (const QPointF& p : points)
            input += QByteArray::number(p.x(), 'g', 17) + ' ' + QByteArray::number(p.y(), 'g', 17) + '\n';
        QProcess qhull;
        qhull.start(qdelaunay, {QStringLiteral("i"), QStringLiteral("Qt")});
        ASSERT_TRUE(qhull.waitForStarted());
        qhull.write(input);
        qhull.closeWriteChannel();
        ASSERT_TRUE(qhull.waitForFinished(30000));
        const QList<QByteArray> lines = qhull.readAllStandardOutput().trimmed().split('\n');
        ASSERT_FALSE(lines.isEmpty());
        std::vector<Triangle> expected;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            ASSERT_EQ(f.size(), 3) << lines[i].toStdString();
            expected.push_back({f[0].toInt(), f[1].toInt(), f[2].toInt()});
        }
        ASSERT_EQ(qsizetype(expected.size()), lines[0].trimmed().toInt());
        EXPECT_EQ(sortedSet(triangulate(points, zeros(size_t(n))).triangles), sortedSet(expected)) << "seed " << seed;
    }
}

TEST(Triangulation, SurfaceValueAtAnswersFromTheFirstTriangle)
{
    const Surface s{.points = {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                    .values = {0, 10, 20, 30},
                    .triangles = {{0, 1, 2}, {0, 2, 3}}};
    EXPECT_DOUBLE_EQ(*s.valueAt({1, 0.5}), 15);
    EXPECT_DOUBLE_EQ(*s.valueAt({0, 0.5}), 15);
    EXPECT_DOUBLE_EQ(*s.valueAt({0.5, 0.5}), 10); // the shared edge: the first triangle answers
    EXPECT_FALSE(s.valueAt({1.5, 0.5}));
    EXPECT_FALSE(s.valueAt({-1e-6, 0.5}));
    EXPECT_EQ(Surface{}.range(), std::make_pair(HUGE_VAL, -HUGE_VAL));
    EXPECT_EQ(s.range(), std::make_pair(0.0, 30.0));
}

TEST(Triangulation, ValuesAtAnswersAsValueAtDoes)
{
    // Targets at corners, on edges (where the first triangle answers), inside, a hair
    // outside and well outside, on a surface far from the origin.
    const std::vector<QPointF> points = randomPoints(31, 400, 300);
    std::vector<QPointF> shifted;
    std::vector<double> values;
    for (const QPointF& p : points) {
        shifted.push_back(p + QPointF(512000, 6120000));
        values.push_back(p.x() * 0.01 - p.y() * 0.02);
    }
    const Surface s = triangulate(shifted, values);
    std::vector<QPointF> targets;
    for (const Triangle& t : s.triangles) {
        const QPointF a = s.points[size_t(t[0])], b = s.points[size_t(t[1])], c = s.points[size_t(t[2])];
        targets.insert(targets.end(), {a, (a + b) / 2, (a + b + c) / 3});
    }
    QRandomGenerator rng(32);
    for (int i = 0; i < 500; ++i)
        targets.push_back(QPointF(511900, 6119900) + QPointF(rng.generateDouble(), rng.generateDouble()) * 500);
    const QPointF corner = *std::min_element(s.points.begin(), s.points.end(),
                                             [](QPointF l, QPointF r) { return l.x() < r.x(); });
    targets.insert(targets.end(), {corner - QPointF(1e-7, 0), corner - QPointF(1, 0)});

    const std::vector<std::optional<double>> many = s.valuesAt(targets);
    ASSERT_EQ(many.size(), targets.size());
    int answered = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(many[i], s.valueAt(targets[i])) << i;
        answered += many[i].has_value();
    }
    EXPECT_GT(answered, int(3 * s.triangles.size()));
    EXPECT_LT(answered, int(targets.size()));
    EXPECT_TRUE(Surface{}.valuesAt(targets).size() == targets.size());
}

TEST(Triangulation, ConvexHull)
{
    EXPECT_EQ(convexHull({{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 1}}),
              (std::vector<QPointF>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}));
    EXPECT_EQ(convexHull({{3, 1}, {1, 5}}), (std::vector<QPointF>{{1, 5}, {3, 1}}));
    EXPECT_EQ(convexHull({{0, 0}, {1, 1}, {2, 2}, {1, 1}}), (std::vector<QPointF>{{0, 0}, {2, 2}}));
}

TEST(Triangulation, IdwSurface)
{
    const Surface two = idwSurface({{0, 0}, {10, 0}}, {1, 2}, 1);
    EXPECT_TRUE(two.isEmpty());
    EXPECT_EQ(two.points.size(), 2u);

    // Margin 0 keeps the nodes on the hull edges: the 61 x 61 nodes of the square all stay.
    const Surface square = idwSurface({{0, 0}, {60, 0}, {60, 60}, {0, 60}}, {1, 2, 3, 4}, 0);
    EXPECT_EQ(square.points.size(), 61u * 61u);
    EXPECT_EQ(square.triangles.size(), 2u * 60u * 60u);
    EXPECT_EQ(square.values[60], 2.0); // node (60, 0) sits on a data point
    EXPECT_NEAR(square.values[30 * 61 + 30], 2.5, 1e-12);

    // Collinear data with a margin keeps a band of nodes along the line.
    const double margin = 5;
    const Surface band = idwSurface({{0, 0}, {50, 0}, {100, 0}}, {1, 2, 3}, margin);
    EXPECT_FALSE(band.isEmpty());
    for (const QPointF& p : band.points)
        EXPECT_LE(distanceToSegment(p, {0, 0}, {100, 0}), margin + 1e-9);
}

// The camera's projection, the clips and ear clipping checked by numpy and shapely on
// random cases (outside_checks.py beside this file).
#include "app/log/scene3d/fence_camera.h"
#include "app/log/scene3d/fence_geometry.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using namespace drelk;

namespace {

// Runs one check of the script on the cases; it passes when the script exits 0.
void expectOutsideAgrees(const char* check, const kit::Json& cases)
{
    // The folder and the case file last until this function returns, which is after Python has
    // exited, and are then deleted.
    QTemporaryDir folder;
    QFile file(folder.filePath("cases.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(cases.dump()));
    // Closing writes out what the file still buffers, so Python reads the whole JSON.
    file.close();
    QProcess python;
    // Python's error text joins its normal output, so a traceback from the script shows in the
    // failure message below.
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start("/usr/bin/python3",
                 {QStringLiteral(DRELK_SOURCE_DIR "/tests/app/log/scene3d/outside_checks.py"), check, file.fileName()});
    // waitForFinished also gives false when Python could not be started, so a missing interpreter
    // fails here and not at the exit code. The limit is two minutes.
    ASSERT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAll().toStdString();
}

// generateDouble gives 0 up to but not including 1, so a draw of 0.25 between -5 and 5 comes out
// as -2.5.
double between(QRandomGenerator& random, double low, double high) { return low + random.generateDouble() * (high - low); }

kit::Json pointsJson(const std::vector<QPointF>& points)
{
    kit::Json out = kit::Json::array();
    for (const QPointF& p : points)
        out.push_back({p.x(), p.y()});
    return out;
}

// A ring of `n` (at least 4) corners round a random centre, turning either way; no two
// corners more than 0.9 of a half turn apart seen from the centre, so it is simple.
std::vector<QPointF> randomRing(QRandomGenerator& random, int n)
{
    const QPointF centre(between(random, -5, 5), between(random, -5, 5));
    std::vector<QPointF> ring;
    for (int i = 0; i < n; ++i) {
        // Corner i lies 0 to 0.8 of a step past its even place, so neighbours are 0.2 to 1.8 steps
        // apart. That keeps the corners in order round the centre, and with n = 4 the widest gap
        // is 1.8 / 4 = 0.45 of a turn.
        const double a = 2 * M_PI * (i + between(random, 0, 0.8)) / n;
        const double r = between(random, 0.5, 3);
        ring.push_back(centre + QPointF(r * std::cos(a), r * std::sin(a)));
    }
    if (random.bounded(2))
        std::reverse(ring.begin(), ring.end());
    return ring;
}

} // namespace

TEST(OutsideChecks, ProjectionAgreesWithANumpyLookAtAndPerspective)
{
    // The fixed seed draws the same 200 cameras and 1000 points on each run, so a failing case can
    // be repeated.
    QRandomGenerator random(7);
    kit::Json cases = kit::Json::array();
    for (int k = 0; k < 200; ++k) {
        const FenceCamera camera{.yaw = between(random, -7, 7), .pitch = between(random, FenceCamera::minPitch, FenceCamera::maxPitch),
                                 .distance = between(random, 1, 2000),
                                 .target = {between(random, -100, 100), between(random, -100, 100), between(random, -50, 50)}};
        const double width = between(random, 200, 2000), height = between(random, 150, 1200);
        for (int i = 0; i < 5; ++i) {
            // Points round the target, some of them behind the eye.
            const double spread = camera.distance * 1.5;
            // At distance 100 each offset runs from -150 to 150, further than the distance itself.
            const Vec3 point = camera.target + Vec3{between(random, -spread, spread), between(random, -spread, spread),
                                                    between(random, -spread, spread)};
            const auto projected = camera.project(point, width, height);
            // A point that project refuses is sent as null and not left out, so the script checks
            // the refusals as well.
            cases.push_back({{"yaw", camera.yaw}, {"pitch", camera.pitch}, {"distance", camera.distance},
                             {"target", {camera.target.x, camera.target.y, camera.target.z}}, {"width", width},
                             {"height", height}, {"point", {point.x, point.y, point.z}},
                             {"projected", projected ? kit::Json{projected->point.x(), projected->point.y(), projected->depth}
                                                     : kit::Json(nullptr)}});
        }
    }
    expectOutsideAgrees("projection", cases);
}

TEST(OutsideChecks, ClipsAgreeWithShapely)
{
    QRandomGenerator random(11);
    kit::Json cases = kit::Json::array();
    for (int k = 0; k < 300; ++k) {
        const std::vector<QPointF> ring = randomRing(random, 4 + int(random.bounded(12)));
        // Rings stay within -8 to 8 (centre up to 5, radius up to 3), so these ranges give slabs
        // and levels that cut a ring, miss it or take it whole.
        const double x0 = between(random, -9, 7), x1 = x0 + between(random, 0.1, 6), level = between(random, -9, 9);
        cases.push_back({{"ring", pointsJson(ring)}, {"x0", x0}, {"x1", x1}, {"slab", pointsJson(clipToSlab(ring, x0, x1))},
                         {"level", level}, {"below", pointsJson(clipBelow(ring, level))}});
    }
    expectOutsideAgrees("clips", cases);
}

TEST(OutsideChecks, EarClippedTrianglesCoverTheShoelaceArea)
{
    QRandomGenerator random(13);
    kit::Json cases = kit::Json::array();
    const auto add = [&cases](const std::vector<QPointF>& ring) {
        kit::Json triangles = kit::Json::array();
        for (const Triangle& t : earClip(ring))
            triangles.push_back({t[0], t[1], t[2]});
        cases.push_back({{"ring", pointsJson(ring)}, {"triangles", triangles}});
    };
    // An L of area 4 + 3 = 7, with one inward corner at (1, 1).
    add({{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}});
    // A U of area 30 - 6 = 24, whose notch gives two inward corners, (4, 2) and (2, 2).
    add({{0, 0}, {6, 0}, {6, 5}, {4, 5}, {4, 2}, {2, 2}, {2, 5}, {0, 5}});
    for (int k = 0; k < 300; ++k)
        add(randomRing(random, 4 + int(random.bounded(14))));
    expectOutsideAgrees("earclip", cases);
}

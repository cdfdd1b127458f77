/*
 * Tests how a fence scene becomes pixels and how a point on the screen finds a triangle again. The
 * small cases build scenes by hand and view them through a fixed camera, so the expected positions
 * follow from simple projection; the frame test runs the full path from fixture to scene builder
 * to painter to PNG file. Tests that look at text call pinFont first, because the default font is
 * shared by the whole process. Label positions are read back from the rendered image by searching
 * for dark pixels.
 */
#include "app/log/scene3d/fence_painter.h"
#include "app/log/scene3d/fence_shading.h"

#include "fence_fixture.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <gtest/gtest.h>

using namespace drelk;
using namespace drelk::test;

namespace {

const FenceColours colours{.surface = QColor("#F7F7F5"), .ink = QColor("#1F2328"), .muted = QColor("#6B7280"),
                           .accent = QColor("#2563EB")};

// Pins the default font to a packaged face so frames look the same on every machine.
void pinFont()
{
    // The static makes the fonts load once per process, while the check below runs on each call,
    // so a missing font fails every test that relies on it. addApplicationFont returns -1 when it
    // cannot load a file.
    static const bool pinned = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"));
        QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"));
        if (id >= 0)
            QGuiApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).value(0)));
        return id >= 0;
    }();
    EXPECT_TRUE(pinned);
}

// Writes the frame under the artefact folder, then has the external pngcheck program verify the
// file. The function must return void, because ASSERT_TRUE leaves it with a plain return.
void save(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/scene3d");
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    EXPECT_TRUE(image.save(path));
    QProcess pngcheck;
    pngcheck.setProcessChannelMode(QProcess::MergedChannels);
    pngcheck.start("pngcheck", {"-q", path});
    // This also fails when pngcheck is not installed, since a process that never started cannot
    // finish.
    ASSERT_TRUE(pngcheck.waitForFinished(30000));
    EXPECT_EQ(pngcheck.exitCode(), 0) << pngcheck.readAll().toStdString();
}

// The fields not named here keep their defaults, so a test sets colour only where it matters.
FenceTriangle flat(Vec3 a, Vec3 b, Vec3 c, const QString& kind, const QString& id = "t")
{
    return {.a = a, .b = b, .c = c, .kind = kind, .id = id};
}

// Each painter gets a texture cache of its own; Frames shares one instead, to count across
// painters.
FencePainter painterOf(FenceScene scene, FenceCamera camera)
{
    return {.scene = std::move(scene), .camera = camera, .colours = colours,
            .textures = std::make_shared<PatternTextures>(nullptr), .exaggeration = 5};
}

// Looking north at the plane y = 0 from 20 m south.
const FenceCamera southCamera{.yaw = 0, .pitch = 0, .distance = 20, .target = {}};

} // namespace

TEST(FenceShading, LightAndColours)
{
    // Three points on one line have no normal, so only the constant 0.62 is left. The level
    // triangle faces straight up and adds its share of the 0.38, about 0.908 in all.
    const FenceTriangle collinear = flat({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, "panel");
    EXPECT_DOUBLE_EQ(lightFactor(collinear), 0.62);
    const FenceTriangle level = flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "panel");
    EXPECT_NEAR(lightFactor(level), 0.62 + 0.38 * 0.7590139224351744, 1e-12);

    const QColor tinted = triangleColour(collinear, 0.62, true, true, true);
    EXPECT_NEAR(tinted.alphaF(), 0.22, 1e-3);
    EXPECT_EQ(tinted.blue(), 235);
    EXPECT_EQ(tinted.red(), 158); // 0.62 · 255 = 158.1
    EXPECT_EQ(triangleColour(flat({}, {}, {}, "ground"), 1, false, true, false).rgba(), qRgba(0x9C, 0xAF, 0x88, 115));

    // Only # with exactly six hex digits, in either case, is read as a colour. The short form, the
    // form with alpha and the one without # fall back to B8A58A.
    const std::vector<std::pair<const char*, QRgb>> cases{
        {"#12ab3C", 0xff12ab3c}, {"12ab3c", 0xffB8A58A}, {"#123", 0xffB8A58A}, {"#12ab3c00", 0xffB8A58A}};
    for (const auto& [text, rgb] : cases) {
        FenceTriangle t = collinear;
        t.colour = QString(text);
        EXPECT_EQ(triangleColour(t, 1, false, false, false).rgba(), rgb) << text;
    }
    FenceTriangle surface = flat({}, {}, {}, "surface");
    // A surface has a different fallback from a panel: its red is 0xD9, or 217.
    surface.colour = "bad";
    const QColor s = triangleColour(surface, 0.5, false, true, false);
    EXPECT_EQ(s.red(), 0x6D); // 0xD9 · 0.5 = 108.5, halves away from zero
    EXPECT_NEAR(s.alphaF(), 0.15, 3e-3);
}

TEST(FencePainter, PickNearestAndBehindUnpickable)
{
    // Two panels sharing the edge x = 0, the right one nearer; ground in front of both.
    FenceScene scene{.triangles = {flat({-2, 0, -2}, {0, 0, -2}, {0, 0, 2}, "panel", "far"),
                                   flat({0, -1, -2}, {2, -1, 2}, {0, -1, 2}, "panel", "near"),
                                   flat({-5, -3, -5}, {5, -3, -5}, {0, -3, 5}, "ground", "")},
                     .origin = {}, .min = {-5, -3, -5}, .max = {5, 0, 5}, .labels = {}, .units = {}};
    const FencePainter painter = painterOf(scene, southCamera);
    const QSizeF size(400, 300);
    // The result is dereferenced unchecked, so this may only be given points in front of the eye.
    const auto at = [&](Vec3 v) { return southCamera.project(v, size.width(), size.height())->point; };
    // On the shared edge both panels are hit, at 19 m and 20 m from the eye, and the nearer wins.
    // The ground at y = -3 covers the spot too but cannot be picked.
    const auto edge = painter.pick(at({0, -1, 0.5}), size);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->triangle.id, "near");
    EXPECT_NEAR(edge->point.x, 0, 1e-9);
    EXPECT_NEAR(edge->point.z, 0.5, 1e-9);
    const auto far = painter.hit(at({-1, 0, -1}), size);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->id, "far");
    EXPECT_EQ(far->kind, "panel");
    // Here the ray meets the ground alone, so nothing is found.
    EXPECT_FALSE(painter.pick(at({-4, -3, -4.5}), size));
    EXPECT_FALSE(painter.pick({1, 1}, size));

    // A triangle with a corner behind the eye is neither drawn nor picked.
    FenceScene behind = scene;
    // The corner at y = -40 is 20 m behind the eye. The scene's box stays the same, so the two
    // frames compared below can differ only by this triangle.
    behind.triangles = {flat({-2, 0, -2}, {0, -40, -2}, {0, 0, 2}, "panel", "behind")};
    const FencePainter hidden = painterOf(behind, southCamera);
    EXPECT_FALSE(hidden.pick(at({-0.5, 0, 0}), size));
    FenceScene none = behind;
    none.triangles.clear();
    EXPECT_EQ(hidden.render(size), painterOf(none, southCamera).render(size));
}

TEST(FencePainter, BoxTextsAndNorth)
{
    pinFont();
    FenceScene scene{.triangles = {flat({-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, "panel")},
                     .origin = {1000, 2000, 50}, .min = {-10, -10, 0}, .max = {10, 10, 0}, .labels = {},
                     .units = {}};
    const FenceCamera camera = fitCamera(scene);
    const CameraBasis basis = camera.basis(800, 600);
    // The box has no height yet, so only its four ground corners are labelled, each as origin plus
    // offset: 1000 - 10 gives E 990.
    const auto flatTexts = boxTexts(scene, basis, 5);
    ASSERT_EQ(flatTexts.size(), 4u);
    EXPECT_EQ(flatTexts[0].text, "E 990\nN 1990");
    EXPECT_EQ(flatTexts[3].text, "E 1010\nN 2010");
    // With height, two level texts join. Scene heights are exaggerated and have to be divided
    // back: 50 + 10 / 5 = 52.
    scene.max.z = 10;
    const auto texts = boxTexts(scene, basis, 5);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[4].text, "RL 50.0");
    EXPECT_EQ(texts[5].text, "RL 52.0");
    EXPECT_TRUE(texts[5].right);

    // Straight down along a vertical line north still shows; seen from below the
    // target it does not project apart, and the arrow points up.
    const FenceCamera plan = camera.copyWith({.yaw = 0, .pitch = 1.5697963267948967});
    // Screen y grows downwards, so north at the top of a plan is close to -1.
    EXPECT_LT(northDirection(scene, plan, plan.basis(800, 600)).y(), -0.99);
    const FenceCamera inside{.yaw = 0, .pitch = 0, .distance = 0, .target = {}};
    EXPECT_EQ(northDirection(scene, inside, inside.basis(800, 600)), QPointF(0, -1));
    // With a default camera and a tiny scene the test point lies 0.05 north.
    const FenceScene tiny{.triangles = {}, .origin = {}, .min = {}, .max = {0.1, 0, 0}, .labels = {}, .units = {}};
    const FenceCamera standard = FenceCamera::fromJson(nullptr);
    const QPointF d = northDirection(tiny, standard, standard.basis(800, 600));
    const auto a = standard.project({}, 800, 600), b = standard.project({0, 0.05, 0}, 800, 600);
    const QPointF v = (b->point - a->point) / std::hypot((b->point - a->point).x(), (b->point - a->point).y());
    EXPECT_NEAR(d.x(), v.x(), 1e-9);
    EXPECT_NEAR(d.y(), v.y(), 1e-9);
}

TEST(PatternTextures, DrawsEachCodeOnce)
{
    PatternTextures textures(nullptr);
    const qint64 first = textures.of("clay").cacheKey();
    // An equal cache key means the stored image came back and was not drawn again.
    EXPECT_EQ(textures.of("clay").cacheKey(), first);
    // A code without a pattern still yields a full tile and takes a place in the cache.
    EXPECT_EQ(textures.of("unknown code").size(), QSize(48, 48));
    EXPECT_EQ(textures.count(), 2);
    textures.dispose();
    EXPECT_EQ(textures.count(), 0);
}

TEST(FencePainter, Frames)
{
    pinFont();
    const FenceSettings settings{.water = true};
    const FenceScene scene = buildFenceScene(fenceHoles(), fenceSections(), settings);
    const auto textures = std::make_shared<PatternTextures>(nullptr);
    // Name, pitch, yaw. The plan stops just short of π/2, the exact vertical that BoxTextsAndNorth
    // covers.
    const std::vector<std::tuple<const char*, double, double>> presets{
        {"plan", 1.5697, 0.0}, {"south", 0.12, 0.0}, {"east", 0.12, -1.5707963267948966}, {"oblique", 0.5, -0.6}};
    for (const auto& [name, pitch, yaw] : presets) {
        const FencePainter painter{.scene = scene, .camera = fitCamera(scene, pitch, yaw), .colours = colours,
                                   .textures = textures, .exaggeration = settings.exaggeration};
        save(painter.render({960, 600}), QStringLiteral("fence_%1").arg(name));
    }
    const FencePainter special{.scene = scene, .camera = fitCamera(scene), .colours = colours,
                               .textures = textures, .exaggeration = settings.exaggeration,
                               .faded = {"CLAY"}, .highlight = QStringLiteral("bh2")};
    save(special.render({960, 600}), "fence_faded_highlight");
    save(special.render({960, 600}, 2), "fence_faded_highlight_x2");
    // The fixture's three legends, each drawn once although five painters used the cache over six
    // renders.
    EXPECT_EQ(textures->count(), 3);
}

// The box of the ink-dark pixels (the labels' letters) within `around`, or an empty box.
QRect inkIn(const QImage& image, const QRect& around)
{
    // The area is clamped to the image, so a search may reach past its edge. Red alone decides:
    // ink has 31, muted 107 and the surface 247. The accent, with 37, would count as ink too.
    QRect box;
    for (int y = std::max(0, around.top()); y <= std::min(image.height() - 1, around.bottom()); ++y)
        for (int x = std::max(0, around.left()); x <= std::min(image.width() - 1, around.right()); ++x)
            if (QColor(image.pixel(x, y)).red() < 70)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Every hole label stands centred above its point, close labels overlapping rather than
// moved or left out, and a label at the view's edge is cut there rather than moved in.
TEST(FencePainter, LabelsStandCentredAboveTheirPoints)
{
    pinFont();
    const QSizeF view(960, 600);
    const CameraBasis basis = southCamera.basis(view.width(), view.height());
    // Pixels per metre at the target's depth; it holds only for points with y = 0.
    const double perMetre = basis.project({1, 0, 0})->point.x() - basis.project({0, 0, 0})->point.x();
    const auto sceneOf = [](std::vector<FenceLabel> labels) {
        FenceScene scene;
        // The box shrinks to one point 100 m below the target, far from the labels at z = 0.
        scene.min = scene.max = {0, 0, -100};
        scene.labels = std::move(labels);
        return scene;
    };
    const QImage one = painterOf(sceneOf({{.at = {0, 0, 0}, .text = "BH1", .uuid = "a"}}), southCamera).render(view);
    const QRect alone = inkIn(one, QRect(380, 200, 200, 200));
    ASSERT_FALSE(alone.isEmpty());
    // The point projects to the view's centre, (480, 300). The added 0.5 turns a pixel's index
    // into the position of its middle.
    EXPECT_NEAR(alone.center().x() + 0.5, 480, 1.5) << "centred across its point";
    EXPECT_LE(alone.bottom(), 300);
    EXPECT_GE(alone.bottom(), 290) << "standing on its point";

    // Two labels at one point are both drawn there, over each other.
    const auto dark = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += QColor(image.pixel(x, y)).red() < 70;
        return n;
    };
    const FenceLabel wide{.at = {0, 0, 0}, .text = "WW1000", .uuid = "b"};
    const QImage wider = painterOf(sceneOf({wide}), southCamera).render(view);
    const QImage both = painterOf(sceneOf({{.at = {0, 0, 0}, .text = "BH1", .uuid = "a"}, wide}), southCamera).render(view);
    // The joint box shows that neither label moved. The larger dark count shows that BH1 was drawn
    // as well, which the box alone could miss because WW1000 is wider.
    EXPECT_EQ(inkIn(both, QRect(380, 200, 200, 200)), inkIn(wider, QRect(380, 200, 200, 200)) | alone);
    EXPECT_GT(dark(both), dark(wider));
    // At the right edge it is cut there, still centred on its point.
    const QImage edge = painterOf(sceneOf({{.at = {(955 - 480) / perMetre, 0, 0}, .text = "BH1", .uuid = "a"}}), southCamera)
                            .render(view);
    const QRect cut = inkIn(edge, QRect(860, 200, 100, 200));
    EXPECT_NEAR(cut.left(), 955 - alone.width() / 2.0, 2);
    EXPECT_GE(cut.right(), 957) << "reaching the edge";
}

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

void save(const QImage& image, const QString& name)
{
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/scene3d");
    QDir().mkpath(folder);
    const QString path = folder + "/" + name + ".png";
    EXPECT_TRUE(image.save(path));
    QProcess pngcheck;
    pngcheck.setProcessChannelMode(QProcess::MergedChannels);
    pngcheck.start("pngcheck", {"-q", path});
    ASSERT_TRUE(pngcheck.waitForFinished(30000));
    EXPECT_EQ(pngcheck.exitCode(), 0) << pngcheck.readAll().toStdString();
}

FenceTriangle flat(Vec3 a, Vec3 b, Vec3 c, const QString& kind, const QString& id = "t")
{
    return {.a = a, .b = b, .c = c, .kind = kind, .id = id};
}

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
    const FenceTriangle collinear = flat({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, "panel");
    EXPECT_DOUBLE_EQ(lightFactor(collinear), 0.62);
    const FenceTriangle level = flat({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "panel");
    EXPECT_NEAR(lightFactor(level), 0.62 + 0.38 * 0.7590139224351744, 1e-12);

    const QColor tinted = triangleColour(collinear, 0.62, true, true, true);
    EXPECT_NEAR(tinted.alphaF(), 0.22, 1e-3);
    EXPECT_EQ(tinted.blue(), 235);
    EXPECT_EQ(tinted.red(), 158); // 0.62 · 255 = 158.1
    EXPECT_EQ(triangleColour(flat({}, {}, {}, "ground"), 1, false, true, false).rgba(), qRgba(0x9C, 0xAF, 0x88, 115));

    const std::vector<std::pair<const char*, QRgb>> cases{
        {"#12ab3C", 0xff12ab3c}, {"12ab3c", 0xffB8A58A}, {"#123", 0xffB8A58A}, {"#12ab3c00", 0xffB8A58A}};
    for (const auto& [text, rgb] : cases) {
        FenceTriangle t = collinear;
        t.colour = QString(text);
        EXPECT_EQ(triangleColour(t, 1, false, false, false).rgba(), rgb) << text;
    }
    FenceTriangle surface = flat({}, {}, {}, "surface");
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
    const auto at = [&](Vec3 v) { return southCamera.project(v, size.width(), size.height())->point; };
    const auto edge = painter.pick(at({0, -1, 0.5}), size);
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->triangle.id, "near");
    EXPECT_NEAR(edge->point.x, 0, 1e-9);
    EXPECT_NEAR(edge->point.z, 0.5, 1e-9);
    const auto far = painter.hit(at({-1, 0, -1}), size);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->id, "far");
    EXPECT_EQ(far->kind, "panel");
    EXPECT_FALSE(painter.pick(at({-4, -3, -4.5}), size));
    EXPECT_FALSE(painter.pick({1, 1}, size));

    // A triangle with a corner behind the eye is neither drawn nor picked.
    FenceScene behind = scene;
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
    const auto flatTexts = boxTexts(scene, basis, 5);
    ASSERT_EQ(flatTexts.size(), 4u);
    EXPECT_EQ(flatTexts[0].text, "E 990\nN 1990");
    EXPECT_EQ(flatTexts[3].text, "E 1010\nN 2010");
    scene.max.z = 10;
    const auto texts = boxTexts(scene, basis, 5);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[4].text, "RL 50.0");
    EXPECT_EQ(texts[5].text, "RL 52.0");
    EXPECT_TRUE(texts[5].right);

    // Straight down along a vertical line north still shows; seen from below the
    // target it does not project apart, and the arrow points up.
    const FenceCamera plan = camera.copyWith({.yaw = 0, .pitch = 1.5697963267948967});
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
    EXPECT_EQ(textures.of("clay").cacheKey(), first);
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
    EXPECT_EQ(textures->count(), 3);
}

// Labels of holes that stand close in the view, like the upload's "SWS2B101_C" and
// "3854_C", are thinned or moved so that none covers another, and a label near the
// view's edge is moved inside it rather than cut.
TEST(FencePainter, LabelsNeverOverlapAndStayInsideTheView)
{
    const QSizeF view(400, 300);
    const QSizeF name(78, 16), shortName(46, 16);
    struct Case {
        const char* what;
        std::vector<std::optional<ViewPoint>> points;
        std::vector<QSizeF> sizes;
        std::optional<std::size_t> highlighted;
        std::size_t shown;
    } cases[]{
        {"two close holes: the farther goes below",
         {ViewPoint{{200, 150}, 5}, ViewPoint{{230, 150}, 3}}, {name, shortName}, std::nullopt, 2},
        {"at the right edge: moved in", {ViewPoint{{396, 150}, 5}}, {name}, std::nullopt, 1},
        {"at the top edge: moved in", {ViewPoint{{60, 3}, 5}}, {name}, std::nullopt, 1},
        {"outside the view or not projected: left out",
         {ViewPoint{{420, 150}, 5}, std::nullopt}, {name, name}, std::nullopt, 0},
        {"a heap of twenty at one point: thinned", std::vector<std::optional<ViewPoint>>(20, ViewPoint{{200, 150}, 4}),
         std::vector<QSizeF>(20, name), std::nullopt, 2},
        {"the highlighted one is shown over the heap", std::vector<std::optional<ViewPoint>>(20, ViewPoint{{200, 150}, 4}),
         std::vector<QSizeF>(20, name), std::size_t{12}, 3},
    };
    for (const Case& c : cases) {
        const std::vector<PlacedLabel3d> placed = placeLabels3d(c.points, c.sizes, view, c.highlighted);
        EXPECT_EQ(placed.size(), c.shown) << c.what;
        const std::size_t spaced = c.highlighted ? placed.size() - 1 : placed.size();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            EXPECT_TRUE(QRectF(QPointF(0, 0), view).contains(placed[i].box)) << c.what;
            EXPECT_EQ(placed[i].box.size(), c.sizes[placed[i].index]) << c.what;
            for (std::size_t j = i + 1; j < spaced; ++j)
                EXPECT_FALSE(placed[i].box.intersects(placed[j].box)) << c.what << " " << i << " " << j;
        }
        if (c.highlighted) {
            ASSERT_FALSE(placed.empty());
            EXPECT_EQ(placed.back().index, *c.highlighted) << c.what;
        }
    }
    // The nearer of two close holes keeps the place above its point.
    const auto two = placeLabels3d({ViewPoint{{200, 150}, 5}, ViewPoint{{230, 150}, 3}}, {name, shortName}, view, {});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].index, 1u);
    EXPECT_EQ(two[0].box, QRectF(230 - 23, 150 - 16, 46, 16));
    EXPECT_EQ(two[1].box, QRectF(200 - 39, 150 + 4, 78, 16));
}

// The site scene from a hand-made model: a 3 × 3 grid of nodes 10 m apart (eight
// triangles) carrying three keys, holes, water points and a surface.

#include "app/log/geometry/terrain_surface.h"
#include "app/log/site3d/site_scene.h"

#include <gtest/gtest.h>

using namespace drelk;

namespace {

const StrataKey fill{StrataKeyKind::unit, "FILL"}, clay{StrataKeyKind::unit, "CLAY"},
    sand{StrataKeyKind::legend, "sand"};

// Ground at 10; FILL from 10, CLAY from 8, sand from 5 down to the base at 0.
SiteModel gridModel()
{
    SiteModel model;
    model.column.keys = {fill, clay, sand};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            model.nodes.emplace_back(i * 10.0, j * 10.0);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const int a = j * 3 + i;
            model.triangles.push_back({a, a + 1, a + 4});
            model.triangles.push_back({a, a + 4, a + 3});
        }
    model.ground.assign(9, 10.0);
    model.base.assign(9, 0.0);
    for (const auto& [key, level] : {std::pair{fill, 10.0}, {clay, 8.0}, {sand, 5.0}})
        model.tops.push_back({key, std::vector<std::optional<double>>(9, level)});
    return model;
}

ModelHole hole(QString uuid, QPointF plan, double ground = 10)
{
    ModelHole h{.uuid = uuid, .identifier = uuid.toUpper(), .plan = plan, .groundLevel = ground, .depth = 10,
                .layers = {}, .trajectory = {}, .firstTops = {}};
    h.layers = {{.uuid = uuid + "-1", .key = fill, .top = 0, .bottom = 2, .graphicPattern = "made_ground",
                 .classificationCode = "FILL"},
                {.uuid = uuid + "-2", .key = std::nullopt, .top = 2, .bottom = 5, .graphicPattern = "clay",
                 .classificationCode = "CL"}};
    return h;
}

struct Built {
    std::vector<ModelHole> holes{};
    SiteModel model = gridModel();
    Site3dSettings settings{};
    std::optional<std::vector<QPointF>> slice{};
    QHash<StrataKey, SiteStyle> styles{{fill, {.colour = "#8C6D46", .label = "Fill", .legend = "made_ground"}}};
    std::vector<SiteSurface> surfaces{};
    std::vector<WaterPoint> water{};

    FenceScene scene() const { return buildSiteScene({holes, model, settings, slice, styles, surfaces, water}); }
};

int count(const FenceScene& scene, const QString& kind, const QString& id = {})
{
    return static_cast<int>(std::count_if(scene.triangles.begin(), scene.triangles.end(), [&](const FenceTriangle& t) {
        return t.kind == kind && (id.isEmpty() || t.id == id);
    }));
}

} // namespace

TEST(SiteSceneTest, EmptyInputsGiveTheSmallBox)
{
    const SiteModel empty;
    const std::vector<ModelHole> holes;
    const Site3dSettings settings;
    const std::optional<std::vector<QPointF>> slice;
    const QHash<StrataKey, SiteStyle> styles;
    const std::vector<SiteSurface> surfaces;
    const std::vector<WaterPoint> water;
    const FenceScene scene = buildSiteScene({holes, empty, settings, slice, styles, surfaces, water});
    EXPECT_TRUE(scene.triangles.empty());
    EXPECT_EQ(scene.min, (Vec3{-5, -5, -1}));
    EXPECT_EQ(scene.max, (Vec3{5, 5, 1}));
    EXPECT_EQ(scene.origin, (Vec3{0, 0, 0}));
}

TEST(SiteSceneTest, SolidsWallsGroundAndExplode)
{
    Built built;
    built.settings = built.settings.copyWith({.exaggeration = 1, .explode = 2});
    const FenceScene scene = built.scene();
    EXPECT_EQ(scene.units, (QStringList{"unit:FILL", "unit:CLAY", "legend:sand"}));
    // Eight top faces and sixteen walls on the eight edges of the border, per key.
    EXPECT_EQ(count(scene, "solid", "unit:FILL"), 8 + 16);
    EXPECT_EQ(count(scene, "ground"), 8);
    // Explode 2 over three keys lifts them 4, 2 and 0 m; the ground stays.
    const auto topOf = [&](const QString& id) {
        for (const FenceTriangle& t : scene.triangles)
            if (t.id == id)
                return t.a.z;
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(topOf("unit:FILL"), 10 + 4);
    EXPECT_DOUBLE_EQ(topOf("unit:CLAY"), 8 + 2);
    EXPECT_DOUBLE_EQ(topOf("legend:sand"), 5);
    const auto fillFace = std::find_if(scene.triangles.begin(), scene.triangles.end(),
                                       [](const FenceTriangle& t) { return t.id == "unit:FILL"; });
    EXPECT_EQ(fillFace->colour, QString("#8C6D46"));
    EXPECT_FALSE(fillFace->legend);

    // A key thinner than 1 mm at every corner is left out; hidden keys too.
    built.model.tops[1].levels.assign(9, 5.0005);
    built.settings = built.settings.copyWith({.hidden = QStringList{"unit:FILL"}});
    const FenceScene thinner = built.scene();
    EXPECT_EQ(thinner.units, QStringList{"legend:sand"});
    // Thin at one corner only: the triangles stay.
    built.model.tops[1].levels[0] = 5.5;
    EXPECT_EQ(built.scene().units, (QStringList{"unit:CLAY", "legend:sand"}));
}

TEST(SiteSceneTest, CutLowersTopsDropsGroundAndSticks)
{
    Built built;
    built.holes = {hole("h1", {5, 5})};
    built.settings = built.settings.copyWith({.exaggeration = 1, .cutAbove = std::optional(7.0)});
    const FenceScene scene = built.scene();
    EXPECT_EQ(count(scene, "ground"), 0);
    // FILL's base (8) is above the cut everywhere: gone. CLAY's top is capped at 7.
    EXPECT_EQ(scene.units, (QStringList{"unit:CLAY", "legend:sand"}));
    for (const FenceTriangle& t : scene.triangles)
        EXPECT_LE(std::max({t.a.z, t.b.z, t.c.z}), 7 + 1e-9) << t.kind.toStdString();
    // The stick of the first layer (8 to 10 m RL) is above the cut; the second stays.
    EXPECT_EQ(count(scene, "stick"), 8);
}

TEST(SiteSceneTest, SliceWaterSurfacesAndSticks)
{
    Built built;
    built.holes = {hole("in", {25, 0}), hole("edge", {0, 25}), hole("out", {0, 25.5})};
    built.slice = std::vector<QPointF>{{-100, 0}, {100, 0}};
    // 25 m off the line is in, 25.5 m out.
    const FenceScene sliced = built.scene();
    QStringList labels;
    for (const FenceLabel& label : sliced.labels)
        labels << label.text;
    EXPECT_EQ(labels, (QStringList{"IN", "EDGE"}));
    EXPECT_EQ(count(sliced, "ground"), 8); // every node is within 20 m
    EXPECT_EQ(count(sliced, "stick", "in"), 16);

    // A one-point line slices nothing.
    built.slice = std::vector<QPointF>{{0, 0}};
    EXPECT_EQ(built.scene().labels.size(), 3u);

    built.slice.reset();
    built.water = {{{0, 0}, 7}, {{20, 0}, 7.5}};
    EXPECT_EQ(count(built.scene(), "water"), 0);
    built.water.push_back({{10, 20}, 8});
    EXPECT_EQ(count(built.scene(), "water"), 1);

    const TerrainSurface survey("s-1", "Survey", SurfaceRole::ground, {{0, 0}, {20, 0}, {0, 20}}, {9, 9, 9}, {{0, 1, 2}});
    built.surfaces = {{.colour = "#8B5E34", .surface = &survey}};
    EXPECT_GT(count(built.scene(), "surface", "surface:s-1"), 0);
    built.settings = built.settings.copyWith({.hidden = QStringList{"surface:s-1"}});
    EXPECT_EQ(count(built.scene(), "surface"), 0);

    // Sticks by symbol take the layer's code; a hidden key drops only its own layers.
    built.settings = built.settings.copyWith({.colourBy = ColourBy::symbol, .hidden = QStringList{"unit:FILL"}});
    const FenceScene bySymbol = built.scene();
    EXPECT_EQ(count(bySymbol, "stick", "in"), 8);
    for (const FenceTriangle& t : bySymbol.triangles) {
        if (t.kind == "stick") {
            EXPECT_EQ(t.colour, QString("#4FA59B"));
        }
    }
}

// The slice of a 96 m section in a site 40 km across: its columns are sized to the slice,
// so holes a few metres apart stand apart; without the slice they are a tenth of the
// holes' spacing wide, not a 250th of the site (320 m squares over holes 6.4 m apart).
TEST(SiteSceneTest, SliceColumnsAreSizedToTheSlice)
{
    Built built;
    built.model = SiteModel{};
    for (int i = 0; i < 16; ++i)
        built.holes.push_back(hole(QStringLiteral("row%1").arg(i), {1000 + 6.4 * i, 500}));
    built.holes.push_back(hole("west", {-20000, 0}));
    built.holes.push_back(hole("east", {20000, 0}));
    const auto width = [](const FenceScene& scene, const QString& id) {
        double lo = 1e300, hi = -1e300;
        for (const FenceTriangle& t : scene.triangles)
            if (t.kind == "stick" && t.id == id)
                for (const Vec3& p : {t.a, t.b, t.c}) {
                    lo = std::min(lo, p.y);
                    hi = std::max(hi, p.y);
                }
        return hi - lo;
    };
    built.slice = std::vector<QPointF>{{1000, 500}, {1096, 500}};
    const FenceScene sliced = built.scene();
    EXPECT_EQ(sliced.labels.size(), 16u);
    EXPECT_NEAR(width(sliced, "row3"), 2 * 96.0 / 250, 1e-9);
    EXPECT_LT(sliced.max.x - sliced.min.x, 100);
    built.slice.reset();
    EXPECT_NEAR(width(built.scene(), "row3"), 2 * 6.4 / 10, 1e-6);
}

TEST(SiteSceneTest, SymbolColours)
{
    for (const auto& [code, colour] : std::vector<std::pair<std::optional<QString>, QString>>{
             {QString("CL"), "#4FA59B"}, {QString("cl "), "#4FA59B"}, {QString("FILL"), "#8C8C5A"},
             {QString("  "), "#B8B8B8"}, {std::nullopt, "#B8B8B8"}})
        EXPECT_EQ(symbolColour(code), colour) << code.value_or("none").toStdString();
}

// The model's ground stands on the imported ground surface at one level: where that
// surface is drawn it alone is drawn (both would show through each other in patches);
// hidden, or a surface of another role, the model's ground is drawn there again.
TEST(SiteSceneTest, TheGroundUnderAShownGroundSurfaceIsDrawnOnce)
{
    Built built;
    // Over the grid's south-west cell only (10 m × 10 m), at the ground's level.
    const TerrainSurface survey = TerrainSurface::grid("s-1", "Survey", SurfaceRole::ground, {-1, -1}, 12, 2, 2,
                                                       {10.0, 10.0, 10.0, 10.0});
    const TerrainSurface design = TerrainSurface::grid("s-2", "Dig", SurfaceRole::design, {-1, -1}, 12, 2, 2,
                                                       {10.0, 10.0, 10.0, 10.0});
    const int all = count(built.scene(), "ground");
    ASSERT_EQ(all, 8);
    struct Case {
        const char* what;
        const TerrainSurface* surface;
        QStringList hidden;
        int ground;
    } cases[]{
        {"the ground surface shown: the two triangles under it are its own", &survey, {}, 6},
        {"the ground surface hidden", &survey, {"surface:s-1"}, 8},
        {"a design surface", &design, {}, 8},
    };
    for (const Case& c : cases) {
        built.surfaces = {{.colour = "#8B5E34", .surface = c.surface}};
        built.settings = Site3dSettings{}.copyWith({.hidden = c.hidden});
        EXPECT_EQ(count(built.scene(), "ground"), c.ground) << c.what;
    }
}

// The site map frame: golden frames of each layer (written as artefacts and compared with
// tolerance), the rules of the layers, and the frame's own calculations.

#include "app/sitemap/contours.h"
#include "tests/app/sitemap/painter/site_map_scenes.h"

#include <QDir>
#include <QPicture>
#include <thread>
#include <gtest/gtest.h>

using namespace drelk;
using namespace drelk_testing;

namespace {

SiteMapFrame holesScene()
{
    SiteMapFrame f = baseFrame();
    f.holes = {hole("BH01", "borehole", "complete", {990, 2010}), hole("BH02", "borehole", "planned", {1010, 2012}),
               hole("TP01", "trial_pit", "in_progress", {995, 1990}), hole("CPT1", "cpt", "complete", {1030, 1995}),
               hole("MW1", "monitoring_well", "in_progress", {970, 2000}), hole("BH03", "borehole", "suspended", {1040, 2030}),
               hole("BH04", "borehole", "complete", {1042, 2030}), SiteHole{.uuid = "unplaced", .identifier = "NOWHERE"}};
    f.selectedUuid = "BH01";
    f.holeLabel = [](const SiteHole& h) -> std::optional<QString> {
        return h.identifier.startsWith("BH") ? std::optional(QStringLiteral("12.35")) : std::nullopt;
    };
    return f;
}

SiteMapFrame planScene()
{
    SiteMapFrame f = baseFrame();
    QImage picture(160, 100, QImage::Format_RGB32);
    QPainter p(&picture);
    p.fillRect(picture.rect(), QColor(0xFFF6E7B0));
    p.setPen(QPen(QColor(0xFF203060), 3));
    p.drawRect(picture.rect().adjusted(2, 2, -3, -3));
    p.drawLine(0, 0, 160, 100);
    p.fillRect(QRect(10, 10, 30, 20), QColor(0xFFC03030));
    p.end();
    // Turned 20 degrees, 0.5 m a pixel, the top-left corner at (970, 2025).
    const double a = 20 * M_PI / 180;
    f.plan = SitePlan{.uuid = "plan", .width = 160, .height = 100,
                      .anchors = {{QPointF(0, 0), QPointF(970, 2025)},
                                  {QPointF(160, 0), QPointF(970 + 80 * std::cos(a), 2025 + 80 * std::sin(a))}},
                      .opacity = 0.8};
    f.planImage = picture;
    f.holes = {hole("BH01", "borehole", "complete", {1000, 2000})};
    return f;
}

SiteMapFrame overlayScene()
{
    SiteMapFrame f = baseFrame();
    SiteOverlay overlay{.uuid = "o", .name = "Survey"};
    overlay.layers = {{"ROADS", "#FF0000", true}, {"HIDDEN", "#00FF00", false}, {"BAD", "not a colour", true}};
    overlay.lines = {{false, 0, {{920, 1960}, {1000, 1980}, {1080, 1970}}},
                     {true, 2, {{980, 2010}, {1020, 2010}, {1020, 2030}, {980, 2030}}},
                     {false, 1, {{920, 2000}, {1080, 2000}}},
                     {false, 7, {{920, 2005}, {1080, 2005}}}};
    overlay.texts = {{{930, 2040}, 2.5, 0, "ROAD NAME"}, {{1030, 2020}, 15, 2, "BIG"}, {{1050, 1990}, 1.225, 0, "tiny"}};
    f.overlays = {overlay};
    return f;
}

SiteMapFrame surfacesScene()
{
    SiteMapFrame f = baseFrame();
    f.surfaces = {TerrainSurface("g", "Existing ground", SurfaceRole::ground, {{920, 1960}, {1060, 1955}, {1070, 2040}, {930, 2045}},
                                 {100, 102, 104, 101}, {{0, 1, 2}, {0, 2, 3}}),
                  TerrainSurface("d", "Design", SurfaceRole::design, {{960, 1975}, {1020, 1975}, {1020, 2020}}, {99, 99, 99},
                                 {{0, 1, 2}})};
    const Surface terrain = triangulate(f.surfaces[0].points, f.surfaces[0].values);
    f.terrainLevels = contourLevels(100, 104, 0.5);
    f.terrainLines = traceContours(terrain, f.terrainLevels);
    return f;
}

SiteMapFrame bandsScene()
{
    SiteMapFrame f = baseFrame();
    f.surface = valueSurface(QPointF(920, 1950), 160, 8);
    const auto [low, high] = f.surface->range();
    f.levels = contourLevels(low, high, 1);
    f.contourLines = traceContours(*f.surface, f.levels);
    f.bandsShown = true;
    return f;
}

CutFillGrid cutFillGrid(double amplitude)
{
    CutFillGrid grid{.bounds = QRectF(940, 1960, 120, 80), .columns = 24, .rows = 16, .cells = {}};
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c)
            grid.cells.push_back(r == 0 && c == 0 ? std::nullopt
                                                  : std::optional(amplitude * (c - 12) / 12.0 + amplitude * 0.3 * (r - 8) / 8.0));
    return grid;
}

SiteMapFrame cutFillScene(double amplitude)
{
    SiteMapFrame f = baseFrame();
    f.cutFill = CutFillMap::build(std::vector<QPointF>{{945, 1965}, {1055, 1962}, {1050, 2035}, {950, 2038}},
                                  cutFillGrid(amplitude), "Existing ground to Design");
    return f;
}

SiteMapFrame alignmentScene()
{
    SiteMapFrame f = baseFrame();
    f.alignments = {SiteAlignment{.uuid = "a", .name = "MC00 Access road", .points = {{920, 1970}, {1000, 1990}, {1070, 2040}},
                                  .startChainage = 100},
                    SiteAlignment{.uuid = "b", .name = "One point", .points = {{1000, 2000}}}};
    f.boundaries = {SiteBoundary{.uuid = "s", .name = "Site boundary", .points = {{930, 1955}, {1075, 1955}, {1075, 2048}, {930, 2048}}}};
    f.points = {{940, 2030}, {980, 2040}, {1010, 2025}};
    return f;
}

// Pixels whose colour differs in some channel by more than 48, as a fraction.
double differingShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1;
    long long differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 48 || std::abs(qGreen(p) - qGreen(q)) > 48 || std::abs(qBlue(p) - qBlue(q)) > 48
                || std::abs(qAlpha(p) - qAlpha(q)) > 48)
                ++differing;
        }
    return double(differing) / (a.width() * a.height());
}

// Writes the frame as an artefact and compares it with its golden frame; with
// DRELK_UPDATE_GOLDEN set the golden frame is written instead.
void expectGolden(const QImage& frame, const QString& name)
{
    const QString artefacts = QStringLiteral(DRELK_ARTEFACTS "/sitemap");
    QDir().mkpath(artefacts);
    frame.save(artefacts + "/" + name + ".png");
    const QString golden = QStringLiteral(DRELK_TEST_DATA "/sitemap/frames/") + name + ".png";
    if (qEnvironmentVariableIsSet("DRELK_UPDATE_GOLDEN"))
        frame.save(golden);
    const QImage expected(golden);
    ASSERT_FALSE(expected.isNull()) << "no golden frame " << golden.toStdString();
    EXPECT_LT(differingShare(frame.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32)), 0.01)
        << name.toStdString();
}

bool hasColour(const QImage& image, QRect area, const std::function<bool(QColor)>& test)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

bool reddish(QColor c)
{
    return c.red() - c.green() > 80 && c.red() - c.blue() > 80;
}

} // namespace

TEST(SiteMapPainter, GoldenFrames)
{
    expectGolden(render(holesScene()), "holes");
    expectGolden(render(planScene()), "plan");
    expectGolden(render(overlayScene()), "overlay");
    expectGolden(render(surfacesScene()), "surfaces");
    expectGolden(render(bandsScene()), "bands");
    expectGolden(render(cutFillScene(1.2)), "cut_fill");
    expectGolden(render(cutFillScene(0.03)), "cut_fill_within");
    expectGolden(render(alignmentScene()), "alignment");
}

// Labels and symbols are kept as pictures between frames: each frame of a sequence, in
// other colours or with other labels than the one before, must look as it does when
// nothing is kept yet (a new thread keeps nothing).
TEST(SiteMapPainter, KeptPicturesFollowTheColoursAndLabels)
{
    SiteMapFrame light = bandsScene();
    light.holes = holesScene().holes;
    light.selectedUuid = "BH01";
    light.holeLabel = [](const SiteHole&) -> std::optional<QString> { return QStringLiteral("12.35"); };
    SiteMapFrame dark = light;
    dark.colours = {QColor(0xFF0D1117), QColor(0xFFE6EDF3), QColor(0xFF8B949E), QColor(0xFF30363D), QColor(0xFF2F81F7)};
    SiteMapFrame relabelled = dark;
    relabelled.selectedUuid = "TP01";
    relabelled.holeLabel = [](const SiteHole&) -> std::optional<QString> { return QStringLiteral("99.99"); };
    for (ContourLine& line : relabelled.contourLines)
        line.level += 10;

    render(light);
    for (const auto& [frame, name] : {std::pair(&dark, "dark"), std::pair(&relabelled, "relabelled")}) {
        const QImage again = render(*frame);
        QImage fresh;
        std::thread([&] { fresh = render(*frame); }).join();
        EXPECT_EQ(again, fresh) << name;
    }
    expectGolden(render(relabelled), "kept_relabelled");
}

// At twice the scale the kept pictures are made at the device's pixels: the frame
// matches one drawn directly, as on a device that is not a raster image.
TEST(SiteMapPainter, KeptPicturesAtTwiceTheScale)
{
    SiteMapFrame f = bandsScene();
    f.holes = holesScene().holes;
    f.holeLabel = holesScene().holeLabel;
    const auto atTwice = [&](bool direct) {
        QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(2, 2);
        if (direct) {
            QPicture picture;
            QPainter recorder(&picture);
            SiteMapPainter(f).paint(recorder, QSizeF(800, 500));
            recorder.end();
            painter.drawPicture(0, 0, picture);
        } else {
            SiteMapPainter(f).paint(painter, QSizeF(800, 500));
        }
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    const QImage kept = atTwice(false);
    kept.save(QStringLiteral(DRELK_ARTEFACTS "/sitemap/kept_at_2x.png"));
    // Labels made at the logical scale instead would differ in about 1% of the pixels.
    EXPECT_LT(differingShare(kept, atTwice(true)), 0.004);
}

TEST(SiteMapPainter, GridLinesOnlyWhenNothingElseGivesOrientation)
{
    // At 0.25 m a pixel the step is 50 m: the easting 1000 stands in the middle column.
    const auto gridShown = [](const SiteMapFrame& f) {
        const QImage image = render(f);
        return hasColour(image, QRect(399, 150, 3, 40), [](QColor c) { return c != QColor(Qt::white); });
    };
    EXPECT_TRUE(gridShown(baseFrame()));
    SiteMapFrame unplaced = baseFrame();
    unplaced.plan = SitePlan{.uuid = "p", .width = 10, .height = 10, .anchors = {{QPointF(0, 0), QPointF(0, 0)}}};
    EXPECT_TRUE(gridShown(unplaced));

    SiteMapFrame placed = planScene();
    placed.planImage.reset(); // a placed plan whose image has not loaded yet
    placed.holes.clear();
    EXPECT_FALSE(gridShown(placed));
    SiteMapFrame overlay = baseFrame();
    overlay.overlays = {SiteOverlay{.uuid = "o", .name = "Empty"}};
    EXPECT_FALSE(gridShown(overlay));
}

TEST(SiteMapPainter, OverlayLinesOfHiddenOrMissingLayersAreNotDrawn)
{
    SiteMapFrame f = baseFrame();
    SiteOverlay overlay{.uuid = "o", .name = "Survey"};
    overlay.layers = {{"A", "#FF0000", false}};
    overlay.lines = {{false, 0, {{960, 2000}, {1040, 2000}}}, {false, 3, {{960, 2010}, {1040, 2010}}}};
    f.overlays = {overlay};
    EXPECT_FALSE(hasColour(render(f), QRect(0, 0, 800, 400), reddish));
    f.overlays[0].layers[0].visible = true;
    EXPECT_TRUE(hasColour(render(f), QRect(300, 248, 200, 5), reddish));
}

TEST(SiteMapPainter, TheWesternHolesLabelGoesLeftAndTheEasternsRight)
{
    const QSizeF label(40, 14);
    for (bool westFirst : {true, false}) {
        std::vector<QPointF> points{{100, 100}, {105, 100}};
        if (!westFirst)
            std::swap(points[0], points[1]);
        const auto places = holeLabelPlaces(points, {label, label});
        EXPECT_EQ(places[westFirst ? 0 : 1], QRectF(100 - 8 - 40, 93, 40, 14)) << westFirst;
        EXPECT_EQ(places[westFirst ? 1 : 0], QRectF(105 + 8, 93, 40, 14)) << westFirst;
    }
    // Boxes that only touch are free.
    EXPECT_EQ(holeLabelPlaces({{0, 0}, {8 + 40 + 6, 0}}, {label, label})[0], QRectF(8, -7, 40, 14));
}

// Every label is drawn: with all four near places taken it goes to the right of its hole,
// overlapping what it must, with no leader; only what is drawn over the map (the scale
// bar, north arrow, key and attribution, passed as blocked) is kept clear where a near
// place allows it.
TEST(SiteMapPainter, ALabelWithNoFreePlaceGoesRight)
{
    const std::vector<QPointF> crowd{{0, 0}, {20, 0}, {-20, 0}, {0, -20}, {0, 20}};
    const QSizeF small(10, 10);
    const auto places = holeLabelPlaces(crowd, std::vector<QSizeF>(5, small));
    ASSERT_EQ(places.size(), crowd.size());
    EXPECT_EQ(places[0], QRectF(8, -5, 10, 10)) << "all four taken: the right place";
    // A block of 30 × 30 holes 6 px apart: each label beside its own hole.
    std::vector<QPointF> block;
    for (int i = 0; i < 900; ++i)
        block.emplace_back(100 + 6 * (i % 30), 100 + 6 * (i / 30));
    const auto blockPlaces = holeLabelPlaces(block, std::vector<QSizeF>(block.size(), QSizeF(40, 14)));
    ASSERT_EQ(blockPlaces.size(), block.size());
    for (std::size_t i = 0; i < block.size(); ++i) {
        const QRectF& box = blockPlaces[i];
        const QRectF near[] = {QRectF(block[i].x() + 8, block[i].y() - 7, 40, 14), QRectF(block[i].x() - 48, block[i].y() - 7, 40, 14),
                               QRectF(block[i].x() - 20, block[i].y() - 22, 40, 14), QRectF(block[i].x() - 20, block[i].y() + 8, 40, 14)};
        EXPECT_TRUE(std::find(std::begin(near), std::end(near), box) != std::end(near)) << i;
    }
    // A scale bar over the right and left places: the label goes above, though a hole
    // label stands there, rather than under the bar.
    const std::vector<QRectF> bar{QRectF(-60, -6, 120, 12)};
    const auto clear = holeLabelPlaces({{0, 0}, {0, -20}, {0, 20}}, {small, small, small}, bar);
    EXPECT_EQ(clear[0], QRectF(-5, -18, 10, 10));
    // With every place under the bar, the right place.
    const auto under = holeLabelPlaces({{0, 0}}, {small}, {QRectF(-100, -100, 200, 200)});
    EXPECT_EQ(under[0], QRectF(8, -5, 10, 10));
}

TEST(SiteMapPainter, ScaleStepsContoursAndOverlayTexts)
{
    EXPECT_EQ(scaleBarText(niceStep(120 * 1.0)), "200 m");
    EXPECT_EQ(scaleBarText(niceStep(120 * 10.0)), "2.0 km");
    struct Case {
        double metresPerPixel;
        const char* text;
    };
    for (const Case& c : {Case{0.004, "0.5 m"}, Case{0.0004, "0.05 m"}, Case{0.25, "50 m"}, Case{5, "1.0 km"},
                          Case{40, "5.0 km"}, Case{80, "10.0 km"}})
        EXPECT_EQ(scaleBarText(niceStep(120 * c.metresPerPixel)), c.text) << c.metresPerPixel;
    EXPECT_EQ(niceStep(100), 100);
    EXPECT_EQ(niceStep(101), 200);

    EXPECT_TRUE(isMajorContour(105, 1));
    EXPECT_FALSE(isMajorContour(104, 1));
    EXPECT_TRUE(isMajorContour(-2.5, 0.5));
    EXPECT_FALSE(isMajorContour(-2, 0.5));
    EXPECT_TRUE(isMajorContour(0, 0.5));

    EXPECT_FALSE(overlayTextSize(4.9));
    EXPECT_EQ(overlayTextSize(5), 5);
    EXPECT_EQ(overlayTextSize(60), 40);

    EXPECT_EQ(overlayLayerColour("#FF0000"), QColor(0xFFFF0000));
    EXPECT_EQ(overlayLayerColour("00ff80"), QColor(0xFF00FF80));
    for (const char* grey : {"", "#", "red", "#GG0000"})
        EXPECT_EQ(overlayLayerColour(grey), QColor(0xFF808080)) << grey;
}

TEST(SiteMapPainter, ScaleBarSpansItsStep)
{
    // At 1 m a pixel the bar is 200 px: ink from x 14 to 214 on the bar's row.
    SiteMapFrame f = baseFrame();
    f.view.metresPerPixel = 1;
    const QImage image = render(f);
    const int row = 500 - 40 + 2;
    EXPECT_EQ(image.pixelColor(20, row), f.colours.ink);
    EXPECT_EQ(image.pixelColor(100, row), f.colours.ink);
    EXPECT_NE(image.pixelColor(160, row), f.colours.ink); // the outlined second half
    EXPECT_TRUE(hasColour(image, QRect(212, row - 2, 3, 4), [&](QColor c) { return c.lightness() < 120; }));
    EXPECT_FALSE(hasColour(image, QRect(218, row, 2, 1), [&](QColor c) { return c.lightness() < 120; }));
}

// Choosing a hole rings it and changes nothing else: every label keeps its place.
TEST(SiteMapPainter, SelectingAHoleMovesNoLabel)
{
    SiteMapFrame f = baseFrame();
    for (int i = 0; i < 40; ++i)
        f.holes.push_back(hole(QStringLiteral("SWS2B%1_C").arg(101 + i).toUtf8().constData(), "borehole", "complete",
                               QPointF(960 + 2.5 * (i % 8), 1980 + 3 * (i / 8))));
    const QImage plain = render(f);
    for (const int chosen : {0, 17, 39}) {
        SiteMapFrame selected = f;
        selected.selectedUuid = f.holes[size_t(chosen)].uuid;
        const QImage ringed = render(selected);
        const QPoint at = f.view.toScreen(*f.holes[size_t(chosen)].position, QSizeF(800, 500)).toPoint();
        int elsewhere = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                if (std::abs(x - at.x()) > 12 || std::abs(y - at.y()) > 12)
                    elsewhere += plain.pixel(x, y) != ringed.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(elsewhere, 0) << chosen;
    }
}

// The grid's labels stand clear of the scale bar, and hole labels clear of the grid's.
TEST(SiteMapPainter, GridLabelsKeepClearOfTheScaleBarAndHoleLabelsOfThem)
{
    // At 0.25 m a pixel the grid steps 50 m: the easting 1000 is labelled at (403, 3),
    // and the northing 1950 would be at (3, 438), under the scale bar's backdrop.
    SiteMapFrame f = baseFrame();
    const QColor muted = f.colours.muted, ink = f.colours.ink;
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 90;
    };
    const QImage bare = render(f);
    bare.save(QStringLiteral(DRELK_ARTEFACTS "/sitemap/grid_labels_clear.png"));
    EXPECT_FALSE(hasColour(bare, QRect(2, 432, 8, 20), [&](QColor c) { return near(c, muted); }))
        << "no stray digit of a northing beside the scale bar";
    EXPECT_TRUE(hasColour(bare, QRect(403, 3, 20, 11), [&](QColor c) { return near(c, muted); })) << "1000 stands";

    // A hole just left of the easting label, whose label's first place would cover it.
    f.holes.push_back(hole("SWS2B101_C", "borehole", "complete", f.view.toGrid(QPointF(388, 10), QSizeF(800, 500))));
    const QImage labelled = render(f);
    labelled.save(QStringLiteral(DRELK_ARTEFACTS "/sitemap/hole_label_clear_of_grid.png"));
    EXPECT_FALSE(hasColour(labelled, QRect(403, 3, 24, 11), [&](QColor c) { return near(c, ink) && !near(c, muted); }))
        << "the hole's label keeps off 1000";
    EXPECT_TRUE(hasColour(labelled, QRect(300, 3, 80, 14), [&](QColor c) { return near(c, ink) && !near(c, muted); }))
        << "and stands on the hole's left instead";
    EXPECT_TRUE(hasColour(labelled, QRect(403, 3, 20, 11), [&](QColor c) { return near(c, muted); }));

    // A hole just above the scale bar, whose label's first places would stand under the
    // bar's backdrop (x 10 to 105, y 444 to 470 at this scale): the label stands clear of it.
    SiteMapFrame low = baseFrame();
    const QImage noHole = render(low);
    low.holes.push_back(hole("SWS2B102_C", "borehole", "complete", low.view.toGrid(QPointF(40, 440), QSizeF(800, 500))));
    const QImage withHole = render(low);
    withHole.save(QStringLiteral(DRELK_ARTEFACTS "/sitemap/hole_label_clear_of_scale_bar.png"));
    int underBar = 0;
    for (int y = 444; y < 470; ++y)
        for (int x = 10; x < 105; ++x)
            if (std::abs(x - 40) > 8 || std::abs(y - 440) > 8)
                underBar += noHole.pixel(x, y) != withHole.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(underBar, 0) << "nothing of the label under the scale bar";
    EXPECT_TRUE(hasColour(withHole, QRect(0, 380, 200, 60), [&](QColor c) { return near(c, ink) && !near(c, muted); }))
        << "the label stands above the bar";
}

// A hole near the map's left edge whose right place is taken by its neighbour: its label
// does not run off the edge, where it would be cut, but stands above or below it.
TEST(SiteMapPainter, ALabelAtTheEdgeIsNotCut)
{
    SiteMapFrame f = baseFrame();
    const QSizeF size(800, 500);
    f.holes.push_back(hole("EDGE12", "borehole", "complete", f.view.toGrid(QPointF(30, 300), size)));
    f.holes.push_back(hole("NEXT", "borehole", "complete", f.view.toGrid(QPointF(52, 300), size)));
    const QImage image = render(f);
    image.save(QStringLiteral(DRELK_ARTEFACTS "/sitemap/label_at_the_edge.png"));
    const QColor ink = f.colours.ink;
    const auto isInk = [&](QColor c) {
        return std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 60;
    };
    EXPECT_FALSE(hasColour(image, QRect(0, 294, 20, 12), isInk)) << "nothing of it left of the hole";
    EXPECT_TRUE(hasColour(image, QRect(5, 276, 50, 16), isInk) || hasColour(image, QRect(5, 308, 50, 16), isInk))
        << "it stands above or below the hole";
}

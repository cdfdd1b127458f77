/*
 * Checks which vertex, edge, snap point, stratum, polygon or proposal a screen position hits, and
 * what the section painter draws. The fixed view and canvas turn section metres into round pixel
 * numbers, so expected hits and probed rectangles can be worked out by hand. Drawing tests render
 * to PNG, keep a copy in the artefacts folder and compare the frame with a stored golden one. The
 * edited section is also probed for the share of a colour in small rectangles, which tells which
 * layer is wrong where the golden comparison only tells that something changed.
 */
#include "app/log/sections/view/section_painter.h"

#include "app/log/reference.h"
#include "patterns/ground_patterns.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

const QSizeF canvas(800, 600);
// One metre is 10 px both ways; section (0, 0) is at screen (400, 300).
const SectionView view{.centre = {0, 0}, .scale = 10, .exaggeration = 1};
// The golden frames are drawn with these colours and some probes look for ink and accent, so a
// change here can fail both.
const SectionColours colours{.surface = Qt::white, .ink = QColor(0x29, 0x25, 0x24), .muted = QColor(0x78, 0x71, 0x6c),
                             .line = QColor(0xd6, 0xd3, 0xd1), .accent = QColor(0x25, 0x63, 0xeb)};

// A 10 m square a b c d drawn by p1 (unit u1), p2 and p3 (locked unit u2) and p4 (hidden u3).
Json squares()
{
    // All four polygons cover the same ground, so a hit inside the square is decided by order and
    // unit flags, not by shape. Screen x is 400 + 10 x and screen y is 300 - 10 z, which puts a at
    // (400, 300), b at (500, 300), c at (500, 200) and d at (400, 200).
    return Json::parse(R"({
        "units": [{"id": "u1", "name": "Fill", "colour": "#f59e0b"}, {"id": "u2", "name": "Clay", "locked": true},
                  {"id": "u3", "name": "Rock", "hidden": true}],
        "vertices": {"a": {"x": 0, "z": 0}, "b": {"x": 10, "z": 0}, "c": {"x": 10, "z": 10}, "d": {"x": 0, "z": 10}},
        "polygons": [{"id": "p1", "unit": "u1", "ring": ["a", "b", "c", "d"]},
                     {"id": "p2", "unit": "u2", "ring": ["a", "b", "c", "d"]},
                     {"id": "p3", "unit": "u2", "ring": ["a", "b", "c", "d"]},
                     {"id": "p4", "unit": "u3", "ring": ["a", "b", "c", "d"]}]})");
}

SectionStick stickAt(double chainage)
{
    // The strata meet at RL 5, screen y 250, between the top at y 200 and the base at y 300. The
    // uuid is fixed, so sticks from several calls share h1 unless the caller changes it.
    return SectionStick{.uuid = "h1", .identifier = "BH01", .chainage = chainage, .offset = 0, .path = {},
                        .collarRl = 10, .baseRl = 0,
                        .strata = {{.uuid = "s1", .topRl = 10, .baseRl = 5, .graphicPattern = "clay"},
                                   {.uuid = "s2", .topRl = 5, .baseRl = 0, .graphicPattern = "sand"}},
                        .waterRls = {7}, .hasGroundLevel = true};
}

QImage rendered(const SectionPainter& painter, const QString& name)
{
    const auto bytes = renderSection(painter, canvas);
    // A non-fatal check, because gtest's ASSERT macros need a function that returns void. After a
    // failed render the empty bytes give a null image, which the golden comparison then reports as
    // well.
    EXPECT_TRUE(bytes);
    const QImage image = QImage::fromData(bytes.value_or(QByteArray()), "PNG");
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/sections");
    QDir().mkpath(folder);
    // Saved before any comparison, so the picture is there to look at when the golden check fails.
    image.save(folder + "/" + name + ".png");
    return image;
}

// The share of pixels that differ by more than a little in any channel.
double differingShare(const QImage& a, const QImage& b)
{
    // Frames of different size count as wholly different, which also keeps the loop below from
    // reading past the smaller one.
    if (a.size() != b.size())
        return 1;
    // A common format with 32 bits a pixel lets the rows be read as QRgb, whatever format the PNG
    // was loaded in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 24 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 24
                || std::abs(qBlue(p[col]) - qBlue(q[col])) > 24 || std::abs(qAlpha(p[col]) - qAlpha(q[col])) > 24)
                ++differing;
    }
    // Two null images would pass the size check and divide zero by zero here. expectGolden rules
    // that out by first demanding a golden frame that is not null.
    return double(differing) / (double(x.width()) * x.height());
}

// Compares a rendered frame with its golden frame; with DRELK_UPDATE_GOLDEN set the
// golden frame is written instead.
void expectGolden(const QImage& frame, const QString& name)
{
    const QString golden = QStringLiteral(DRELK_TEST_DATA "/sections/frames/") + name + ".png";
    // Writing does not end the function: the new file is loaded and compared like any other, so a
    // failed save shows up when no golden frame was there before.
    if (qEnvironmentVariableIsSet("DRELK_UPDATE_GOLDEN")) {
        QDir().mkpath(QStringLiteral(DRELK_TEST_DATA "/sections/frames"));
        frame.save(golden);
    }
    const QImage expected(golden);
    // A failure here leaves only this helper, and the calling test goes on to its own checks.
    ASSERT_FALSE(expected.isNull()) << "no golden frame " << golden.toStdString();
    // For a frame of 1600 by 1200 pixels the limit comes to 9600 differing pixels.
    EXPECT_LT(differingShare(frame, expected), 0.005) << name.toStdString();
}

// The share of pixels in a logical rectangle (at pixel ratio 2) near the colour.
double shareOf(const QImage& image, const QRectF& rect, const QColor& colour)
{
    int near = 0, all = 0;
    // Logical edges are doubled to image pixels, with right and bottom excluded: {496, 297, 7, 7}
    // reads x 992 to 1005 and y 594 to 607, 196 pixels in all.
    for (int y = int(rect.top() * 2); y < int(rect.bottom() * 2); ++y)
        for (int x = int(rect.left() * 2); x < int(rect.right() * 2); ++x) {
            const QColor p = image.pixelColor(x, y);
            ++all;
            // The limit is on the sum of the three channels: 13 off in each makes 39 and is near,
            // 14 in each makes 42 and is not. Alpha is not looked at.
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) + std::abs(p.blue() - colour.blue()) < 40)
                ++near;
        }
    // An empty rectangle gives 0, which fails a "greater than" check but would pass a "less than"
    // one.
    return all ? double(near) / all : 0;
}

} // namespace

TEST(SectionPainterTest, HitTestsAtTheirThresholds)
{
    const SectionDocument document(squares());
    const Reference reference(Json::object());
    const std::vector<SectionStick> sticks{stickAt(30)}; // screen x 700
    const std::vector<SurfaceLine> surfaces;
    const SectionPainter painter(colours, document, reference, sticks, surfaces, view);
    const std::vector<SnapPoint> targets{{.at = {0, 0}, .label = "first", .snap = {}},
                                         {.at = {0, 0}, .label = "second", .snap = {}}};

    // The limits are tried from both sides. Vertex, edge and snap limits are strict, so exactly 8,
    // 6 and 10 px miss, while a stratum is still hit at exactly 11 px from the stick's axis at x
    // 700. The closing edge shows that the ring's last vertex is joined to its first.
    struct Case {
        const char* what;
        QPointF at;
        std::optional<QString> found;
    } cases[]{
        {"vertex at 8 px", {408, 300}, std::nullopt},
        {"vertex under 8 px", {407.9, 300}, "a"},
        {"edge at 6 px", {450, 306}, std::nullopt},
        {"edge under 6 px", {450, 305.9}, "a-b"},
        {"closing edge", {394.5, 250}, "d-a"},
        {"snap at 10 px", {410, 300}, std::nullopt},
        {"snap under 10 px, earlier of equals", {409.9, 300}, "first"},
        {"stratum at 11 px, boundary gives the upper", {711, 250}, "s1"},
        {"stratum beyond 11 px", {711.5, 250}, std::nullopt},
        {"stratum below the stick", {700, 305}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The wording of a case picks the method under test: vertex or snap at the start, edge
        // anywhere (the closing edge does not start with it), and stratumAt for the rest. A new
        // case has to be worded to match.
        const QString what = QString::fromLatin1(c.what);
        std::optional<QString> found;
        if (what.startsWith("vertex"))
            found = painter.vertexAt(c.at, canvas, "p1");
        else if (what.contains("edge")) {
            if (const auto edge = painter.edgeAt(c.at, canvas, "p1"))
                found = edge->from + "-" + edge->to;
        } else if (what.startsWith("snap")) {
            if (const auto snap = nearestSnap(targets, c.at, view, canvas))
                found = snap->label;
        } else if (const auto hit = painter.stratumAt(c.at, canvas)) {
            found = hit->stratum.uuid;
        }
        EXPECT_EQ(found, c.found) << c.what;
    }
    // The position returned is the foot on the edge, not the pointer: the pointer is 5 px below
    // a-b, at z -0.5, yet the answer is (5, 0).
    const auto edge = painter.edgeAt({450, 305}, canvas, "p1");
    ASSERT_TRUE(edge);
    EXPECT_NEAR(edge->at.x(), 5, 1e-9);
    EXPECT_NEAR(edge->at.y(), 0, 1e-9);
    // The point is exactly on vertex a, so the empty answer comes from the unknown polygon id.
    EXPECT_FALSE(painter.vertexAt({400, 300}, canvas, "nope"));
    // Later unit, then later polygon; the hidden unit is passed over, the locked one found.
    EXPECT_EQ(painter.polygonAt({450, 250}, canvas), "p3");
    EXPECT_FALSE(painter.polygonAt({550, 250}, canvas));
    // (1, 1) is on the line between the two points, but two points enclose no area.
    EXPECT_FALSE(SectionPainter::inside({1, 1}, {{0, 0}, {5, 5}}));
}

TEST(SectionPainterTest, ProposalsAreFoundFromTheLast)
{
    const SectionDocument document(Json::object());
    const Reference reference(Json::object());
    const std::vector<SectionStick> sticks;
    const std::vector<SurfaceLine> surfaces;
    const auto square = [](double size) {
        return CorrelationProposal{.stratum = {},
                                   .ring = {{{0, 0}, {}}, {{size, 0}, {}}, {{size, size}, {}}, {{0, size}, {}}}};
    };
    const SectionPainter painter(colours, document, reference, sticks, surfaces, view,
                                 {.proposals = {square(10), square(5)}});
    // Section (2, 2) is in both squares and the later one, index 1, wins. The next point, (7, 7),
    // is outside the 5 m square and falls to index 0, and (-10, 7) is in neither.
    EXPECT_EQ(painter.proposalAt({420, 280}, canvas), 1);
    EXPECT_EQ(painter.proposalAt({470, 230}, canvas), 0);
    EXPECT_FALSE(painter.proposalAt({300, 230}, canvas));
}

TEST(SectionPainterTest, DrawsTheLayersOfAnEditedSection)
{
    Json data = squares();
    // The triangle takes b and c from the square, so the polygons meet along that edge without
    // overlapping.
    data["polygons"] = Json::parse(R"([{"id": "p1", "unit": "u1", "ring": ["a", "b", "c", "d"]},
                                       {"id": "p2", "unit": "u2", "ring": ["b", "e", "c"]}])");
    data["units"][1]["legend"] = "sand";
    data["vertices"]["e"] = {{"x", 18}, {"z", 4}};
    // The last water line has a single point and so no segment to draw; the frame covers that
    // input too.
    data["annotations"] = Json::parse(R"([{"kind": "text", "x": -30, "z": 18, "text": "Fill over clay"},
                                          {"kind": "water", "points": [[-35, 6], [-25, 5.5], [-15, 6]]},
                                          {"kind": "water", "points": [[-35, 2]]}])");
    const SectionDocument document(data);
    const Reference reference(Json::object());
    SectionStick inclined = stickAt(-10);
    inclined.identifier = "BH03";
    inclined.offset = 4.2;
    // Eleven points lead from chainage -10 at RL 10 to -4 at RL 0, on screen from (300, 200) to
    // (360, 300).
    for (int i = 0; i <= 10; ++i)
        inclined.path.push_back({.chainage = -10 + 0.6 * i, .plan = {}, .rl = 10.0 - i});
    SectionStick noLevel = stickAt(30);
    noLevel.identifier = "BH04";
    noLevel.hasGroundLevel = false;
    const std::vector<SectionStick> sticks{inclined, stickAt(25), noLevel};
    const std::vector<SurfaceLine> surfaces{{QColor(0xD9, 0x48, 0x0F), "Design", {{{-38, 12}, {-20, 12.5}, {0, 11}, {35, 11.5}}}}};
    CorrelationProposal proposal{.stratum = {.uuid = "s1", .graphicPattern = "clay"},
                                 .ring = {{{25, 10}, {}}, {{30, 10}, {}}, {{30, 5}, {}}, {{25, 5}, {}}}};
    // The parts sit where each can be probed: selected vertex b at (500, 300), stale c at (500,
    // 200), the snap point at (400, 200), where d lies, and the proposal from (650, 200) to (700,
    // 250).
    const SectionOverlay overlay{.selectedPolygon = "p1", .selectedVertex = "b", .proposals = {proposal},
                                 .drawing = {{-30, -5}, {-20, -8}}, .cursor = QPointF(250, 400),
                                 .snap = SnapPoint{.at = {0, 10}, .label = "BH01 top", .snap = {}},
                                 .stale = {"c"}, .fillFrom = std::pair<QString, QString>("h1", "s2")};
    const SectionPainter plain(colours, document, reference, sticks, surfaces, view);
    const SectionPainter edited(colours, document, reference, sticks, surfaces, view, overlay);
    // The two painters differ in the overlay alone, so that difference must be enough to ask for a
    // repaint.
    EXPECT_TRUE(edited.shouldRepaint(plain));

    const QImage image = rendered(plain, "section_canvas");
    expectGolden(image, "section_canvas");
    EXPECT_EQ(image.size(), QSize(1600, 1200));
    // The unit without legend is filled with its colour; the sanded one is not blank.
    EXPECT_GT(shareOf(image, {410, 210, 40, 40}, QColor(0xf5, 0x9e, 0x0b)), 0.9);
    // The rectangle is wholly inside the triangle (500, 300), (580, 260), (500, 200). Pattern
    // marks can be sparse, so a little over half a percent of pixels away from white is enough.
    EXPECT_LT(shareOf(image, {505, 230, 30, 30}, Qt::white), 0.995);
    // Water marks of the sticks in blue, right of each stick.
    EXPECT_GT(shareOf(image, {659, 224, 10, 5}, QColor(0x1D, 0x4E, 0xD8)), 0.3);
    // "no RL" above the stick without ground level.
    EXPECT_GT(shareOf(image, {680, 172, 40, 10}, QColor(0xB9, 0x1C, 0x1C)), 0.02);
    // The inclined stick's strata run along its path: hatch at its base, left blank above.
    EXPECT_GT(shareOf(image, {344, 285, 20, 10}, colours.ink), 0.02);
    // A vertical stick at chainage -10 would have its axis at x 300, just left of this strip. At
    // this height the path runs from about x 351 to 357.
    EXPECT_GT(shareOf(image, {303, 285, 8, 10}, Qt::white), 0.95);

    const QImage overlayImage = rendered(edited, "section_canvas_editing");
    expectGolden(overlayImage, "section_canvas_editing");
    EXPECT_GT(shareOf(overlayImage, {496, 297, 7, 7}, colours.accent), 0.5); // the selected vertex square
    EXPECT_GT(shareOf(overlayImage, {490, 190, 20, 20}, QColor(0xDC, 0x26, 0x26)), 0.01); // stale ring at c
    EXPECT_GT(shareOf(overlayImage, {390, 190, 20, 20}, QColor(0x16, 0xA3, 0x4A)), 0.01); // snap ring at c
    EXPECT_GT(shareOf(overlayImage, {645, 195, 110, 110}, colours.accent), 0.02); // proposal and fill choice
}

// Every standard pattern in sticks, some inclined, and in polygons that run off the
// canvas: the marks the canvas leaves out must not change the picture.
TEST(SectionPainterTest, HatchedSticksAndPolygons)
{
    const QStringList& codes = patterns::GroundPatterns::codes();
    std::vector<SectionStick> sticks;
    for (int i = 0; i < 8; ++i) {
        SectionStick stick{.uuid = QString::number(i), .identifier = QStringLiteral("BH%1").arg(i), .chainage = -35.0 + i * 10,
                           .offset = 0, .path = {}, .collarRl = 24, .baseRl = -24, .strata = {}, .waterRls = {},
                           .hasGroundLevel = true};
        // Sticks 1, 4 and 7 lean 4.8 m to the right over their 48 m of level, and the others keep
        // an empty path.
        if (i % 3 == 1)
            for (int k = 0; k <= 12; ++k)
                stick.path.push_back({.chainage = stick.chainage + 0.4 * k, .plan = {}, .rl = 24.0 - 4 * k});
        // Eight layers of 6 m fill the stick from RL 24 to -24. The index i * 8 + s runs from 0 to
        // 63 over all sticks and wraps round, so each code appears as long as there are no more
        // than 64.
        for (int s = 0; s < 8; ++s)
            stick.strata.push_back({.uuid = QString::number(s), .topRl = 24 - 6.0 * s, .baseRl = 18 - 6.0 * s,
                                    .graphicPattern = codes[(i * 8 + s) % codes.size()]});
        sticks.push_back(stick);
    }
    Json units = Json::array(), vertices = Json::object(), polygons = Json::array();
    for (int u = 0; u < 6; ++u)
        units.push_back({{"id", "u" + std::to_string(u)}, {"name", "Unit"}, {"legend", codes[(u * 11) % codes.size()].toStdString()}});
    for (int p = 0; p < 6; ++p) {
        // The canvas shows x from -40 to 40 and z from -30 to 30. Even polygons span z -36 to -22
        // and cross its bottom level, odd ones span 20 to 34 and cross its top level; p0 also
        // crosses the left side, and p5 starts at the right edge.
        const double x = -50 + p * 18.0, z = p % 2 ? 20 : -36;
        Json ring = Json::array();
        for (const auto& [dx, dz] : {std::pair{0.0, 0.0}, {16.0, 0.0}, {12.0, 14.0}, {2.0, 10.0}}) {
            // The ring's size before the push numbers the vertex, giving v0_0 to v0_3 for the
            // first polygon.
            const std::string id = "v" + std::to_string(p) + "_" + std::to_string(ring.size());
            vertices[id] = {{"x", x + dx}, {"z", z + dz}};
            ring.push_back(id);
        }
        polygons.push_back({{"id", "p" + std::to_string(p)}, {"unit", "u" + std::to_string(p)}, {"ring", ring}});
    }
    const SectionDocument document(Json{{"units", units}, {"vertices", vertices}, {"polygons", polygons}});
    const Reference reference(Json::object());
    const std::vector<SurfaceLine> surfaces;
    expectGolden(rendered(SectionPainter(colours, document, reference, sticks, surfaces, view), "section_hatched"),
                 "section_hatched");
}

TEST(SectionPainterTest, RenderSectionIsAtPixelRatioTwo)
{
    const SectionDocument document(Json::object());
    const Reference reference(Json::object());
    const std::vector<SectionStick> sticks;
    const std::vector<SurfaceLine> surfaces;
    // A size other than the shared canvas shows that the doubling follows the size passed in.
    const auto bytes = renderSection(SectionPainter(colours, document, reference, sticks, surfaces, view), {400, 300});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(QImage::fromData(*bytes, "PNG").size(), QSize(800, 600));
}

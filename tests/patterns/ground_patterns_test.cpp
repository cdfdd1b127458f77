/*
 * Draws ground patterns on a canvas that records its calls, and checks the calls rather than
 * pixels: their order, colours, stroke widths and coordinates. Each drawing goes to a fresh
 * canvas, so tests share no state and can set two drawings side by side, either whole as text or
 * by one kind of call. The tests begin with the choice of fill, border and recipe, go on to the
 * geometry of single patterns, and end with a pass over the full list of codes and an infinite
 * rectangle. Expected coordinates follow from the rectangle, so changing its size or origin
 * changes them.
 */
#include "patterns/ground_patterns.h"

#include "recording_canvas.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

using patterns::GroundPatterns;
using patterns::PaintStyle;

namespace {

// The colour of standard marks, and also the one used when a recipe's stroke colour cannot be
// read.
const QColor ink(0x44, 0x40, 0x3C);

// Without the optional arguments this is the plain standard drawing: no caller background, no
// recipe, border on. The 40 by 30 default is what many expected counts and positions below are
// worked out from.
RecordingCanvas drawn(const QString& code, const QRectF& rect = QRectF(0, 0, 40, 30),
                      const std::optional<QString>& background = std::nullopt, const kit::Json* recipe = nullptr,
                      bool border = true)
{
    RecordingCanvas canvas;
    GroundPatterns::draw(canvas, rect, code, background, recipe, border);
    return canvas;
}

// Keeps the recorded order, so the first element is the first such call drawn. It returns copies,
// which lets tests pass the marks of a temporary canvas.
std::vector<CanvasOp> named(const std::vector<CanvasOp>& ops, const std::string& name)
{
    std::vector<CanvasOp> found;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(found), [&](const CanvasOp& op) { return op.name == name; });
    return found;
}

// A call list as comparable text, so that two drawings can be compared whole.
std::string script(const RecordingCanvas& canvas)
{
    std::string text;
    for (const CanvasOp& op : canvas.ops) {
        // The text does not hold everything. std::to_string rounds to six decimals, the colour
        // name has no alpha, a path counts only by its number of contours, and fill or stroke is
        // left out. Two equal scripts can still differ in these, so tests that care check them
        // separately.
        text += op.name + " " + std::to_string(op.rect.left()) + "," + std::to_string(op.rect.top()) + ","
            + std::to_string(op.rect.width()) + "," + std::to_string(op.rect.height()) + " "
            + std::to_string(op.a.x()) + "," + std::to_string(op.a.y()) + " " + std::to_string(op.b.x()) + ","
            + std::to_string(op.b.y()) + " r" + std::to_string(op.radius) + " "
            + op.paint.colour.name().toStdString() + " w" + std::to_string(op.paint.strokeWidth) + " "
            + std::to_string(op.path.contours().size()) + "\n";
    }
    return text;
}

} // namespace

TEST(GroundPatterns, UnknownCodeIsBackgroundAndBorderOnly)
{
    // An origin away from zero shows that fill, clip and border all take the rectangle's position
    // as well as its size.
    const QRectF rect(5, 6, 40, 30);
    const RecordingCanvas canvas = drawn("no_such_material", rect);
    ASSERT_EQ(canvas.ops.size(), 5u);
    EXPECT_EQ(canvas.ops[0].name, "rect");
    EXPECT_EQ(canvas.ops[0].rect, rect);
    EXPECT_EQ(canvas.ops[0].paint.colour, QColor(Qt::white));
    EXPECT_EQ(canvas.ops[0].paint.style, PaintStyle::fill);
    // Marks belong between clip and restore; an unknown code has none, so the two calls follow
    // each other directly.
    EXPECT_EQ(canvas.ops[1].name, "save");
    EXPECT_EQ(canvas.ops[2].name, "clip");
    EXPECT_EQ(canvas.ops[2].rect, rect);
    EXPECT_EQ(canvas.ops[3].name, "restore");
    // The border comes after restore. Under the clip, the outer half of its 0.6 stroke would be
    // cut off.
    EXPECT_EQ(canvas.ops[4].name, "rect");
    EXPECT_EQ(canvas.ops[4].paint.colour, QColor(0x57, 0x53, 0x4E));
    EXPECT_EQ(canvas.ops[4].paint.style, PaintStyle::stroke);
    EXPECT_DOUBLE_EQ(canvas.ops[4].paint.strokeWidth, 0.6);

    // Without the border the same drawing ends at restore, one call shorter.
    const RecordingCanvas plain = drawn("no_such_material", rect, std::nullopt, nullptr, false);
    EXPECT_EQ(plain.ops.size(), 4u);
    EXPECT_EQ(plain.ops.back().name, "restore");
}

TEST(GroundPatterns, DarkFillOnlyWithoutACallerBackground)
{
    for (const QString code : {"asphalt", "coal"}) {
        const RecordingCanvas dark = drawn(code);
        EXPECT_EQ(dark.ops[0].paint.colour, QColor(0x29, 0x25, 0x24)) << code.toStdString();
        EXPECT_TRUE(dark.marks().empty());
        // The caller's colour replaces the dark fill but brings no marks with it: these two codes
        // are a plain area either way.
        const RecordingCanvas white = drawn(code, QRectF(0, 0, 40, 30), QString("#FFFFFF"));
        EXPECT_EQ(white.ops[0].paint.colour, QColor(Qt::white));
        EXPECT_TRUE(white.marks().empty());
    }
    // A kept recipe is still drawn over the dark fill.
    const kit::Json recipe = {{"style", "horizontal"}};
    // The recipe names no background, so the dark fill stays, and no spacing, so the lines are 10
    // apart.
    const RecordingCanvas striped = drawn("coal", QRectF(0, 0, 40, 30), std::nullopt, &recipe);
    EXPECT_EQ(striped.ops[0].paint.colour, QColor(0x29, 0x25, 0x24));
    EXPECT_EQ(striped.marks().size(), 4u); // y = 0, 10, 20 and 30: the bottom edge counts
}

TEST(GroundPatterns, StandardSymbolReplacesTheRecipe)
{
    // Each other entry here would change the picture if it were used, so equality with plain sand
    // shows that the standard symbol overrides them all, even the customised flag and the code
    // clay.
    const kit::Json recipe = {{"standard_symbol", "sand"}, {"style", "plus"}, {"stroke_colour", "#FF0000"},
                              {"stroke_width", 2}, {"background_colour", "#00FF00"}, {"customised_from_standard", true}};
    const RecordingCanvas withRecipe = drawn("clay", QRectF(0, 0, 40, 30), std::nullopt, &recipe);
    EXPECT_EQ(script(withRecipe), script(drawn("sand")));
    const auto dots = named(withRecipe.marks(), "circle");
    ASSERT_FALSE(dots.empty());
    // script leaves out fill or stroke, so the dots are checked one by one, with sand's own ink
    // and 0.6 stroke instead of the recipe's red and 2.
    for (const CanvasOp& dot : dots) {
        EXPECT_EQ(dot.paint.colour, ink);
        EXPECT_DOUBLE_EQ(dot.paint.strokeWidth, 0.6);
        EXPECT_DOUBLE_EQ(dot.radius, 0.55);
        EXPECT_EQ(dot.paint.style, PaintStyle::fill);
    }
}

TEST(GroundPatterns, RecipeOfTheStandardStyleIsSetAsideUnlessCustomised)
{
    const QRectF rect(0, 0, 40, 30);
    // Dots are sand's standard style, so without the customised flag the whole recipe is dropped,
    // its red included.
    kit::Json recipe = {{"style", "dots"}, {"stroke_colour", "#FF0000"}};
    EXPECT_EQ(script(drawn("sand", rect, std::nullopt, &recipe)), script(drawn("sand", rect)));

    // The same recipe now counts: the dots turn red and their radius is 1 instead of the standard
    // 0.55.
    recipe["customised_from_standard"] = true;
    const auto dots = named(drawn("sand", rect, std::nullopt, &recipe).marks(), "circle");
    ASSERT_FALSE(dots.empty());
    std::vector<double> xs;
    for (const CanvasOp& dot : dots) {
        EXPECT_DOUBLE_EQ(dot.radius, 1);
        EXPECT_EQ(dot.paint.colour, QColor(Qt::red));
        xs.push_back(dot.a.x());
    }
    // Every row repeats the same columns, and unique drops only equal neighbours, so the values
    // are sorted first.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    // Columns are 10 apart and run one step past the right edge at 40; the dots at 50 are recorded
    // although the clip hides them.
    EXPECT_EQ(xs, (std::vector<double>{0, 10, 20, 30, 40, 50}));

    // Outside the style table a recipe without style counts as the standard one.
    const kit::Json styleless = {{"stroke_colour", "#FF0000"}};
    EXPECT_EQ(script(drawn("granite", rect, std::nullopt, &styleless)), script(drawn("granite", rect)));
    // "none" is a style of its own and not the standard one, so this recipe is kept and leaves
    // granite without marks.
    const kit::Json none = {{"style", "none"}};
    EXPECT_TRUE(drawn("granite", rect, std::nullopt, &none).marks().empty());
    // For a code in the table a styleless recipe is kept and draws nothing.
    EXPECT_TRUE(drawn("clay", rect, std::nullopt, &styleless).marks().empty());
}

TEST(GroundPatterns, InterbeddedBandsOf14Units)
{
    const RecordingCanvas canvas = drawn("interbedded_sandstone_shale", QRectF(0, 0, 40, 30));
    const auto marks = canvas.marks();
    // Picks the marks of one band by the top and bottom of their area. Exact comparison works
    // because the edges are whole numbers: 0, 14, 28 and 30.
    const auto inBand = [&](double top, double bottom) {
        std::vector<CanvasOp> found;
        for (const CanvasOp& op : marks)
            if (op.area.top() == top && op.area.bottom() == bottom)
                found.push_back(op);
        return found;
    };
    // The dotted rock has the first and third bands. The third would reach 42 but is cut at the
    // rectangle's bottom, 30.
    for (const auto& [top, bottom] : {std::pair{0.0, 14.0}, std::pair{28.0, 30.0}}) {
        const auto lattice = inBand(top, bottom);
        ASSERT_FALSE(lattice.empty()) << top;
        for (const CanvasOp& op : lattice) {
            EXPECT_EQ(op.name, "circle");
            EXPECT_DOUBLE_EQ(op.radius, 0.9);
        }
    }
    const auto shale = inBand(14, 28);
    ASSERT_FALSE(shale.empty());
    double firstY = 1e9;
    for (const CanvasOp& op : shale) {
        EXPECT_EQ(op.name, "line");
        EXPECT_EQ(op.a.y(), op.b.y());
        firstY = std::min(firstY, op.a.y());
    }
    // Tiles laid as if the band began 12 lower: origins at 14, 26, ..., lines 2 below.
    EXPECT_DOUBLE_EQ(firstY, 16);
    // The three bands together account for every mark, so nothing is drawn with another area.
    EXPECT_EQ(marks.size(), inBand(0, 14).size() + shale.size() + inBand(28, 30).size());

    // A height of 10 ends inside the first band, so there must be dots only and no shale lines.
    const auto low = drawn("interbedded_sandstone_shale", QRectF(0, 0, 40, 10)).marks();
    ASSERT_FALSE(low.empty());
    for (const CanvasOp& op : low)
        EXPECT_EQ(op.name, "circle");
}

TEST(GroundPatterns, SoilWithSecondaryMotifsSplitsAt52Percent)
{
    // A width of 20 puts the split at 0.52 * 20 = 10.4, with the main soil's dots to the left and
    // the secondary lines to the right.
    const auto marks = drawn("silty_sand", QRectF(0, 0, 20, 30)).marks();
    const auto lines = named(marks, "line");
    int dividers = 0;
    for (const CanvasOp& line : lines) {
        if (line.area.width() == 20) { // the divider is drawn outside the motif areas
            ++dividers;
            EXPECT_DOUBLE_EQ(line.a.x(), 10.4);
            EXPECT_DOUBLE_EQ(line.b.x(), 10.4);
            EXPECT_EQ(line.a.y(), 0);
            EXPECT_EQ(line.b.y(), 30);
        } else {
            // The right part runs from 10.4 to 20, and its line stands in the middle: 10.4 + 9.6 /
            // 2 = 15.2.
            EXPECT_DOUBLE_EQ(line.a.x(), 15.2);
            EXPECT_DOUBLE_EQ(line.b.x(), 15.2);
        }
    }
    EXPECT_EQ(dividers, 1);
    for (const CanvasOp& dot : named(marks, "circle"))
        EXPECT_LT(dot.a.x(), 10.4);

    // 12 wide: the right part is 5.76 wide, so odd rows (9 units in) have no dot.
    const auto sparse = named(drawn("sandy_silt", QRectF(0, 0, 12, 40)).marks(), "circle");
    // Rows are 9 apart, so those at 13.5 and 31.5 are the empty ones. The row at 40.5 lies just
    // below the rectangle's 40 but is still recorded.
    ASSERT_EQ(sparse.size(), 3u); // rows at 4.5, 22.5, 40.5
    for (const CanvasOp& dot : sparse) {
        // The split is at 0.52 * 12 = 6.24, half of the right part is 2.88, and the dot sits 2
        // further right, at 11.12.
        EXPECT_NEAR(dot.a.x(), 6.24 + 2.88 + 2, 1e-12);
        EXPECT_DOUBLE_EQ(dot.paint.strokeWidth, 0.6);
    }
}

TEST(GroundPatterns, ColourTexts)
{
    const QRectF rect(0, 0, 20, 20);
    // Only # with six hex digits counts, in either case and with spaces around it. QColor itself
    // would also take the eight-digit, three-digit and named forms, so handing it the text
    // unchecked would break the ink cases.
    const struct {
        const char* text;
        QColor colour;
    } cases[] = {
        {"  #FFFFFF  ", Qt::white}, {"#ffffff", Qt::white}, {"#00fF00", Qt::green},
        {"#FFFFFFFF", ink},         {"#FFF", ink},          {"white", ink},
        {"FF0000", ink},
    };
    for (const auto& c : cases) {
        const kit::Json recipe = {{"style", "horizontal"}, {"stroke_colour", c.text}};
        const auto lines = drawn("clay", rect, std::nullopt, &recipe).marks();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].paint.colour, c.colour) << c.text;
    }
    EXPECT_EQ(drawn("clay", rect, QString(" #00ff00 ")).ops[0].paint.colour, QColor(Qt::green));
    // A caller background that cannot be read falls back to white, where a stroke colour falls
    // back to ink.
    EXPECT_EQ(drawn("clay", rect, QString("green")).ops[0].paint.colour, QColor(Qt::white));
    const kit::Json background = {{"style", "plus"}, {"background_colour", "#FF0000"}};
    EXPECT_EQ(drawn("clay", rect, std::nullopt, &background).ops[0].paint.colour, QColor(Qt::red));
    // When both give a background, the caller's wins over the recipe's.
    EXPECT_EQ(drawn("clay", rect, QString("#0000FF"), &background).ops[0].paint.colour, QColor(Qt::blue));
}

TEST(GroundPatterns, RecipeNumbersAreClamped)
{
    const QRectF rect(0, 0, 20, 20);
    // Half the length of the first mark, which for a plus is its horizontal arm. at() throws on an
    // empty list, so a missing mark fails the test instead of reading past the end.
    const auto halfLength = [&](const kit::Json& recipe) {
        const auto lines = drawn("clay", rect, std::nullopt, &recipe).marks();
        return (lines.at(0).b.x() - lines.at(0).a.x()) / 2;
    };
    EXPECT_DOUBLE_EQ(halfLength({{"style", "plus"}, {"spacing", 10}}), 1.6);
    EXPECT_NEAR(halfLength({{"style", "plus"}, {"spacing", 4}}), 1.12, 1e-12);
    // A spacing of 2 gives the same arm as 4, because smaller spacings are raised to 4.
    EXPECT_NEAR(halfLength({{"style", "plus"}, {"spacing", 2}}), 1.12, 1e-12);

    // Both numbers are out of range: the spacing is raised to 4 and the stroke width lowered to 3.
    const kit::Json wide = {{"style", "vertical"}, {"spacing", 2}, {"stroke_width", 10}};
    const auto lines = drawn("clay", rect, std::nullopt, &wide).marks();
    ASSERT_EQ(lines.size(), 6u); // x = 0, 4, ..., 20
    EXPECT_DOUBLE_EQ(lines[1].a.x(), 4);
    EXPECT_DOUBLE_EQ(lines[0].paint.strokeWidth, 3);
    // The width is given as text on purpose: it is still read as a number, and 0.1 is then raised
    // to the minimum of 0.3.
    const kit::Json thin = {{"style", "vertical"}, {"stroke_width", "0.1"}};
    EXPECT_DOUBLE_EQ(drawn("clay", rect, std::nullopt, &thin).marks().at(0).paint.strokeWidth, 0.3);
}

TEST(GroundPatterns, RingAndCircleRadii)
{
    for (const CanvasOp& ring : named(drawn("gravel").marks(), "circle")) {
        EXPECT_DOUBLE_EQ(ring.radius, 2.4);
        EXPECT_EQ(ring.paint.style, PaintStyle::stroke);
    }
    const auto radius = [](double dotSize) {
        const kit::Json recipe = {{"style", "circles"}, {"dot_size", dotSize}};
        return drawn("clay", QRectF(0, 0, 20, 20), std::nullopt, &recipe).marks().at(0).radius;
    };
    // A dot size of 2 gives 5, a factor of 2.5. With that factor 0.5 would give 1.25 and 9 would
    // give 22.5, but the radius is held between 2 and 7.5.
    EXPECT_DOUBLE_EQ(radius(0.5), 2);
    EXPECT_DOUBLE_EQ(radius(2), 5);
    EXPECT_DOUBLE_EQ(radius(9), 7.5);
}

TEST(GroundPatterns, DiagonalFamilyFollowsTheAngle)
{
    // The customised flag makes sure the recipe is used even where its style is the code's
    // standard one.
    const kit::Json flat = {{"style", "diagonal"}, {"angle", 0}, {"spacing", 5}, {"customised_from_standard", true}};
    const auto lines = drawn("clay", QRectF(0, 0, 40, 30), std::nullopt, &flat).marks();
    ASSERT_FALSE(lines.empty());
    const double reach = 1.5 * std::hypot(40, 30);
    // The diagonal of 40 by 30 is 50, so reach is 75. Lines every 5 over a span of 150 make 30
    // steps and 31 lines.
    EXPECT_EQ(lines.size(), size_t(std::floor(2 * reach / 5)) + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].a.y(), lines[i].b.y(), 1e-9);
        // The family is centred on the rectangle's middle, y = 15, so it runs from -60 to 90 and
        // still covers the corners when it is turned.
        EXPECT_NEAR(lines[i].a.y(), 15 - reach + 5.0 * double(i), 1e-9);
        EXPECT_NEAR(lines[i].b.x() - lines[i].a.x(), 2 * reach, 1e-9);
    }
    const kit::Json cross = {{"style", "crosshatch"}, {"angle", 30}, {"spacing", 5}};
    const auto both = drawn("clay", QRectF(0, 0, 40, 30), std::nullopt, &cross).marks();
    ASSERT_EQ(both.size(), 2 * lines.size());
    // Crosshatch draws one whole family and then the other, so index 31 is the first line of the
    // second family, a right angle further on.
    const QPointF first = both[0].b - both[0].a, second = both[lines.size()].b - both[lines.size()].a;
    EXPECT_NEAR(std::atan2(first.y(), first.x()) * 180 / M_PI, 30, 1e-9);
    EXPECT_NEAR(std::atan2(second.y(), second.x()) * 180 / M_PI, 120, 1e-9);
}

TEST(GroundPatterns, TileMarks)
{
    // One tile's marks are its offsets from tile origins every 12 units from left - 12.
    const auto limestone = named(drawn("limestone", QRectF(0, 0, 10, 10)).marks(), "line");
    // Looks for the line anywhere in the list, so the order within a tile is free. In the tile at
    // (-12, -12) it goes from (-8, -8) to (-8, -2).
    EXPECT_TRUE(std::any_of(limestone.begin(), limestone.end(), [](const CanvasOp& op) {
        return op.a == QPointF(-12 + 4, -12 + 4) && op.b == QPointF(-12 + 4, -12 + 10);
    }));
    const auto porphyry = named(drawn("porphyry", QRectF(0, 0, 10, 10)).marks(), "path");
    ASSERT_FALSE(porphyry.empty());
    const auto& contour = porphyry[0].path.contours().at(0);
    // The first tile's origin is (-12, -12), so the curve starts 2 in and 2 down from it.
    EXPECT_EQ(contour.start, QPointF(-10, -10));
    ASSERT_EQ(contour.segments.size(), 2u);
    EXPECT_TRUE(contour.segments[1].cubic);
    EXPECT_FALSE(contour.closed);

    const auto triangles = named(drawn("breccia", QRectF(0, 0, 10, 10)).marks(), "path");
    ASSERT_FALSE(triangles.empty());
    EXPECT_TRUE(triangles[0].path.contours().at(0).closed);
    // Two drawn segments are enough for a triangle, since closing the contour adds the third side.
    EXPECT_EQ(triangles[0].path.contours().at(0).segments.size(), 2u);

    // Extremely weathered hexagons are at most 0.45 wide.
    const auto hexagons = named(drawn("extremely_weathered", QRectF(0, 0, 30, 30)).marks(), "path");
    // Three hexagons in each cell, with two cells across and two down in a 30 by 30 area.
    ASSERT_EQ(hexagons.size(), 3u * 4u); // cells at 0 and 24 both ways
    EXPECT_DOUBLE_EQ(hexagons[0].paint.strokeWidth, 0.45);
    EXPECT_EQ(hexagons[0].path.contours().at(0).segments.size(), 5u);
    // The first hexagon is centred 4 from the cell's left edge with a radius of 1.7, and its first
    // corner lies at 30 degrees, which gives x of about 5.47.
    EXPECT_NEAR(hexagons[0].path.contours().at(0).start.x(), 4 + 1.7 * std::cos(M_PI / 6), 1e-12);
}

TEST(GroundPatterns, EveryCodeDrawsMarksAndLeavesTheCanvasAsFound)
{
    const QStringList& codes = GroundPatterns::codes();
    ASSERT_EQ(codes.size(), 61);
    // A set drops duplicates, so an equal size means that no code is listed twice.
    ASSERT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 61);
    for (const QString& code : codes) {
        const RecordingCanvas canvas = drawn(code, QRectF(3, 4, 50, 40));
        // A depth of zero means each save was matched by a restore, so the caller's clip is not
        // left changed.
        EXPECT_EQ(canvas.depth, 0) << code.toStdString();
        const bool plain = code == "asphalt" || code == "coal";
        EXPECT_EQ(canvas.marks().empty(), plain) << code.toStdString();
        for (const CanvasOp& mark : canvas.marks()) {
            // Marks may start outside the rectangle, as limestone's do at -8, so their area is
            // compared and not their end points.
            EXPECT_TRUE(QRectF(3, 4, 50, 40).contains(mark.area)) << code.toStdString();
            EXPECT_TRUE(mark.paint.colour == ink) << code.toStdString();
        }
    }
}

TEST(GroundPatterns, UnboundedRectangleDrawsNothing)
{
    // Not even the background is recorded. The rectangle has to be refused before any marks are
    // laid, since stepping towards an infinite right edge would never end.
    EXPECT_TRUE(drawn("clay", QRectF(0, 0, INFINITY, 10)).ops.empty());
}

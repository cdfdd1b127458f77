/*
 * Drives PatternPdfCanvas against a PdfGraphics that only records, then compares the recorded
 * calls as text, order included. The fixture gives each test an empty record and a canvas made
 * with the page height and 0.5. Pattern y grows downward and page y upward, so a pattern point (x,
 * y) is expected at (0.5x, 841.89 - 0.5y). Lengths, radii and line widths are halved too.
 */
#include "app/log/pdf/pattern_pdf_canvas.h"

#include "app/log/pdf/pdf_graphics.h"
#include "patterns/pattern_path.h"

#include <QColor>
#include <QImage>
#include <QTransform>
#include <gtest/gtest.h>

using drelk::PatternPdfCanvas;
using patterns::Paint;
using patterns::PaintStyle;

namespace {

// PDF graphics that write each call as a line of text, numbers to 4 decimals.
class RecordingGraphics : public drelk::PdfGraphics {
public:
    std::vector<std::string> calls;

    void saveContext() override { add("save"); }
    void restoreContext() override { add("restore"); }
    void setColor(const QColor& c) override
    {
        add("colour " + std::to_string(c.red()) + " " + std::to_string(c.green()) + " " + std::to_string(c.blue())
            + " " + std::to_string(c.alpha()));
    }
    void setLineWidth(double width) override { add("width", {width}); }
    void setLineDash(const std::vector<double>& pattern, double phase) override
    {
        std::vector<double> all = pattern;
        // The phase goes last, so a dash of 3 and 2 with phase 0 reads "dash 3.0000 2.0000
        // 0.0000".
        all.push_back(phase);
        add("dash", all);
    }
    // The matrix is left out of the record, so a test can see that a transform was made but not
    // which one.
    void transform(const QTransform&) override { add("transform"); }
    void moveTo(double x, double y) override { add("move", {x, y}); }
    void lineTo(double x, double y) override { add("line", {x, y}); }
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override
    {
        add("curve", {x1, y1, x2, y2, x3, y3});
    }
    void closePath() override { add("close"); }
    void drawRect(double x, double y, double w, double h) override { add("rect", {x, y, w, h}); }
    void drawEllipse(double cx, double cy, double rx, double ry) override { add("ellipse", {cx, cy, rx, ry}); }
    void fillPath() override { add("fill"); }
    void strokePath() override { add("stroke"); }
    void clipPath() override { add("clip"); }
    void drawString(drelk::PdfFace, double, const QString&, double, double) override { add("text"); }
    void drawImage(const drelk::PdfImage&, double, double, double, double) override { add("image"); }

private:
    void add(const std::string& name, const std::vector<double>& numbers = {})
    {
        std::string call = name;
        // Fixed decimals hide rounding noise from the scaling and the flip, which lets the tests
        // compare whole strings.
        for (double n : numbers)
            call += " " + QString::number(n, 'f', 4).toStdString();
        calls.push_back(call);
    }
};

constexpr double pageHeight = 841.89;

// The last number is the line width in pattern units: 1 reaches the page as 0.5.
const Paint stroke{QColor(0, 0, 0), PaintStyle::stroke, 1};
const Paint fill{QColor(0, 0, 0), PaintStyle::fill, 1};

struct CanvasTest : ::testing::Test {
    RecordingGraphics graphics;
    // Must stay below graphics: members are built in the order they are declared, and the canvas
    // is handed the recorder when it is built.
    PatternPdfCanvas canvas{graphics, pageHeight, 0.5};
    using Calls = std::vector<std::string>;
};

} // namespace

TEST_F(CanvasTest, StraightPathIsFollowedEvery03Units)
{
    patterns::PatternPath path;
    path.moveTo({0, 0});
    path.lineTo({1, 0});
    canvas.drawPath(path, stroke);
    // A step of 0.3 units is 0.15 on the page. The points at 0.3, 0.6 and 0.9 are followed by a
    // short last step, so the line ends exactly at 1, which is 0.5 on the page.
    EXPECT_EQ(graphics.calls, (Calls{"colour 0 0 0 255", "width 0.5000", "move 0.0000 841.8900", "line 0.1500 841.8900",
                                     "line 0.3000 841.8900", "line 0.4500 841.8900", "line 0.5000 841.8900", "stroke"}));
}

TEST_F(CanvasTest, ZeroLengthContourDrawsNothingButStillFinishes)
{
    patterns::PatternPath path;
    path.moveTo({5, 5});
    path.lineTo({5, 5});
    canvas.drawPath(path, fill);
    EXPECT_EQ(graphics.calls, (Calls{"colour 0 0 0 255", "width 0.5000", "fill"}));
}

TEST_F(CanvasTest, CurvesBecomeLinesAndClosedContoursClose)
{
    patterns::PatternPath path;
    path.moveTo({0, 0});
    path.cubicTo({3, 3}, {6, -3}, {9, 0});
    path.moveTo({20, 20});
    path.lineTo({23, 20});
    path.lineTo({20, 24});
    path.close();
    canvas.drawPath(path, stroke);
    size_t moves = 0, lines = 0, closes = 0;
    for (const std::string& call : graphics.calls) {
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix.
        EXPECT_EQ(call.rfind("curve", 0), std::string::npos);
        moves += call.rfind("move", 0) == 0;
        lines += call.rfind("line", 0) == 0;
        closes += call == "close";
    }
    EXPECT_EQ(moves, 2u);
    EXPECT_EQ(closes, 1u);
    // The wave is at least as long as its 9 unit chord and the triangle measures 3 + 4 + 5 = 12,
    // so about 30 + 40 steps are the least to expect. The 2 taken off leaves room for rounding at
    // the contour ends.
    EXPECT_GT(lines, 9 / 0.3 + 12 / 0.3 - 2);
    // The wave ends exactly at its end point, the triangle back at its start before closing.
    const auto at = [&](const std::string& call) { return std::find(graphics.calls.begin(), graphics.calls.end(), call); };
    const auto second = at("move 10.0000 831.8900");
    // Stops the test here, because the next check reads the call before this iterator.
    ASSERT_NE(second, graphics.calls.end());
    EXPECT_EQ(*(second - 1), "line 4.5000 841.8900");
    EXPECT_EQ(graphics.calls.end()[-3], "line 10.0000 831.8900");
    EXPECT_EQ(graphics.calls.end()[-2], "close");
    EXPECT_EQ(graphics.calls.back(), "stroke");
}

TEST_F(CanvasTest, PaintsAreOpaqueAndHalfWidth)
{
    canvas.drawRect(QRectF(0, 0, 20, 10), Paint{QColor(255, 0, 0, 128), PaintStyle::fill, 1});
    // Alpha 128 goes out as 255. The rectangle is placed by its lower edge on the page: its
    // pattern bottom of 10 becomes 841.89 - 5 = 836.89.
    EXPECT_EQ(graphics.calls, (Calls{"colour 255 0 0 255", "width 0.5000", "rect 0.0000 836.8900 10.0000 5.0000", "fill"}));
}

TEST_F(CanvasTest, LinesAreAlwaysStroked)
{
    canvas.drawLine({2, 4}, {6, 8}, Paint{QColor(0, 0, 255), PaintStyle::fill, 0.6});
    // The paint asks for a fill, yet the path ends in a stroke, since a lone line has no area. The
    // width is 0.6 * 0.5 = 0.3.
    EXPECT_EQ(graphics.calls, (Calls{"colour 0 0 255 255", "width 0.3000", "move 1.0000 839.8900", "line 3.0000 837.8900",
                                     "stroke"}));
}

TEST_F(CanvasTest, CirclesOvalsAndClips)
{
    canvas.save();
    canvas.clipRect(QRectF(10, 20, 40, 30));
    canvas.drawCircle({10, 20}, 4, fill);
    canvas.drawOval(QRectF(0, 0, 8, 4), stroke);
    canvas.restore();
    // The clip's bottom is 20 + 30 = 50, so its y is 841.89 - 25 = 816.89. The oval is passed on
    // as centre and radii: centre (4, 2) with radii 4 and 2 becomes (2, 840.89) with 2 and 1.
    EXPECT_EQ(graphics.calls,
              (Calls{"save", "rect 5.0000 816.8900 20.0000 15.0000", "clip", "colour 0 0 0 255", "width 0.5000",
                     "ellipse 5.0000 831.8900 2.0000 2.0000", "fill", "colour 0 0 0 255", "width 0.5000",
                     "ellipse 2.0000 840.8900 2.0000 1.0000", "stroke", "restore"}));
}

TEST_F(CanvasTest, OtherOperationsAreRefused)
{
    // Gives the text of the refusal, or "no error" if the call returns. Any other exception type
    // passes through and fails the test.
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const drelk::UnsupportedPatternPrimitive& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { canvas.translate(1, 2); }), "Unsupported PDF pattern primitive: Symbol(\"translate\")");
    EXPECT_EQ(message([&] { canvas.scale(2, 2); }), "Unsupported PDF pattern primitive: Symbol(\"scale\")");
    EXPECT_EQ(message([&] { canvas.drawImageRect(QImage(), QRectF(), QRectF()); }),
              "Unsupported PDF pattern primitive: Symbol(\"drawImageRect\")");
    // A refusal must come before anything reaches the page.
    EXPECT_TRUE(graphics.calls.empty());
}

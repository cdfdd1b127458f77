/*
 * Exercises the DXF reader, which turns a drawing into an overlay of layers, lines and texts plus
 * a count of skipped entities. Short cases wrap a few code and value pairs with drawing() and look
 * at what comes out, while the failure() overloads turn the exception into its message. Strings
 * and devices are both read, and the two routes must agree. Curves are checked as lists of points,
 * and generated streams show that the size limits stop the reading early.
 */
#include "app/log/geometry/dxf_reader.h"

#include "tests/app/log/geometry/repeating_device.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using drelk::DxfException;
using drelk::DxfResult;
using drelk::readDxf;

namespace {

QString fixture(const QString& name)
{
    QFile file(QStringLiteral(DRELK_TEST_DATA "/geometry/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

// A drawing with the given entity pairs ("code\nvalue\n..." without the section).
QString drawing(const QString& entities)
{
    // The entities must end with a line end, or the closing 0 would be glued to their last value.
    return "0\nSECTION\n2\nENTITIES\n" + entities + "0\nENDSEC\n0\nEOF\n";
}

std::string failure(const QString& text)
{
    try {
        readDxf(text, "f", "u");
    } catch (const DxfException& e) {
        return e.message().toStdString();
    }
    return {};
}

std::string failure(QIODevice& device)
{
    try {
        readDxf(device, "f", "u");
    } catch (const DxfException& e) {
        return e.message().toStdString();
    }
    return {};
}

// Holds the expectations for dxf_site.dxf in one place, so the text, its Windows form and the
// device are held to the same result. The layer of a line or text is an index into the overlay's
// layers.
void expectSite(const DxfResult& result)
{
    const drelk::SiteOverlay& o = result.overlay;
    EXPECT_EQ(o.uuid, "u1");
    EXPECT_EQ(o.name, "site.dxf");
    EXPECT_EQ(o.simplified, 0);
    EXPECT_EQ(result.skipped, 3);

    ASSERT_EQ(o.layers.size(), 4u);
    const std::pair<const char*, const char*> layers[] = {
        {"Roads", "#E11D48"}, {"Off", "#16A34A"}, {"Loose", "#808080"}, {"Notes", "#808080"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(o.layers[i].name, layers[i].first);
        EXPECT_EQ(o.layers[i].colour, layers[i].second);
        EXPECT_TRUE(o.layers[i].visible);
    }

    ASSERT_EQ(o.lines.size(), 5u);
    EXPECT_EQ(o.lines[0].points, (std::vector<QPointF>{{100.5, 200.25}, {110, 205}}));
    EXPECT_FALSE(o.lines[0].closed);
    EXPECT_EQ(o.lines[0].layer, 0);
    EXPECT_EQ(o.lines[1].points, (std::vector<QPointF>{{0, 0}, {10, 0}, {10, 10}}));
    EXPECT_TRUE(o.lines[1].closed);
    EXPECT_EQ(o.lines[1].layer, 1);
    EXPECT_EQ(o.lines[2].points, (std::vector<QPointF>{{1, 1}, {3, 1}, {3, 4}}));
    EXPECT_FALSE(o.lines[2].closed);
    EXPECT_EQ(o.lines[2].layer, 2);
    EXPECT_EQ(o.lines[3].points.size(), 72u); // circle
    EXPECT_TRUE(o.lines[3].closed);
    EXPECT_EQ(o.lines[4].points.size(), 9u); // arc from 350 to 10 degrees
    EXPECT_FALSE(o.lines[4].closed);

    ASSERT_EQ(o.texts.size(), 2u);
    EXPECT_EQ(o.texts[0].text, "BH01");
    EXPECT_EQ(o.texts[0].at, QPointF(5, 6));
    EXPECT_EQ(o.texts[0].height, 1);
    EXPECT_EQ(o.texts[0].layer, 1);
    EXPECT_EQ(o.texts[1].text, "Fill Clay Note");
    EXPECT_EQ(o.texts[1].height, 2.5);
    EXPECT_EQ(o.texts[1].layer, 3);
}

} // namespace

TEST(DxfReader, ReadsLayersEntitiesAndSkippedCounts)
{
    const QString text = fixture("dxf_site.dxf");
    SCOPED_TRACE("unix line ends");
    expectSite(readDxf(text, "site.dxf", "u1"));
    {
        SCOPED_TRACE("windows line ends");
        QString windows = text;
        // replace changes the string in place, so it works on a copy and leaves the text as it
        // was.
        expectSite(readDxf(windows.replace("\n", "\r\n"), "site.dxf", "u1"));
    }
    {
        SCOPED_TRACE("from a device");
        QFile file(QStringLiteral(DRELK_TEST_DATA "/geometry/dxf_site.dxf"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        expectSite(readDxf(file, "site.dxf", "u1"));
    }
}

TEST(DxfReader, CurvesGetOnePointPerFiveDegreesAndAtLeastEightSegments)
{
    // Points are segments plus one for an open arc. From 350 to 10 degrees is 20, or 4 segments,
    // raised to 8 and so 9 points; 0 to 90 gives 18 segments and 19 points. Equal or absent angles
    // mean a full turn of 72 segments, with the first point repeated at the end. A circle is
    // marked closed instead and has 72 points without the repeat.
    const struct {
        const char* pairs;
        size_t points;
        bool closed;
    } cases[] = {
        {"0\nARC\n10\n0\n20\n0\n40\n10\n50\n350\n51\n10\n", 9, false},
        {"0\nARC\n10\n0\n20\n0\n40\n10\n50\n0\n51\n90\n", 19, false},
        {"0\nARC\n10\n0\n20\n0\n40\n10\n50\n0\n51\n30\n", 9, false},
        {"0\nARC\n10\n0\n20\n0\n40\n10\n50\n45\n51\n45\n", 73, false},
        {"0\nARC\n10\n0\n20\n0\n40\n10\n", 73, false},
        {"0\nCIRCLE\n10\n0\n20\n0\n40\n10\n", 72, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pairs);
        const DxfResult result = readDxf(drawing(c.pairs), "f", "u");
        ASSERT_EQ(result.overlay.lines.size(), 1u);
        EXPECT_EQ(result.overlay.lines[0].points.size(), c.points);
        EXPECT_EQ(result.overlay.lines[0].closed, c.closed);
    }

    const DxfResult arcResult = readDxf(drawing(cases[0].pairs), "f", "u");
    const std::vector<QPointF>& arc = arcResult.overlay.lines[0].points;
    const double a = 350 * std::numbers::pi / 180;
    EXPECT_NEAR(arc.front().x(), 10 * std::cos(a), 1e-9);
    EXPECT_NEAR(arc.front().y(), 10 * std::sin(a), 1e-9);
    // Eight segments over 20 degrees are 2.5 each, so the fifth point is at 350 + 4 * 2.5 = 360.
    EXPECT_NEAR(arc[4].x(), 10, 1e-9); // through 0 degrees
    EXPECT_NEAR(arc[4].y(), 0, 1e-9);
    EXPECT_NEAR(arc.back().y(), 10 * std::sin(10 * std::numbers::pi / 180), 1e-9);
}

// The angle an arc's points turn through, counter-clockwise positive.
double sweptDegrees(const std::vector<QPointF>& points)
{
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF p = points[i - 1], q = points[i];
        // The cross and dot products give the signed angle between neighbouring points as seen
        // from the origin, so the arc must be centred there. Steps have to stay below half a turn,
        // or the sign would flip.
        total += std::atan2(p.x() * q.y() - p.y() * q.x(), p.x() * q.x() + p.y() * q.y());
    }
    return total * 180 / std::numbers::pi;
}

TEST(DxfReader, ArcAnglesOfAnySizeSweepCounterClockwiseWithinOneTurn)
{
    // Angles are taken modulo a full turn: 450 is 90, so 450 to 180 sweeps 90, and 720 to 10
    // sweeps 10.
    const struct {
        const char* start;
        const char* end;
        double sweep;
    } cases[] = {
        {"0", "90", 90}, {"350", "10", 20}, {"450", "180", 90}, {"720", "10", 10}, {"-90", "0", 90},
        // Angles far outside an int's range (a damaged file) still give one turn at most.
        {"1e300", "-1e300", 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.end);
        const DxfResult r = readDxf(
            drawing(QStringLiteral("0\nARC\n10\n0\n20\n0\n40\n10\n50\n%1\n51\n%2\n").arg(c.start, c.end)), "f",
            "u");
        ASSERT_EQ(r.overlay.lines.size(), 1u);
        const std::vector<QPointF>& points = r.overlay.lines[0].points;
        EXPECT_NEAR(sweptDegrees(points), c.sweep, 1e-6);
        // Uses the expected sweep, not the measured one, whose rounding error could push ceil up
        // by a segment.
        EXPECT_EQ(points.size(), size_t(std::max(8.0, std::ceil(c.sweep / 5))) + 1);
    }
}

TEST(DxfReader, EntityDetails)
{
    // Spaces around a group code are accepted, a kind with spaces after it is known.
    DxfResult r = readDxf(drawing("  0\nLINE   \n 10  \n1\n20\n2\n"), "f", "u");
    ASSERT_EQ(r.overlay.lines.size(), 1u);
    // The end point has no coordinates in the text and falls back to 0, as the missing layer falls
    // back to the layer named 0.
    EXPECT_EQ(r.overlay.lines[0].points, (std::vector<QPointF>{{1, 2}, {0, 0}}));
    EXPECT_EQ(r.overlay.layers[0].name, "0");

    // The third vertex has an x but no y and is dropped. Flag 1 in group 70 closes the line.
    r = readDxf(drawing("0\nLWPOLYLINE\n70\n1\n10\n1\n20\n1\n10\n2\n20\n2\n10\n3\n"), "f", "u");
    ASSERT_EQ(r.overlay.lines.size(), 1u);
    EXPECT_EQ(r.overlay.lines[0].points.size(), 2u);
    EXPECT_TRUE(r.overlay.lines[0].closed);

    // A radius of 0 drops the circle without counting it; a space before the kind
    // makes an unknown kind.
    EXPECT_EQ(failure(drawing("0\nCIRCLE\n40\n0\n0\n LINE\n10\n1\n11\n2\n")),
              "The drawing has no lines or text in model space.");

    // A polyline without an end takes every later vertex.
    r = readDxf(drawing("0\nPOLYLINE\n8\nP\n0\nVERTEX\n10\n1\n20\n1\n0\nLINE\n10\n9\n0\nVERTEX\n10\n2\n20\n2\n"),
                "f", "u");
    // The LINE in between neither ends the polyline nor becomes a line of its own, and its x of 9
    // is not taken as a vertex.
    ASSERT_EQ(r.overlay.lines.size(), 1u);
    EXPECT_EQ(r.overlay.lines[0].points, (std::vector<QPointF>{{1, 1}, {2, 2}}));
}

TEST(DxfReader, FailuresHaveMessagesForTheUser)
{
    const struct {
        QString text;
        std::string message;
    } cases[] = {
        {"AutoCAD Binary DXF\r\n\x1a", "This is a binary DXF. Save it from CAD as an ASCII DXF."},
        {"0\nSECTION\n2\nENTITIES\nLINE\n8\n", "Not a DXF file (line 5)."},
        {"\x7f\x45\x4c\x46\x02\x01\x01\n\x00\x00", "Not a DXF file (line 1)."},
        {"0\nLINE\n10\n1\n11\n2\n", "Not a DXF file."},
        {drawing("0\nINSERT\n8\nA\n0\nINSERT\n0\nHATCH\n"), "The drawing has no lines or text in model space."},
        {"0\nSECTION\n2\nBLOCKS\n0\nLINE\n11\n2\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n",
         "The drawing has no lines or text in model space."},
        // Cut short inside the entities: not read as a whole drawing.
        {"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n11\n2\n0\nLINE\n10\n1",
         "The file ends inside a section: it may be cut short."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(failure(c.text), c.message);
        // The same bytes go through the device route, which must fail with the same message.
        QByteArray bytes = c.text.toUtf8();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_EQ(failure(buffer), c.message);
    }
}

TEST(DxfReader, MtextCleaningKeepsVisibleWordsAndEscapes)
{
    // Codes with an argument, such as a font or height, vanish up to their semicolon. Underline,
    // overline and strike switches take none, so the semicolon after \k stays. Paragraph codes
    // become a space, and the ends are trimmed, which empties the last case. Plain braces go while
    // escaped ones stay, and a code whose semicolon is missing is kept as text.
    const std::pair<const char*, const char*> cases[] = {
        {R"({\fArial|b0|i0;Sandy} CLAY\Pfirm)", "Sandy CLAY firm"},
        {R"(\LUnderlined\l words; \H2.5x;Big)", "Underlined words; Big"},
        {R"(\OOver\o and \KStruck\k;)", "Over and Struck;"},
        {R"(C:\\Logs \{draft\} {x})", R"(C:\Logs {draft} x)"},
        {R"(\C1;Red\pnext)", "Red next"},
        {R"(Path \T no end)", R"(Path \T no end)"},
        {"  \\P  ", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(drelk::cleanDxfText(in), out) << in;
}

TEST(DxfReader, LargeStreamsStopAtTheirBoundWithAMessage)
{
    const QByteArray head = "0\nSECTION\n2\nENTITIES\n";
    const qint64 total = 200LL * 1024 * 1024;
    {
        RepeatingDevice lines(head, "0\nLINE\n8\nA\n10\n1.5\n20\n2.5\n11\n3.5\n21\n4.5\n", total);
        // A repeat is 39 bytes and gives two points, so a million points are reached after about
        // 19.5 million bytes, well before the character bound.
        EXPECT_EQ(failure(lines), "The drawing is too large to import: it has more than 1,000,000 points.");
        EXPECT_LT(lines.served(), total / 4);
    }
    {
        // Skipped entities give no points, so here the character bound has to stop the reading.
        RepeatingDevice inserts(head, "0\nINSERT\n8\nA\n2\nTREE\n1\n" + QByteArray(400, 'x') + "\n", total);
        EXPECT_EQ(failure(inserts), "The file has more than 50000000 characters.");
        EXPECT_LT(inserts.served(), total / 3);
    }
    {
        RepeatingDevice vertices(head + "0\nLWPOLYLINE\n", "10\n1\n20\n2\n", total);
        EXPECT_EQ(failure(vertices), "The drawing has an entity too large to import (LWPOLYLINE at line 5).");
        EXPECT_LT(vertices.served(), total / 10);
    }
    {
        // Four million characters without a line end must still fail as an unreadable first group
        // code.
        RepeatingDevice oneLine("", "x", 4 * 1024 * 1024);
        EXPECT_EQ(failure(oneLine), "Not a DXF file (line 1).");
    }
}

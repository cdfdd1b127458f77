// The A3 drawing sheet read back with poppler-utils and qpdf: page, document
// information, the title block's texts, the picture's place, and its failures.
#include "app/sitemap/sheet/drawing_sheet_pdf.h"
#include "app/sitemap/sheet/site_map_pdf.h"

#include "tests/app/log/document/sheet/pdf_tools.h"
#include "tests/core/src/await_task.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace drelk;
using drelk_testing::runOnPdf;

namespace {

// A fixed time makes the printed date predictable. Noon UTC is still 5 March in local time for
// offsets from −12 to just under +12 hours.
const QDateTime fifthOfMarch(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);

// A red picture of `width` × `height` pixels as PNG.
QByteArray redPng(int width, int height)
{
    // The colour must stay within the limits pictureBox looks for (red above 180, green and blue
    // below 80), or the picture is not found on the page.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(230, 20, 20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Without a server id the project exists only on this device, which changes what the project
// number cell prints.
ProjectOnDevice project(const QString& data, std::optional<long long> serverId)
{
    return ProjectOnDevice(Project{.uuid = "p1", .data = data, .version = 1, .dirty = false, .updatedAt = {},
                                   .serverId = serverId},
                           {});
}

// The aspect is width over height and is passed apart from the PNG, so a test that measures the
// picture has to give a PNG of the same shape, such as 100 × 200 for 0.5.
QByteArray sheet(double aspect, DrawingSheetScale scale, std::optional<ProjectOnDevice> on = std::nullopt,
                 const QString& shows = "Holes", const QByteArray& png = redPng(300, 100))
{
    kit::FakeClock clock(fifthOfMarch);
    return testing_support::awaitTask(drawingSheetPdf(png, "SECTION A", "Vertical exaggeration 5:1", on, shows, aspect, scale, clock));
}

// The picture's box in millimetres from the page's top left corner, measured on a
// raster of the page.
QRectF pictureBox(const QByteArray& pdf, const QString& name)
{
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/sitemap");
    const QStringList pages = drelk_testing::rasterise(pdf, folder, name, 100);
    // With no page the image is null, the loops do not run and the box has no width, so the
    // caller's comparison fails as well.
    EXPECT_EQ(pages.size(), 1);
    const QImage page(pages.value(0));
    // The limits start inside out, so the first red pixel sets all four. If no pixel is red, the
    // width and height come out negative.
    int left = page.width(), right = -1, top = page.height(), bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Limits rather than the exact colour, because rasterising may blend the pixels
            // slightly.
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    // Pixels per millimetre at the 100 dpi asked for above, about 3.94.
    const double mm = 100 / 25.4;
    // Right and bottom are the indices of the last red pixels, so one is added to reach their far
    // edges. Without it the box would be a pixel too small each way.
    return QRectF(QPointF(left / mm, top / mm), QPointF((right + 1) / mm, (bottom + 1) / mm));
}

void expectNear(const QRectF& box, const QRectF& expected)
{
    const double tolerance = 0.5; // mm: two pixels of the raster
    EXPECT_NEAR(box.left(), expected.left(), tolerance);
    EXPECT_NEAR(box.top(), expected.top(), tolerance);
    EXPECT_NEAR(box.width(), expected.width(), tolerance);
    EXPECT_NEAR(box.height(), expected.height(), tolerance);
}

} // namespace

TEST(PrintedScale, RoundsToTheNearestWholeNumberHalvesAwayFromZero)
{
    // Ground is in metres and paper in millimetres: 500 × 1000 / 396 = 1262.6 gives 1263, and 500
    // × 1000 / 198 = 2525.3 gives 2525. The case 2.5 must give 3, where rounding halves to even
    // would give 2.
    const struct {
        double ground, paper;
        long long scale;
    } cases[] = {{500, 396, 1263}, {500, 198, 2525}, {1.5, 1000, 2}, {2.5, 1000, 3}, {-1.5, 1000, -2}, {0, 396, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(printedScale(c.ground, c.paper), c.scale) << c.ground << " over " << c.paper;
}

TEST(DrawingSheetPdf, SiteMapSheetOfAFullWidthPicture)
{
    kit::FakeClock clock(fifthOfMarch);
    const QByteArray pdf = testing_support::awaitTask(siteMapPdf(
        redPng(300, 100), std::nullopt,
        project(R"({"name":"Harbour Road","number":"P-204","client":{"name":"Port Authority"}})", 42), "Ground level",
        3.0, 500, clock));

    const QString info = runOnPdf("pdfinfo", {}, pdf);
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << info.toStdString();
    // A3 lying on its side, in points: 420 / 25.4 × 72 = 1190.55 and 297 / 25.4 × 72 = 841.89.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+1190.55 x 841.89 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+SITE MAP\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Kelvorand logging\\n"))) << info.toStdString();
    // pdfinfo lists these only when the document sets them, so none of them may be set.
    EXPECT_FALSE(info.contains(QRegularExpression("Subject:|Keywords:|Author:"))) << info.toStdString();

    // The scale expected here follows from the 500 m ground width over the 396 mm the picture
    // takes on paper.
    const QString text = drelk_testing::pageText(pdf, 1);
    for (const char* expected : {"PROJECT", "CLIENT", "PROJECT NO.", "DRAWING", "SHOWS", "GRID", "SCALE", "DATE",
                                 "Harbour Road", "Port Authority", "P-204", "SITE MAP", "Ground level",
                                 "Local coordinates", "1:1263 at A3", "2026-03-05"})
        EXPECT_TRUE(text.contains(expected)) << expected << " missing from\n" << text.toStdString();

    // 396 mm wide and 132 mm high, centred in the 243 mm picture area below the margin.
    expectNear(pictureBox(pdf, "drawing_sheet_wide"), QRectF(12, 12 + (243 - 132) / 2.0, 396, 132));
    runOnPdf("qpdf", {"--check"}, pdf);
}

TEST(DrawingSheetPdf, NarrowPicturesFillTheHeightAndScaleByTheirDrawnWidth)
{
    // The height limits this picture: 243 mm × 0.5 = 121.5 mm wide, with the rest of the 396 mm
    // shared equally left and right.
    const QByteArray half = sheet(0.5, {.groundWidth = 100, .scale = {}}, std::nullopt, "Holes", redPng(100, 200));
    expectNear(pictureBox(half, "drawing_sheet_narrow"), QRectF(12 + (396 - 121.5) / 2, 12, 121.5, 243));

    // The picture is drawn 198 mm wide, so 500 m gives 1:2525. Dividing by the full 396 mm would
    // print 1:1263.
    const QByteArray narrower = sheet(198.0 / 243, {.groundWidth = 500, .scale = {}}, std::nullopt, "Holes", redPng(198, 243));
    EXPECT_TRUE(drelk_testing::pageText(narrower, 1).contains("1:2525 at A3"));
}

TEST(DrawingSheetPdf, CellsOfMissingProjectsAndValues)
{
    // No project at all differs from a project whose row is missing: only the second has to print
    // "No project".
    const struct {
        const char* name;
        std::optional<ProjectOnDevice> project;
        std::vector<const char*> shown;
    } cases[] = {
        {"no project", std::nullopt, {"pending"}},
        {"missing row", ProjectOnDevice(std::nullopt, {}), {"No project", "pending"}},
        {"only on this device", project(R"({"name":"Quay","number":"P-9"})", std::nullopt), {"Quay", "pending"}},
    };
    for (const auto& c : cases) {
        // A scale given as text needs no ground width and is printed as it stands.
        const QByteArray pdf = sheet(2, {.groundWidth = {}, .scale = "1:200 at A3 (fence)"}, c.project, "");
        const QString text = drelk_testing::pageText(pdf, 1);
        for (const char* expected : c.shown)
            EXPECT_TRUE(text.contains(expected)) << c.name << ": " << expected;
        // This matters for the last case: its project has the number P-9, but without a server id
        // the cell says "pending" instead.
        EXPECT_FALSE(text.contains("P-9")) << c.name;
        EXPECT_TRUE(text.contains("1:200 at A3 (fence)")) << c.name;
        // The empty client and "Shows" cells print a dash.
        std::vector<drelk_testing::PdfWord> dashes;
        for (const drelk_testing::PdfWord& word : drelk_testing::pdfWords(pdf))
            if (word.text == "-")
                dashes.push_back(word);
        // At least two, because other cells may print a dash of their own.
        EXPECT_GE(dashes.size(), 2u) << c.name;
    }
}

TEST(DrawingSheetPdf, LongValuesTakeAtMostTwoLines)
{
    // Sixty words are far more than two lines of the cell can hold, so the text has to be cut.
    QString shows;
    for (int i = 0; i < 60; ++i)
        shows += QStringLiteral("stratum%1 ").arg(i);
    const QByteArray pdf = sheet(2, {.groundWidth = 50, .scale = {}}, std::nullopt, shows);
    QList<double> lines;
    bool ellipsis = false;
    for (const drelk_testing::PdfWord& word : drelk_testing::pdfWords(pdf))
        if (word.text.startsWith("stratum")) {
            // Words on one line share their top edge once it is rounded, so the number of
            // different tops is the number of lines.
            if (!lines.contains(std::round(word.box.top())))
                lines << std::round(word.box.top());
            // The ellipsis is joined to the last word kept, so it is looked for at a word's end
            // and not as a word of its own.
            ellipsis = ellipsis || word.text.endsWith(QChar(0x2026));
        }
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(ellipsis);
    drelk_testing::rasterise(pdf, QStringLiteral(DRELK_ARTEFACTS "/sitemap"), "drawing_sheet_long", 100);
    runOnPdf("qpdf", {"--check"}, pdf);
}

TEST(DrawingSheetPdf, Failures)
{
    // Three separate failures: bytes that do not decode as a picture are a runtime error, while a
    // scale with neither ground width nor text, and an aspect of 0, are invalid arguments.
    EXPECT_THROW(sheet(2, {.groundWidth = 50, .scale = {}}, std::nullopt, "Holes", "not an image"), std::runtime_error);
    EXPECT_THROW(sheet(2, {}), std::invalid_argument);
    EXPECT_THROW(sheet(0, {.groundWidth = 50, .scale = {}}), std::invalid_argument);
}

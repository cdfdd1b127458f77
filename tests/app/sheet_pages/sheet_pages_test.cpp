/*
 * Checks how sheetPagesFrom turns a file's bytes into page images: PDF pages are drawn as PNGs of
 * one fixed width, JPEG and WebP bytes come back as they were, and bytes that do not read end in
 * SheetPagesError. The input is built in memory by pdfOfPages and encoded, so no sample files are
 * needed. The last test hands in its own rasteriser to refuse one page.
 */
#include "app/sheet_pages/sheet_pages.h"

#include "tests/app/sheet_pages/test_pdf.h"

#include <poppler-qt6.h>

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace drelk;
using testing_support::pdfOfPages;

namespace {

const QSizeF a4 { 595, 842 };
const QSizeF a4Landscape { 842, 595 };
const QSizeF a3 { 842, 1191 };

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return out;
}

QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(120, 90, 40));
    return image;
}

} // namespace

TEST(SheetPages, PdfPagesAre2000PixelsWide)
{
    const QByteArray pdf = pdfOfPages({ a4, a4Landscape, a3 });
    // Neither a mixed-case extension nor one that says nothing of PDF may keep the bytes from
    // being read as a PDF.
    for (const QString& name : { QStringLiteral("plan.Pdf"), QStringLiteral("scan.bin") }) {
        SCOPED_TRACE(name.toStdString());
        const auto pages = sheetPagesFrom(pdf, name);
        ASSERT_EQ(pages.size(), 3u);
        // The height follows the page's proportions and is rounded: 842 / 595 × 2000 = 2830.25
        // gives 2830, while 1191 / 842 × 2000 = 2828.98 gives 2829.
        const int heights[] = { 2830, 1413, 2829 };
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(pages[i].width, 2000);
            EXPECT_EQ(pages[i].height, heights[i]);
            const QImage image = QImage::fromData(pages[i].bytes, "PNG");
            EXPECT_EQ(image.size(), QSize(2000, heights[i]));
            EXPECT_FALSE(image.hasAlphaChannel());
            // White paper at the corner, the drawn rectangles inked.
            EXPECT_EQ(image.pixel(1999, 0), qRgb(255, 255, 255));
            // PDF counts y from the bottom, the image from the top, hence the subtraction. The
            // point is 100 pixels in, 30 points on A4 and 42 on the wider pages, inside the black
            // first rectangle (20 to 220 by 20 to 45 points).
            EXPECT_LT(qGray(image.pixel(int(30 * 2000 / 595.0), image.height() - int(30 * 2000 / 595.0))), 60);
        }
    }
}

TEST(SheetPages, ImagesPassThroughUnchanged)
{
    const QByteArray jpeg = encoded(photo(3264, 2448), "JPEG");
    const QByteArray webp = encoded(photo(640, 480), "WEBP");
    for (const auto& [bytes, name, width, height] :
         { std::tuple { jpeg, "IMG_0001.JPG", 3264, 2448 }, std::tuple { webp, "site.webp", 640, 480 } }) {
        SCOPED_TRACE(name);
        const auto pages = sheetPagesFrom(bytes, name);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].bytes, bytes);
        EXPECT_EQ(pages[0].width, width);
        EXPECT_EQ(pages[0].height, height);
    }
}

TEST(SheetPages, FilesThatDoNotReadFail)
{
    const QByteArray png = encoded(photo(20, 10), "PNG");
    EXPECT_THROW(sheetPagesFrom(png, "sheet.pdf"), SheetPagesError);
    EXPECT_THROW(sheetPagesFrom(QByteArray(), "x.png"), SheetPagesError);
    EXPECT_THROW(sheetPagesFrom(png.left(40), "cut.png"), SheetPagesError);
    // A PDF without pages does read, so it gives an empty list and no error.
    EXPECT_TRUE(sheetPagesFrom(pdfOfPages({}), "empty.pdf").empty());
}

TEST(SheetPages, PagesTheRasteriserRefusesAreLeftOut)
{
    int calls = 0;
    const auto pages = sheetPagesFrom(pdfOfPages({ a4, a3, a4Landscape }), "three.pdf",
                                      [&calls](const Poppler::Page& page, int width, int height) {
                                          return ++calls == 2 ? QImage() : renderSheetPage(page, width, height);
                                      });
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].height, 2830);
    EXPECT_EQ(pages[1].height, 1413);
}

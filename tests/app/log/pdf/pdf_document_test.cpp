/*
 * Writes PDFs with PdfDocument and PdfGraphics and reads the saved bytes back in two ways: through
 * Poppler for what a viewer would show, such as text, boxes and outline, and through QPDF for the
 * objects and operators inside. Tests of page sizes, fonts, information, bookmarks and text share
 * two documents that are built once; tests that need other content build their own. A document
 * takes its pages first, then bookmarks to pages that exist, then a single save that ends its use.
 * Drawing measures y up from the page's bottom, while Poppler's boxes measure it down from the
 * top.
 */
#include "app/log/pdf/pdf_document.h"

#include "app/log/pdf/pdf_graphics.h"
#include "app/log/pdf/pdf_image.h"
#include "pdf_reading.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageWriter>
#include <QTransform>
#include <gtest/gtest.h>

using drelk::PdfDocument;
using drelk::PdfFace;
using drelk::pdfTextWidth;

namespace {

// A4 in PDF points of 1/72 inch: 210 / 25.4 * 72 = 595.276 and 297 / 25.4 * 72 = 841.89.
constexpr double a4Width = 595.276, a4Height = 841.89;

struct Line {
    PdfFace face;
    double size;
    QString text;
};

// Serves both as what is drawn and as what extraction must give back, in this order. It has to use
// the three faces, because the font test expects exactly those names, and its signs outside ASCII
// test the mapping from glyphs back to text.
const std::vector<Line> lines{
    {PdfFace::regular, 10, "Depth 12.50 m"},
    {PdfFace::bold, 12, "M≈PL"},
    {PdfFace::italic, 9, "Dip 45°"},
    {PdfFace::regular, 8, "Volume 2.5 m³"},
};

// Two documents: one of three pages of different sizes with its information and the
// three faces; one of four pages (the last blank) with bookmarks on two of them.
struct Written {
    QByteArray plain;
    QByteArray marked;
};

const Written& written()
{
    // Built on the first call and kept for the whole run, so the tests can run in any order and
    // the artefacts are written once. The tests share these bytes and must not change them.
    static const Written documents = [] {
        Written w;
        PdfDocument a;
        a.setInfo({.title = "BH01 log", .creator = "Kelvorand", .subject = "Log sheet",
                   .keywords = "Template: AS 1726 (as1726 v1)"});
        drelk::PdfGraphics& first = a.addPage(a4Width, a4Height);
        double y = 800;
        for (const Line& line : lines) {
            first.drawString(line.face, line.size, line.text, 72, y);
            // Baselines at 800, 770, 740 and 710 lie well over the largest size of 12 apart, so
            // extraction sees separate lines.
            y -= 30;
        }
        a.addPage(1190.55, a4Height).drawString(PdfFace::regular, 10, "Wide", 100, 100);
        // Nothing is drawn here; the page must still be written with its own size.
        a.addPage(300, 200);
        w.plain = a.save();

        PdfDocument b;
        for (int i = 0; i < 4; ++i) {
            drelk::PdfGraphics& page = b.addPage(a4Width, a4Height);
            if (i < 3)
                page.drawString(PdfFace::regular, 10, QString("Sheet %1").arg(i + 1), 72, 72);
        }
        b.addBookmark("BH01", 0);
        // Pages are counted from 0, so this is the third sheet. The dash and degree sign need a
        // title encoding that goes beyond ASCII.
        b.addBookmark("BH02 – 45°", 2);
        w.marked = b.save();
        keepArtefact("pdf-writer-plain.pdf", w.plain);
        keepArtefact("pdf-writer-bookmarks.pdf", w.marked);
        return w;
    }();
    return documents;
}

} // namespace

TEST(PdfDocument, PageSizes)
{
    const auto plain = popplerOf(written().plain);
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->numPages(), 3);
    const std::vector<QSizeF> sizes{{a4Width, a4Height}, {1190.55, a4Height}, {300, 200}};
    QPDF pdf;
    // QPDF reads from this buffer without owning it, so the bytes must outlive the QPDF object.
    // The shared documents do, as they are static.
    pdf.processMemoryFile("plain", written().plain.constData(), size_t(written().plain.size()));
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (int i = 0; i < 3; ++i) {
        const QSizeF size = plain->page(i)->pageSizeF();
        EXPECT_NEAR(size.width(), sizes[i].width(), 1e-3) << i;
        EXPECT_NEAR(size.height(), sizes[i].height(), 1e-3) << i;
        // Only differences between corners are compared, so the check does not depend on where the
        // box starts.
        const auto box = pages[size_t(i)].getMediaBox().getArrayAsRectangle();
        EXPECT_NEAR(box.urx - box.llx, sizes[i].width(), 1e-3);
        EXPECT_NEAR(box.ury - box.lly, sizes[i].height(), 1e-3);
    }
    // A blank last page is a page too.
    EXPECT_EQ(popplerOf(written().marked)->numPages(), 4);
}

TEST(PdfDocument, FacesAreEmbedded)
{
    const auto document = popplerOf(written().plain);
    QStringList names;
    for (const Poppler::FontInfo& font : document->fonts()) {
        EXPECT_TRUE(font.isEmbedded()) << font.name().toStdString();
        EXPECT_TRUE(font.type() == Poppler::FontInfo::TrueType || font.type() == Poppler::FontInfo::CIDTrueType)
            << font.name().toStdString();
        // An embedded subset carries a tag before its name, as in "ABCDEF+LiberationSans". Taking
        // the part after the last plus drops the tag and leaves an untagged name whole.
        names << font.name().section('+', -1);
    }
    // A face may be listed more than once and in any order, so the names are made unique and
    // sorted before the comparison.
    names.removeDuplicates();
    names.sort();
    EXPECT_EQ(names, (QStringList{"LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic"}));
}

TEST(PdfDocument, DocumentInformation)
{
    const auto document = popplerOf(written().plain);
    EXPECT_EQ(document->info("Title"), "BH01 log");
    EXPECT_EQ(document->info("Creator"), "Kelvorand");
    EXPECT_EQ(document->info("Subject"), "Log sheet");
    EXPECT_EQ(document->info("Keywords"), "Template: AS 1726 (as1726 v1)");
}

TEST(PdfDocument, BookmarksFitTheirPages)
{
    // Without bookmarks there must be no outline entries at all.
    EXPECT_TRUE(popplerOf(written().plain)->outline().isEmpty());

    QPDF pdf;
    pdf.processMemoryFile("marked", written().marked.constData(), size_t(written().marked.size()));
    auto pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
    ASSERT_TRUE(outlines.isDictionary());
    EXPECT_EQ(outlines.getKey("/Count").getIntValue(), 2);
    const std::vector<std::pair<std::string, int>> expected{{"BH01", 0}, {"BH02 – 45°", 2}};
    QPDFObjectHandle item = outlines.getKey("/First");
    for (const auto& [title, page] : expected) {
        ASSERT_TRUE(item.isDictionary());
        EXPECT_EQ(item.getKey("/Title").getUTF8Value(), title);
        QPDFObjectHandle destination = item.getKey("/Dest");
        ASSERT_TRUE(destination.isArray());
        ASSERT_EQ(destination.getArrayNItems(), 2);
        // Compares object identity: the bookmark must point at the page object itself, not at a
        // page number.
        EXPECT_EQ(destination.getArrayItem(0).getObjGen(), pages[size_t(page)].getObjectHandle().getObjGen());
        EXPECT_EQ(destination.getArrayItem(1).getName(), "/Fit");
        item = item.getKey("/Next");
    }
    // The items form a chain through /Next, and a missing key reads as null. A bookmark beyond the
    // expected two would fail here.
    EXPECT_TRUE(item.isNull());

    const auto document = popplerOf(written().marked); // outline items need their document
    const auto outline = document->outline();
    ASSERT_EQ(outline.size(), 2);
    EXPECT_EQ(outline[0].name(), "BH01");
    EXPECT_EQ(outline[1].name(), "BH02 – 45°");
    // Poppler counts pages from 1, so index 2 is page 3.
    EXPECT_EQ(outline[1].destination()->pageNumber(), 3);
}

TEST(PdfDocument, ExtractedTextIsWhatWasDrawn)
{
    const auto document = popplerOf(written().plain);
    // An empty rectangle asks Poppler for the text of the whole page.
    QStringList found = document->page(0)->text(QRectF()).split('\n', Qt::SkipEmptyParts);
    for (QString& line : found)
        line = line.trimmed();
    QStringList drawn;
    for (const Line& line : lines)
        drawn << line.text;
    EXPECT_EQ(found, drawn);
    EXPECT_EQ(document->page(1)->text(QRectF()).trimmed(), "Wide");
}

TEST(PdfDocument, WidthIsTheSumOfAdvances)
{
    // Liberation Sans keeps Arial's advances: M 1706, a 1139, space 569, W 1933 of 2048.
    EXPECT_DOUBLE_EQ(pdfTextWidth(PdfFace::regular, "M", 10), 1706.0 / 2048 * 10);
    // The sum is 4780 units, and 4780 / 2048 * 12 = 28.0078 points. The space counts with its own
    // advance.
    EXPECT_DOUBLE_EQ(pdfTextWidth(PdfFace::regular, "Wa a", 12), (1933.0 + 1139 + 569 + 1139) / 2048 * 12);
    // No kerning: a kerned pair measures as its two letters.
    for (const PdfFace face : {PdfFace::regular, PdfFace::bold, PdfFace::italic}) {
        EXPECT_DOUBLE_EQ(pdfTextWidth(face, "AV", 9), pdfTextWidth(face, "A", 9) + pdfTextWidth(face, "V", 9));
        EXPECT_GT(pdfTextWidth(face, "°", 9), 0);
    }
    // Shows that bold is measured with its own advances and not with those of the regular face.
    EXPECT_GT(pdfTextWidth(PdfFace::bold, "Wall", 10), pdfTextWidth(PdfFace::regular, "Wall", 10));
    EXPECT_EQ(pdfTextWidth(PdfFace::regular, "", 10), 0);
}

TEST(PdfDocument, GlyphsLandAtTheMeasuredAdvances)
{
    // The first text is full of pairs such as AV that kerning would pull together, so a viewer
    // that placed them differently from pdfTextWidth would show it. The sizes and faces differ to
    // cover the scaling as well.
    const struct {
        PdfFace face;
        double size;
        QString text;
    } cases[] = {
        {PdfFace::regular, 10, "AVAVAV Wall 0.45 m³ ≈ W"},
        {PdfFace::bold, 7.5, "SANDY CLAY, medium dense"},
        {PdfFace::italic, 11, "Weathered 45° joints"},
    };
    for (const auto& c : cases) {
        PdfDocument document;
        const double x = 61.3, baseline = 500;
        document.addPage(a4Width, a4Height).drawString(c.face, c.size, c.text, x, baseline);
        const auto read = popplerOf(document.save());
        const auto page = read->page(0);
        // The text's characters in order, without the blanks between words.
        std::vector<QRectF> boxes;
        QString seen;
        for (const auto& word : page->textList()) {
            for (int i = 0; i < word->text().size(); ++i)
                boxes.push_back(word->charBoundingBox(i));
            seen += word->text();
        }
        // This must stop the test on a mismatch: there is one box for each character seen, so
        // equal texts are what keeps k inside boxes below.
        ASSERT_EQ(seen, QString(c.text).remove(' '));
        size_t k = 0;
        for (int i = 0; i < c.text.size(); ++i) {
            if (c.text[i] == ' ')
                continue;
            // A character starts where the text before it ends: the W of "AVAVAV Wall" is at i =
            // 7, so its left edge is x plus the width of "AVAVAV " with the blank. Its right edge
            // adds its own advance.
            const double left = x + pdfTextWidth(c.face, c.text.left(i), c.size);
            const double right = x + pdfTextWidth(c.face, c.text.left(i + 1), c.size);
            EXPECT_NEAR(boxes[k].left(), left, 0.01) << c.text.toStdString() << " at " << i;
            EXPECT_NEAR(boxes[k].right(), right, 0.01) << c.text.toStdString() << " at " << i;
            // Counts only characters that have a box, so k falls behind i by one for each blank
            // passed.
            ++k;
        }
    }
}

namespace {

// Encodes the image in memory. A failed write is reported against the calling test, which then
// goes on with whatever bytes were written.
QByteArray encoded(const QImage& image, const char* format, QImageIOHandler::Transformations transformation = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

// The image XObjects of the first page, as (dictionary, raw data).
std::vector<std::pair<QPDFObjectHandle, std::string>> imagesOf(const QByteArray& pdfBytes)
{
    QPDF pdf;
    pdf.processMemoryFile("images", pdfBytes.constData(), size_t(pdfBytes.size()));
    std::vector<std::pair<QPDFObjectHandle, std::string>> found;
    // The true makes the search go into form XObjects too, so an image nested in one is still
    // found.
    QPDFPageDocumentHelper(pdf).getAllPages().at(0).forEachImage(
        true, [&](QPDFObjectHandle& image, QPDFObjectHandle&, const std::string&) {
            // Raw means before any filter is undone, which is what allows a JPEG to be compared
            // byte for byte with its source.
            const auto data = image.getRawStreamData();
            // The QPDF object ends with this function, so the dictionary and the data are copied
            // out of it.
            found.emplace_back(image.getDict().shallowCopy(),
                               std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
        });
    return found;
}

} // namespace

TEST(PdfDocument, JpegIsEmbeddedAsItIsOtherImagesDecoded)
{
    // The unequal sides make a swap of width and height visible.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    const QByteArray jpeg = encoded(picture, "jpeg");
    const QByteArray png = encoded(picture, "png");
    // A TIFF stored a quarter turn off is shown upright: 20 wide, 40 high.
    const QByteArray tiff = encoded(picture, "tiff", QImageIOHandler::TransformationRotate90);

    const struct {
        QByteArray bytes;
        int width, height;
        bool jpeg;
    } cases[] = {{jpeg, 40, 20, true}, {png, 40, 20, false}, {tiff, 20, 40, false}};
    for (const auto& c : cases) {
        const auto image = drelk::PdfImage::decode(c.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        PdfDocument document;
        // The size drawn is in points and differs from the pixel size on purpose: /Width and
        // /Height below must still give the pixels.
        document.addPage(a4Width, a4Height).drawImage(*image, 100, 100, 200, 100);
        const auto images = imagesOf(document.save());
        ASSERT_EQ(images.size(), 1u);
        auto [dictionary, data] = images[0];
        EXPECT_EQ(dictionary.getKey("/Width").getIntValue(), c.width);
        EXPECT_EQ(dictionary.getKey("/Height").getIntValue(), c.height);
        QPDFObjectHandle filter = dictionary.getKey("/Filter");
        // PDF allows a single filter name or an array of them; for an array the first is taken,
        // the outermost encoding.
        const std::string filterName = filter.isArray() ? filter.getArrayItem(0).getName() : filter.getName();
        if (c.jpeg) {
            EXPECT_EQ(filterName, "/DCTDecode");
            // Equal bytes show that the JPEG was not encoded a second time, which would lose
            // quality.
            EXPECT_EQ(data, jpeg.toStdString());
        } else {
            EXPECT_NE(filterName, "/DCTDecode");
        }
    }
    EXPECT_FALSE(drelk::PdfImage::decode("not an image"));
    // Two bytes hold only the JPEG start marker, so the format may be recognised but there is no
    // picture to decode.
    EXPECT_FALSE(drelk::PdfImage::decode(jpeg.left(2)));
}

TEST(PdfDocument, DrawingStateReachesThePage)
{
    PdfDocument document;
    drelk::PdfGraphics& g = document.addPage(400, 300);
    g.saveContext();
    // The alpha of 100 must not alter the colour operator, which is expected as plain 1 0 0.
    g.setColor(QColor(255, 0, 0, 100));
    g.setLineWidth(0.45);
    g.setLineDash({3, 2});
    g.moveTo(10, 10);
    g.lineTo(100, 10);
    g.strokePath();
    // An empty pattern goes back to a solid line. Without it the second line would be dashed as
    // well.
    g.setLineDash({});
    g.moveTo(10, 15);
    g.lineTo(100, 15);
    g.strokePath();
    g.drawRect(20, 20, 50, 40);
    g.clipPath();
    // It spans x from 50 to 90 while the clip ends at 20 + 50 = 70, so its right half is cut off.
    g.drawEllipse(70, 40, 20, 10); // reaches out of the clip
    g.fillPath();
    // Ends the clip and the red colour together; text drawn later at (300, 250) lies outside that
    // clip.
    g.restoreContext();
    g.saveContext();
    // QTransform applies the last operation first: the text is turned about its own origin and
    // then moved to (200, 50). With y pointing up, a turn of 90 degrees takes the text's x axis to
    // the page's y axis.
    g.transform(QTransform().translate(200, 50).rotate(90));
    g.drawString(PdfFace::regular, 10, "Upward", 0, 0);
    g.restoreContext();
    g.drawString(PdfFace::regular, 10, "Black", 300, 250);
    const QByteArray bytes = document.save();
    keepArtefact("pdf-writer-state.pdf", bytes);

    QPDF pdf;
    pdf.processMemoryFile("state", bytes.constData(), size_t(bytes.size()));
    const auto ops = operatorsOf(QPDFPageDocumentHelper(pdf).getAllPages().at(0));
    const auto has = [&](const std::string& token) { return std::find(ops.begin(), ops.end(), token) != ops.end(); };
    const auto count = [&](const std::string& name) {
        return std::count_if(ops.begin(), ops.end(), [&](const std::string& t) { return operatorName(t) == name; });
    };
    // RG sets the stroke colour and rg the fill colour; either one is enough here.
    EXPECT_TRUE(has("1 0 0 RG") || has("1 0 0 rg")) << "opaque red";
    EXPECT_TRUE(has("0.45 w"));
    EXPECT_TRUE(has("[ 3 2 ] 0 d"));
    EXPECT_TRUE(has("[ ] 0.0 d") || has("[ ] 0 d"));
    EXPECT_GE(count("W"), 1);
    // An ellipse is written as four Bézier curves, one a quarter, and nothing else on this page is
    // curved.
    EXPECT_EQ(count("c"), 4);
    // A saved state left open or closed twice would make the counts differ.
    EXPECT_EQ(count("q"), count("Q"));

    // The turned text runs up the page from (200, 50): its boxes stack upward.
    const auto read = popplerOf(bytes);
    const auto page = read->page(0);
    QString upward;
    std::vector<QRectF> boxes;
    for (const auto& word : page->textList()) {
        if (word->text() == "Upward")
            for (int i = 0; i < word->text().size(); ++i)
                boxes.push_back(word->charBoundingBox(i));
    }
    // One box for each letter of "Upward"; the checks below need the first and the last.
    ASSERT_EQ(boxes.size(), 6u);
    // The text starts 50 above the bottom of a page 300 high, so Poppler puts its start at 250
    // from the top. Turned text spends its advance upward, so the first box's top lies the width
    // of U above that, and the last box's top the width of the whole word.
    EXPECT_NEAR(boxes.front().bottom(), 300 - 50, 0.01);
    EXPECT_NEAR(boxes.front().top(), 300 - 50 - pdfTextWidth(PdfFace::regular, "U", 10), 0.01);
    EXPECT_LT(boxes.back().top(), boxes.front().top());
    EXPECT_NEAR(boxes.back().top(), 300 - 50 - pdfTextWidth(PdfFace::regular, "Upward", 10), 0.01);
}

TEST(PdfDocument, MisuseIsRefused)
{
    PdfDocument document;
    // A document without pages cannot be saved, and the refused attempt does not use up its one
    // save: pages are added to it below.
    EXPECT_THROW(document.save(), std::logic_error);
    EXPECT_THROW(document.addPage(0, 100), std::invalid_argument);
    EXPECT_THROW(document.addBookmark("none", 0), std::out_of_range);
    drelk::PdfGraphics& g = document.addPage(100, 100);
    EXPECT_THROW(g.restoreContext(), std::logic_error);
    // Dash lengths that are all zero would never move along the line, and a negative length has no
    // meaning.
    EXPECT_THROW(g.setLineDash({0, 0}), std::invalid_argument);
    EXPECT_THROW(g.setLineDash({3, -1}), std::invalid_argument);
    // A zero scale flattens the page onto a line, so the matrix has no inverse.
    EXPECT_THROW(g.transform(QTransform().scale(0, 1)), std::invalid_argument);
    // Text of size 0 and an image of width 0 must be accepted without an exception, unlike the
    // calls above.
    g.drawString(PdfFace::regular, 0, "no size", 10, 10);
    g.drawImage(*drelk::PdfImage::decode(encoded(QImage(2, 2, QImage::Format_RGB32), "png")), 0, 0, 0, 10);
    // With one page, index 0 is the only valid one, so 1 is just past the end.
    EXPECT_THROW(document.addBookmark("none", 1), std::out_of_range);
    EXPECT_FALSE(document.save().isEmpty()); // the refused calls left the page intact
    // After a successful save the document is finished: saving again and adding a page are both
    // refused.
    EXPECT_THROW(document.save(), std::logic_error);
    EXPECT_THROW(document.addPage(100, 100), std::logic_error);
}

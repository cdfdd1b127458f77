/*
 * Renders fixture snapshots to PDF with renderLogPdf and checks the outcome twice: the returned
 * result (sheets, geometries, hit regions, issues) and the bytes, read back with the qpdf library
 * and the poppler command line tools. Tests on unchanged fixtures share one rendering through
 * rendered(), while those that alter the document, template, pictures or logo build a snapshot and
 * render it themselves. Some tests also leave page images in the artefacts folder, and the photo
 * test reads pixels from its own.
 */
#include "app/log/document/sheet/render_log_pdf.h"

#include "log_fixtures.h"
#include "pdf_tools.h"

#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

using drelk::LogPdfResult;
using drelk::LogSnapshot;
using drelk::renderLogPdf;
using kit::Json;

namespace {


// `change` receives the JSON document by reference, so a test can push rows or overwrite fields of
// the hole without a fixture of its own.
LogSnapshot fixture(const QString& name, const std::function<void(Json&)>& change = {})
{
    return drelk_testing::fixtureSnapshot(drelk_testing::logSheetsData, name, change);
}

// Renderings of the three fixtures, made once.
const LogPdfResult& rendered(const QString& name)
{
    // The key is the fixture's name alone, so only unchanged fixtures belong here. std::map keeps
    // its nodes in place, which keeps references handed out earlier valid when a later call adds
    // another rendering.
    static std::map<QString, LogPdfResult> done;
    auto it = done.find(name);
    // The lookup comes first because the arguments of emplace are evaluated even when the key
    // exists, which would render again.
    if (it == done.end())
        it = done.emplace(name, renderLogPdf(fixture(name), std::nullopt)).first;
    return it->second;
}

// Takes the value after "key:" in pdfinfo's output: for "Pages:   4" it skips six characters and
// trims the rest to "4". A missing key gives an empty string, which toInt() turns into 0, so the
// page count check then fails.
QString infoLine(const QString& info, const QString& key)
{
    for (const QString& line : info.split('\n'))
        if (line.startsWith(key + ":"))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

TEST(RenderLogPdf, PagesGeometriesAndRegions)
{
    const struct {
        const char* name;
        int pages;
        // Counts the log sheets only. The photo page has no geometry, so test_pit has two pages
        // but one geometry.
        int geometries;
        QStringList families;
    } cases[]{
        {"borehole_30m", 4, 4, {"soil", "soil", "core", "core"}},
        {"test_pit", 2, 1, {"pit"}},
        {"inclined_hole", 3, 3, {"soil", "core", "core"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LogPdfResult& result = rendered(c.name);
        EXPECT_EQ(result.sheets.size(), size_t(c.geometries));
        // Asserted, since geometries[0] is read below.
        ASSERT_EQ(result.geometries.size(), size_t(c.geometries));
        EXPECT_EQ(result.hitRegions.size(), size_t(c.pages));
        QStringList families;
        for (const auto& g : result.geometries)
            families << g.familyName();
        EXPECT_EQ(families, c.families);
        // The page count is taken from the written bytes, independently of the counts in the
        // result.
        EXPECT_EQ(infoLine(drelk_testing::runOnPdf("pdfinfo", {}, result.bytes), "Pages").toInt(), c.pages);

        // Every page has the template's size.
        QPDF pdf;
        // QPDF reads from this buffer without copying it, so the bytes must outlive `pdf`; here
        // they belong to the static map in rendered().
        pdf.processMemoryFile(c.name, result.bytes.constData(), size_t(result.bytes.size()));
        // The first sheet's template sets the size expected of every page, the photo page
        // included.
        const auto& page = result.geometries[0].logTemplate().page;
        for (QPDFPageObjectHelper& p : QPDFPageDocumentHelper(pdf).getAllPages()) {
            // The box is measured as a difference of corners, so its origin need not be at zero.
            const QPDFObjectHandle::Rectangle box = p.getMediaBox().getArrayAsRectangle();
            EXPECT_NEAR(box.urx - box.llx, page.width, 1e-3);
            EXPECT_NEAR(box.ury - box.lly, page.height, 1e-3);
        }
        drelk_testing::rasterise(result.bytes, drelk_testing::logSheetsArtefacts, c.name, 110);
    }
    // The photo page is last. It keeps an entry in hitRegions, so that the list can be indexed by
    // page, but the entry holds no regions.
    EXPECT_TRUE(rendered("test_pit").hitRegions.back().empty());
    // The group headings and the footnote of the as1726 header.
    const QString first = drelk_testing::pageText(rendered("borehole_30m").bytes, 1);
    // Each text has to stand on one line of the extracted page; a heading wrapped over two lines
    // would not match.
    for (const char* text : {"Drilling", "Sampling", "Field Material Description",
                             "This log should be read in conjunction with the accompanying standard notes."})
        EXPECT_TRUE(first.contains(text)) << text;
}

TEST(RenderLogPdf, DocumentInformationAndFonts)
{
    const LogPdfResult& result = rendered("borehole_30m");
    // rms prints the RL under its depth labels in italics; the photo page's titles are bold.
    const LogPdfResult withItalics = renderLogPdf(
        drelk_testing::fixtureSnapshot(drelk_testing::logSheetsData, "test_pit", {}, drelk::LogTemplate::rms()), std::nullopt);
    const QString info = drelk_testing::runOnPdf("pdfinfo", {}, result.bytes);
    EXPECT_EQ(infoLine(info, "Title"), "BH01 log");
    EXPECT_EQ(infoLine(info, "Creator"), "Kelvorand");
    EXPECT_EQ(infoLine(info, "Subject"), "Log sheet");
    EXPECT_EQ(infoLine(info, "Keywords"), "Template: AS 1726 (as1726 v1)");

    // pdffonts opens with two heading lines, which mid(2) drops.
    const QStringList fonts = drelk_testing::runOnPdf("pdffonts", {}, withItalics.bytes).split('\n', Qt::SkipEmptyParts).mid(2);
    QStringList faces;
    for (const QString& line : fonts) {
        const QStringList columns = line.simplified().split(' ');
        // An embedded subset is named with a tag and a plus sign, as in "ABCDEF+LiberationSans";
        // the part after the plus is the face. A name without a plus gives an empty string and
        // fails the comparison below.
        faces << columns.first().section('+', 1);
        EXPECT_TRUE(line.contains(" yes ")) << line.toStdString();
    }
    // Sorted because the order in which the fonts are listed does not matter. The exact comparison
    // also rejects a fourth font or a face embedded twice.
    faces.sort();
    EXPECT_EQ(faces, QStringList({"LiberationSans", "LiberationSans-Bold", "LiberationSans-Italic"}));
}

TEST(RenderLogPdf, PhotoPageShowsThePhotoUpright)
{
    const LogPdfResult& result = rendered("test_pit");
    const QStringList images = drelk_testing::runOnPdf("pdfimages", {"-list"}, result.bytes).split('\n', Qt::SkipEmptyParts);
    // Two heading lines and two pictures make four lines, so images[2] is the first picture.
    ASSERT_EQ(images.size(), 4) << images.join('\n').toStdString();
    EXPECT_TRUE(images[2].contains(" jpeg ")) << images[2].toStdString();
    // The first column is the page number, so the photo is on page 2.
    EXPECT_TRUE(images[2].simplified().startsWith("2 ")) << images[2].toStdString();
    // The sketch goes below the photo, its caption beside its label.
    const QString text = drelk_testing::pageText(result.bytes, 2);
    EXPECT_TRUE(text.contains("TEST PIT TP03 · PHOTO AND SKETCH"));
    EXPECT_LT(text.indexOf("Excavation photo · North face"), text.indexOf("Field sketch · Plan"));

    // Stored on its side (red left, blue right) with orientation 6: upright it is red
    // above blue.
    const QStringList pages = drelk_testing::rasterise(result.bytes, drelk_testing::logSheetsArtefacts + "/upright", "test_pit", 72);
    ASSERT_EQ(pages.size(), 2);
    // At 72 dpi one pixel is one point, so layout distances in points serve directly as pixel
    // positions.
    const QImage page(pages[1]);
    // The height comes to 344.25 - 16 = 328.25, so the samples are at y = 186 and y = 350, the
    // middles of the upper and lower halves and well away from the line where the colours meet.
    const double top = 104, height = (796.5 - 108) / 2 - 16;
    const QColor upper = page.pixelColor(305, int(top + height / 4));
    const QColor lower = page.pixelColor(305, int(top + 3 * height / 4));
    // The wide thresholds leave room for the colour changes of JPEG compression.
    EXPECT_GT(upper.red(), 150);
    EXPECT_LT(upper.blue(), 100);
    EXPECT_GT(lower.blue(), 150);
    EXPECT_LT(lower.red(), 100);
    EXPECT_TRUE(result.issues.isEmpty() || !result.issues.join('\n').contains("could not be read"));
}

TEST(RenderLogPdf, UnreadablePictureKeepsItsLabel)
{
    // The snapshot is built by hand here because the fixture's own pictures are replaced by this
    // one. Without a caption, only the label can appear on the page.
    std::vector<drelk::LogImage> images{{.photoType = "sketch", .bytes = "not an image", .caption = std::nullopt}};
    const Json document = drelk_testing::fixtureDocument(drelk_testing::logSheetsData, "test_pit");
    const LogSnapshot snapshot(document["hole"], images, document["project"], document["records"], document["reference"]);
    const LogPdfResult result = renderLogPdf(snapshot, std::nullopt);
    // The picture's issue comes after any issues of the log sheets.
    EXPECT_EQ(result.issues.back(), "The field sketch could not be read.");
    EXPECT_TRUE(drelk_testing::pageText(result.bytes, 2).contains("Field sketch"));
}

TEST(RenderLogPdf, IssuesInOrder)
{
    // Each change provokes a different issue: two comments below the hole's end, a test on a cored
    // sheet, and a termination note of 100 lines. The final depth is set to 30 so that the rows at
    // 31 and 32 m lie beyond it.
    const LogSnapshot snapshot = fixture("borehole_30m", [](Json& d) {
        d["records"]["comments"].push_back({{"top_depth", 31}, {"comment", "below the hole"}});
        d["records"]["comments"].push_back({{"top_depth", 32}, {"comment", "below the hole"}});
        d["records"]["tests"].push_back({{"test_type", "PP"}, {"depth", 15}});
        d["hole"]["final_depth"] = 30;
        QString reason;
        for (int i = 0; i < 100; ++i)
            reason += "Line " + QString::number(i) + "\n";
        d["hole"]["borehole_data"]["termination_reason"] = reason.toStdString();
    });
    const LogPdfResult result = renderLogPdf(snapshot, QByteArray("not a PNG"));
    const QString mapped = "Installation tracks are not yet mapped to this template.";
    // Issues about the records come first, then the logo, then those of the sheets in ascending
    // order. The same message on several sheets stays listed, because the sheet number makes each
    // text different.
    EXPECT_EQ(result.issues,
              QStringList({"A comments row at 31.00 m is deeper than the final depth (30.00 m).",
                           "A comments row at 32.00 m is deeper than the final depth (30.00 m).",
                           "Logo could not be decoded.",
                           "Sheet 1: " + mapped,
                           "Sheet 2: " + mapped,
                           "Sheet 3: " + mapped,
                           "Sheet 3: Cored sample/test symbols are not yet mapped to this template.",
                           "Sheet 4: " + mapped,
                           "Sheet 4: Termination note needs more space."}));
    // A repeated diagnostic is listed once.
    const LogSnapshot twice = fixture("inclined_hole", [](Json& d) {
        // Both rows give the same text, so one issue remains; the rows at 31 and 32 m above differ
        // in their depth and were both kept.
        d["records"]["comments"] = {{{"top_depth", 20}}, {{"top_depth", 20}}};
    });
    EXPECT_EQ(renderLogPdf(twice, std::nullopt).issues,
              QStringList({"A comments row at 20.00 m is deeper than the final depth (18.00 m)."}));
}

TEST(RenderLogPdf, PlanErrorsEndTheRendering)
{
    const LogSnapshot beyond = fixture("borehole_30m", [](Json& d) { d["hole"]["borehole_data"]["corehole_break_depth"] = 31; });
    // Caught by hand because the message is checked as well as the type. Returning normally
    // reaches ADD_FAILURE, so an impossible plan must not be reduced to an entry in the issues.
    try {
        renderLogPdf(beyond, std::nullopt);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Coring must start between zero and the final depth.");
    }
}

} // namespace

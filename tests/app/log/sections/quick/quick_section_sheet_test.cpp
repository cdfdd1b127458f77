// The quick section sheet: its PNG sizes, the PDF around it and its refusal of a sheet
// that does not fit, the legend, and what water and grid switch. Sheets are written as
// artefacts.

#include "app/log/reference.h"
#include "app/log/sections/quick/quick_section_export.h"
#include "app/log/sections/quick/quick_section_layout.h"
#include "app/log/sections/quick/quick_section_painter.h"
#include "tests/app/log/document/sheet/pdf_tools.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Two vertical holes and an inclined one from chainage 10 to 120, RL 48 down to 25.
std::vector<SectionStick> sticks()
{
    // The base is read from the last stratum before `strata` is moved from: members are
    // initialised in the order written, so baseRl has to stay ahead of strata. The water level is
    // put 3 m below the collar, RL 45 for BH01.
    const auto stick = [](QString id, double chainage, double collar, std::vector<SectionStratum> strata) {
        return SectionStick{.uuid = id, .identifier = id, .chainage = chainage, .offset = 0, .path = {},
                            .collarRl = collar, .baseRl = strata.back().baseRl, .strata = std::move(strata),
                            .waterRls = {collar - 3}, .hasGroundLevel = true};
    };
    // The strata include the awkward cases for the legend: one without a pattern, one of no
    // thickness (RL 33 to 33) and a code that the reference table does not hold.
    std::vector<SectionStick> all{
        stick("BH01", 10, 48, {{.uuid = "a", .topRl = 48, .baseRl = 46, .graphicPattern = "topsoil"},
                              {.uuid = "b", .topRl = 46, .baseRl = 38, .graphicPattern = "clay"},
                              {.uuid = "c", .topRl = 38, .baseRl = 30, .graphicPattern = "sandstone"}}),
        stick("BH02", 65, 46, {{.uuid = "a", .topRl = 46, .baseRl = 40, .graphicPattern = "silty_clay"},
                              {.uuid = "b", .topRl = 40, .baseRl = 33, .graphicPattern = std::nullopt},
                              {.uuid = "c", .topRl = 33, .baseRl = 33, .graphicPattern = "gravel"}}),
        stick("BH03", 120, 44, {{.uuid = "a", .topRl = 44, .baseRl = 35, .graphicPattern = "made_up_code"},
                               {.uuid = "b", .topRl = 35, .baseRl = 25, .graphicPattern = "clay"}}),
    };
    // Twenty points from (120, RL 44) to (110.5, RL 25), half a metre back along the section for
    // each metre down, so the path ends at the hole's base.
    for (int i = 0; i <= 19; ++i)
        all[2].path.push_back({.chainage = 120 - 0.5 * i, .plan = {}, .rl = 44.0 - i});
    return all;
}

Reference reference()
{
    // Only clay has an entry, so the other patterns on the sheet have to be handled without a name
    // from the table.
    return Reference(Json{{"ground_patterns", Json::array({Json{{"code", "clay"}, {"name", "Clay (CL, CH)"}}})}});
}

// Only the settings differ between sheets; sticks, texts and the surface line stay the same, so a
// difference between two images comes from the settings.
QuickSectionSheet sheet(Json settings)
{
    return {.settings = QuickSectionSettings(std::move(settings)), .sticks = sticks(), .title = "A-A East",
            .projectName = "Harbour Road", .projectNumber = "P-2041", .client = "City Council", .location = "Port Kelso",
            .extraNotes = {"Left out: BH09 (no RL)."},
            .surfaceLines = {{QColor(0x8B, 0x5E, 0x34), "Survey 2023", {{{0, 47}, {60, 46.5}, {130, 44.5}}}}}};
}

QImage saved(const QByteArray& png, const QString& name)
{
    // The image is decoded from the PNG bytes, so the callers check what was really encoded. Bytes
    // that are not a PNG give a null image, which fails their size checks.
    const QImage image = QImage::fromData(png, "PNG");
    const QString folder = QStringLiteral(DRELK_ARTEFACTS "/sections");
    QDir().mkpath(folder);
    image.save(folder + "/" + name + ".png");
    return image;
}

// Counts samples, not all pixels: every second pixel each way, about one in four. A sample counts
// when its three channel differences add up to less than 4, so blended edge pixels are mostly left
// out.
int pixelsNear(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) + std::abs(p.blue() - colour.blue()) < 4)
                ++count;
        }
    return count;
}

QString infoLine(const QString& info, const QString& key)
{
    // The colon is part of the match, so a key has to be the whole name before it. A key that is
    // not found gives an empty string, which fails the comparison.
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(key + ":"))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

// At 1:1000 the 110 m between the holes takes 110 mm, and at 1:200 the 23 m from RL 48 to 25 takes
// 115 mm, so this sheet fits.
const Json fits{{"paper", "A3"}, {"horizontal_scale", 1000}, {"vertical_scale", 200}, {"notes", "Logged by JK."}};

} // namespace

TEST(QuickSectionSheetTest, PngAtThreePixelsPerPoint)
{
    const Reference ref = reference();
    const QImage a3 = saved(quickSectionPng(QuickSectionPainter(ref, sheet(fits))), "quick_section_a3");
    // A3 is 1190.55 x 841.89 points; three pixels to a point gives 3571.65 x 2525.67, rounded to
    // whole pixels.
    EXPECT_EQ(a3.size(), QSize(3572, 2526));
    EXPECT_FALSE(a3.hasAlphaChannel());
    Json a4Settings = fits;
    a4Settings["paper"] = "A4";
    const QImage a4 = saved(quickSectionPng(QuickSectionPainter(ref, sheet(a4Settings))), "quick_section_a4");
    EXPECT_EQ(a4.size(), QSize(2526, 1786));

    // Water off: no blue triangles; an empty sheet still has its frame and title block.
    Json dry = fits;
    dry["water"] = false;
    const QColor blue(0x03, 0x69, 0xA1);
    // The wet sheet has to show the blue first; without that a count of 0 on the dry sheet would
    // prove nothing.
    EXPECT_GT(pixelsNear(a3, blue), 20);
    EXPECT_EQ(pixelsNear(saved(quickSectionPng(QuickSectionPainter(ref, sheet(dry))), "quick_section_dry"), blue), 0);
    QuickSectionSheet empty = sheet(fits);
    empty.sticks.clear();
    empty.surfaceLines.clear();
    const QImage blank = saved(quickSectionPng(QuickSectionPainter(ref, empty)), "quick_section_empty");
    EXPECT_GT(pixelsNear(blank, QColor(0x29, 0x25, 0x24)), 2000);
}

TEST(QuickSectionSheetTest, LegendIsSortedAndNamed)
{
    const Reference ref = reference();
    const QuickSectionPainter painter(ref, sheet(fits));
    // Clay occurs in two holes but is listed once, gravel is listed in spite of its zero
    // thickness, and the stratum without a pattern appears as "unknown", sorted among the codes.
    EXPECT_EQ(painter.legends(),
              (QStringList{"clay", "gravel", "made_up_code", "sandstone", "silty_clay", "topsoil", "unknown"}));
}

TEST(QuickSectionSheetTest, PdfCarriesThePngOrRefusesASheetThatClips)
{
    const Reference ref = reference();
    Json tight = fits;
    tight["horizontal_scale"] = 100; // 110 m of holes on 376 mm at 1:100 do not fit
    try {
        (void)quickSectionPdf(QuickSectionPainter(ref, sheet(tight)));
        // Reached only when no exception came. ADD_FAILURE records the failure without throwing,
        // so the catch below does not see it.
        ADD_FAILURE() << "a sheet that clips was exported";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "The section exceeds the selected scales. Fit the sheet before exporting.");
    }

    const QByteArray pdf = quickSectionPdf(QuickSectionPainter(ref, sheet(fits)));
    const QString info = drelk_testing::runOnPdf("pdfinfo", {}, pdf);
    EXPECT_EQ(infoLine(info, "Pages"), "1");
    EXPECT_EQ(infoLine(info, "Title"), "Quick section A-A East");
    EXPECT_EQ(infoLine(info, "Creator"), "Kelvorand");
    // Only the start is compared, because pdfinfo can add the name of the paper after the size.
    EXPECT_TRUE(infoLine(info, "Page size").startsWith("1190.55 x 841.89 pts")) << info.toStdString();
    const QStringList images = drelk_testing::runOnPdf("pdfimages", {"-list"}, pdf).split(u'\n', Qt::SkipEmptyParts);
    // One row also means that no separate transparency mask was stored beside the image.
    ASSERT_EQ(images.size(), 3); // two heading lines and one image
    const QStringList columns = images[2].split(u' ', Qt::SkipEmptyParts);
    // pdfimages lists page, number, type, width and height, so columns 3 and 4 show that the PDF
    // holds the PNG's pixels without scaling.
    EXPECT_EQ(columns[3], "3572");
    EXPECT_EQ(columns[4], "2526");
    EXPECT_EQ(columns[2], "image");

    // The fitted scales of the same sheet export.
    const QuickSectionLayout layout(QuickSectionSettings(tight), sticks(), 1);
    // The fit starts from the scale that was refused above, so the refusal's advice to fit the
    // sheet is shown to work.
    EXPECT_FALSE(quickSectionPdf(QuickSectionPainter(ref, sheet(layout.fitted()))).isEmpty());
}

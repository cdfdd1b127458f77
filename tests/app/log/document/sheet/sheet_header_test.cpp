// The sheet header: the coded block on A4 and scaled onto A3, its text blocks, and the
// item header with its tokens, overprint guard and field regions.
#include "app/log/document/sheet/sheet_page.h"
#include "app/log/pdf/pdf_document.h"

#include "one_sheet.h"
#include "pdf_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::LogHitRegion;
using drelk::LogItem;
using drelk::LogTemplate;
using kit::Json;

namespace {


// Values the header tests look for again after formatting: 52.3 must print as 52.30, the date as
// 04/03/2024 and the plunge of 90 with a degree sign.
const Json borehole = {{"identifier", "BH7"},
                       {"final_depth", 8},
                       {"contractor", "Deep Drill Co"},
                       {"ground_level", 52.3},
                       {"started_at", "2024-03-04"},
                       {"borehole_data",
                        {{"logged_by", "A. Driller"},
                         {"hole_location", "North bank"},
                         {"rig", "Hanjin D&B 8D"},
                         {"plunge_deg", 90}}}};
// Passed as the sheet's project. The vertical datum is searched for as a word of its own on the
// printed page.
const Json headerProject = {{"name", "Harbour Road Upgrade"}, {"job_number", "J-2041"}, {"vertical_datum", "AHD"}};

// Copies the built-in template before resizing it, because as1726() hands out a shared object that
// other tests read as well. Only the page size differs; columns, fonts and header style stay as
// built in.
std::shared_ptr<LogTemplate> withPage(double width, double height)
{
    auto changed = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    changed->page.width = width;
    changed->page.height = height;
    return changed;
}

// Finds the first click region of the header with this field key, or null when there is none. The
// pointer leads into page.hits, so it holds only as long as that list is not changed; callers
// assert it before reading the rectangle.
const LogHitRegion* region(const drelk::SheetPage& page, const QString& key)
{
    for (const LogHitRegion& each : page.hits)
        if (each.table == "header" && each.id == key)
            return &each;
    return nullptr;
}

// Finds the first word with exactly this text, or null. The result points into the caller's
// vector, so the words must be kept in a named variable while it is used; passing the result of
// pdfWords() directly would leave it dangling.
const drelk_testing::PdfWord* word(const std::vector<drelk_testing::PdfWord>& words, const QString& text)
{
    for (const auto& each : words)
        if (each.text == text)
            return &each;
    return nullptr;
}

// Draws the same header on two page sizes. The A4 sheet gives the plain coordinates, and the A3
// sheet must show them scaled and shifted, in the written PDF as well as in the recorded regions
// and texts.
TEST(SheetHeader, CodedHeaderOnA4AndScaledOnA3)
{
    drelk_testing::OneSheet a4(borehole, 0, LogTemplate::as1726(), headerProject);
    // The header has to be drawn before save(), since the words are read back from the saved
    // bytes.
    a4.page.header();
    const QByteArray pdf = a4.document.save();
    const auto words = drelk_testing::pdfWords(pdf);
    const auto* bh = word(words, "BH7");
    ASSERT_NE(bh, nullptr);
    // The hole number is set against the right edge at x 565, so its right side is checked; the
    // left side would move with the length of the number.
    EXPECT_NEAR(bh->box.right(), 565, 0.5);
    ASSERT_NE(word(words, "Kelvorand"), nullptr); // the brand word stands in for the logo
    EXPECT_NEAR(word(words, "Kelvorand")->box.left(), 44, 0.5);
    ASSERT_NE(word(words, "52.30"), nullptr);
    ASSERT_NE(word(words, "AHD"), nullptr);
    ASSERT_NE(word(words, "90°"), nullptr);
    ASSERT_NE(word(words, "04/03/2024"), nullptr) << drelk_testing::pageText(pdf, 1).toStdString();
    const LogHitRegion* rig = region(a4.page, "borehole_data.rig");
    ASSERT_NE(rig, nullptr);
    // The two points are opposite corners: the region is 179 pt wide and 12 pt high, and it serves
    // below as the unscaled reference for A3.
    EXPECT_EQ(rig->rect, QRectF(QPointF(46, 154), QPointF(225, 166)));
    ASSERT_NE(region(a4.page, "borehole_data.hole_location"), nullptr);
    ASSERT_NE(region(a4.page, "started_at"), nullptr);
    EXPECT_TRUE(a4.page.issues.isEmpty()) << a4.page.issues.join("\n").toStdString();
    drelk_testing::rasterise(pdf, drelk_testing::logSheetsArtefacts + "/header", "coded_a4", 100);

    const double w = 841.89, h = 1190.55;
    drelk_testing::OneSheet a3(borehole, 0, withPage(w, h), headerProject);
    a3.page.header();
    // One factor serves both directions, the smaller of the two ratios, so the block keeps its
    // shape and stays on the page. Here the width gives about 1.41429 and the height about
    // 1.41414, so the height decides.
    const double scale = std::min(w / 595.276, h / 841.89);
    // The width left over is split evenly to centre the block, about 0.04 pt on each side here.
    // Only x is shifted; the top stays at 0, which is why the vertical checks below use the scale
    // alone.
    const double shift = (w - 595.276 * scale) / 2;
    const LogHitRegion* scaled = region(a3.page, "borehole_data.rig");
    ASSERT_NE(scaled, nullptr);
    EXPECT_NEAR(scaled->rect.left(), 46 * scale + shift, 1e-6);
    EXPECT_NEAR(scaled->rect.top(), 154 * scale, 1e-6);
    EXPECT_NEAR(scaled->rect.bottom(), 166 * scale, 1e-6);
    const QByteArray big = a3.document.save();
    const auto bigWords = drelk_testing::pdfWords(big);
    const auto* number = word(bigWords, "BH7");
    ASSERT_NE(number, nullptr);
    EXPECT_NEAR(number->box.right(), 565 * scale + shift, 1.0);
    // The drawn-text records are mapped like the regions: the hole number's box.
    bool recorded = false;
    // Any record whose right edge lies within 1 pt of the printed number will do, so the check
    // does not depend on the order in which the header draws its texts.
    for (const auto& drawn : a3.page.drawnTexts)
        recorded = recorded || std::abs(drawn.rect.right() - number->box.right()) < 1.0;
    EXPECT_TRUE(recorded);
    // The transform must be unset again once header() has returned.
    EXPECT_FALSE(a3.page.headerTransform);
    drelk_testing::rasterise(big, drelk_testing::logSheetsArtefacts + "/header", "coded_a3", 60);
}

// Each case prints one Position row: place and grid position joined by a dot, either one alone,
// and the grid name in brackets when the project has one. A zone moves to the front of its name,
// so "MGA2020 Zone 56" prints as "56 MGA2020". An easting without a northing prints no
// coordinates.
TEST(SheetHeader, PositionPrintsThePlaceAndTheGridPosition)
{
    struct Case {
        Json hole;
        QString grid;
        QString printed; // the words of the Position row, blanks closed up
    };
    const Json onGrid = {{"easting", 530123.4}, {"northing", 180456.7}};
    const Json placed = {{"easting", 530123.4}, {"northing", 180456.7}, {"borehole_data", {{"hole_location", "North bank"}}}};
    const std::vector<Case> cases = {
        {placed, "British National Grid",
         "Northbank·E:530123.400,N:180456.700(BritishNationalGrid)"},
        {onGrid, "MGA2020 Zone 56", "E:530123.400,N:180456.700(56MGA2020)"},
        {onGrid, "", "E:530123.400,N:180456.700"},
        {Json{{"borehole_data", {{"hole_location", "North bank"}}}, {"easting", 1}}, "", "Northbank"},
    };
    for (const Case& c : cases) {
        Json hole = c.hole;
        hole["identifier"] = "BH7";
        hole["final_depth"] = 8;
        Json project = headerProject;
        // With no grid name the key is left out altogether instead of being set to an empty text.
        if (!c.grid.isEmpty())
            project["coordinate_system"] = c.grid.toStdString();
        drelk_testing::OneSheet sheet(hole, 0, LogTemplate::as1726(), project);
        sheet.page.header();
        const auto words = drelk_testing::pdfWords(sheet.document.save());
        const auto* label = word(words, "Position");
        ASSERT_NE(label, nullptr);
        QString row;
        // Keeps the words level with the label, within 2 pt, and between x 80 and 432, which
        // leaves out the label itself and whatever stands further right on the same line. The
        // pieces are joined without blanks, as the expected texts are written.
        for (const auto& each : words)
            if (std::abs(each.box.center().y() - label->box.center().y()) < 2 && each.box.left() > 80
                && each.box.right() < 432)
                row += each.text;
        EXPECT_EQ(row, c.printed) << c.grid.toStdString();
    }
}

// A block too long for its box is still drawn, at a reduced size, and reported with its whole
// text. Empty text passes without an issue even in a box of no width, while real text in a box
// without width or height is reported.
TEST(SheetHeader, BlocksShrinkCutAndReport)
{
    drelk_testing::OneSheet one(borehole);
    const QString longText = QString("word ").repeated(120).trimmed();
    const size_t before = one.page.drawnTexts.size();
    one.page.block(longText, QRectF(89, 82, 342, 11));
    ASSERT_EQ(one.page.issues, QStringList{"Text does not fit: " + longText});
    // Guards the call of back() below, which needs at least one drawn text.
    ASSERT_GT(one.page.drawnTexts.size(), before);
    EXPECT_DOUBLE_EQ(one.page.drawnTexts.back().size, 4.9);

    struct Case {
        QString text;
        QRectF box;
        QStringList issues;
    };
    const Case cases[] = {
        {"", QRectF(10, 10, 0, 11), {}},
        {"x", QRectF(10, 10, 0, 11), {"Text has no printable space."}},
        {"x", QRectF(10, 10, 30, 0), {"Text has no printable space."}},
        {"fits", QRectF(10, 10, 60, 11), {}},
    };
    for (const Case& c : cases) {
        // A new sheet for each case, so that issues of an earlier case do not count in the next.
        drelk_testing::OneSheet fresh(borehole);
        fresh.page.block(c.text, c.box);
        EXPECT_EQ(fresh.page.issues, c.issues) << c.text.toStdString();
    }
}

TEST(SheetHeader, ItemHeaderFillsSpacesAndKeysFields)
{
    // A copy again, as the style and the items are changed on it.
    auto items = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    items->header.style = "items";
    auto item = [](QString text, double x, double y, double size) {
        LogItem made;
        made.text = std::move(text);
        made.x = x;
        made.y = y;
        made.size = size;
        return made;
    };
    const LogItem first = item("{hole.id}", 50, 40, 10);
    // Starts only 2 pt right of the hole number on the same line, so drawn where it asks it would
    // print over "TP03". The check below wants it moved past the number's right edge.
    const LogItem second = item("North", 52, 40, 10);
    LogItem logged = item("Logged", 300, 60, 6.8);
    // The settings prefix stands for the data block of the hole's type: for this trial pit the
    // region is keyed test_pit_data.logged_by.
    logged.field = "settings.logged_by";
    // 102 characters in 40 pt are too many even with shrinking allowed, so the item ends in an
    // issue that quotes its text in full.
    LogItem squeezed = item(QString("Much too long for this narrow box ").repeated(3), 300, 80, 6.8);
    squeezed.fit = "shrink";
    squeezed.width = 40.0;
    items->header.items = {first, second, logged, squeezed};
    const Json pit = {{"identifier", "TP03"}, {"location_type", "trial_pit"}, {"final_depth", 3}};
    drelk_testing::OneSheet one(pit, 0, items);
    one.page.header();
    const auto words = drelk_testing::pdfWords(one.document.save());
    const auto* id = word(words, "TP03");
    const auto* north = word(words, "North");
    ASSERT_NE(id, nullptr);
    ASSERT_NE(north, nullptr);
    EXPECT_GT(north->box.left(), id->box.right());
    EXPECT_NE(region(one.page, "test_pit_data.logged_by"), nullptr);
    // Items without a field are recorded too, under an empty key.
    EXPECT_NE(region(one.page, ""), nullptr);
    EXPECT_EQ(one.page.issues, QStringList{"Header text does not fit: " + squeezed.text});
}

} // namespace

// The strip's geometry read back from the painted image and the texts drawn.
#include "app/log/strip/strip_drawing.h"
#include "app/log/strip/strip_geometry.h"
#include "app/log/strip/strip_labels.h"
#include "app/log/strip/strip_layout.h"
#include "core/src/json_values.h"
#include "strip_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <string>
#include "tests/support/local_zone.h"

namespace drelk::test {
namespace {

using kit::Json;
using kit::parseJson;

// Builds a painter in the test colours. A finalDepth of 0 stands for a hole without one.
// groundLevel comes last although fromRecords takes it before the drawing settings, so calls that
// give it must spell out selected and marker.
StripPainter painterOf(const Json& records, double finalDepth, double scale = 80,
                       std::optional<QString> selected = std::nullopt, std::optional<double> marker = std::nullopt,
                       std::optional<double> groundLevel = std::nullopt)
{
    return StripPainter(StripData::fromRecords(records, finalDepth, groundLevel, nullptr), testColours(), scale,
                        std::move(selected), marker);
}

TEST(StripPainter, EmptyHoleShowsOneMetre)
{
    const Json none = Json::object();
    const StripPainter painter = painterOf(none, 0);
    // An empty hole is given 1 m of log, so the height is 34 of titles, one metre at the scale and
    // 20 below: 134 at 80 pixels a metre, 114 at 40.
    EXPECT_EQ(StripPainter::heightFor(painter.data(), 80), 34 + 80 + 20);
    EXPECT_EQ(StripPainter::heightFor(painter.data(), 40), 34 + 40 + 20);

    const double w = 400;
    const QImage image = paintStrip(painter, w);
    const double tickEnd = StripLayout::soil().x(u"graphic", w);
    // The half-metre tick is 4 pixels long; the whole metres lie under the rules at 34 and
    // at the log's bottom.
    EXPECT_TRUE(inkAt(image, tickEnd - 2, yOf(0.5)));
    EXPECT_FALSE(inkAt(image, tickEnd - 6, yOf(0.5)));
    EXPECT_TRUE(inkAt(image, w / 2, yOf(0)));
    EXPECT_TRUE(inkAt(image, w / 2, yOf(1)));

    const auto texts = stripTexts(painter, w);
    ASSERT_EQ(textsEqual(texts, "0").size(), 1u);
    ASSERT_EQ(textsEqual(texts, "1").size(), 1u);
    EXPECT_FALSE(hasText(texts, "2"));
    const double one = textsEqual(texts, "1")[0].baseline.y();
    EXPECT_GT(one, yOf(1) + 1);
    EXPECT_LT(one, yOf(1) + 13);
    // Right-aligned against x(graphic) − 10.
    const DrawnText label = textsEqual(texts, "1")[0];
    EXPECT_NEAR(label.baseline.x() + label.width, tickEnd - 10, 0.5);

    // Not drilled to a final depth: no foot.
    for (const DrawnText& text : texts)
        EXPECT_FALSE(text.text.startsWith("Hole terminated")) << text.text.toStdString();
}

TEST(StripPainter, FootOnlyForAHoleDrilledToAFinalDepth)
{
    // The final depth reaches the painter as 0 when the hole has none; a given 0 or a depth
    // above the surface is no drilled hole either.
    struct Case {
        double finalDepth;
        const char* foot; // none: no foot
    };
    // Whether there is a foot depends on the depth being above zero, not on its printed form:
    // 0.004 still gets one although it reads 0.00. Two decimals are printed, so 12.345 becomes
    // 12.35.
    const Case cases[] = {{0, nullptr}, {-2, nullptr}, {0.004, "Hole terminated at 0.00 m"}, {1.5, "Hole terminated at 1.50 m"},
                          {12.345, "Hole terminated at 12.35 m"}};
    const Json none = Json::object();
    for (const Case& c : cases) {
        const auto texts = stripTexts(painterOf(none, c.finalDepth), 400);
        int feet = 0;
        for (const DrawnText& text : texts)
            feet += text.text.startsWith("Hole terminated");
        if (!c.foot) {
            EXPECT_EQ(feet, 0) << c.finalDepth;
            continue;
        }
        EXPECT_EQ(feet, 1) << c.finalDepth;
        const auto foot = textsEqual(texts, QString::fromLatin1(c.foot));
        ASSERT_EQ(foot.size(), 1u) << c.foot;
        EXPECT_EQ(foot[0].colour, testColours().muted);
        // The foot hangs below the log, which is at least 1 m long: for 0.004 the bottom is y 114,
        // for 1.5 it is 154.
        const double bottom = yOf(std::max(1.0, c.finalDepth));
        EXPECT_GT(foot[0].baseline.y(), bottom + 3);
        EXPECT_LT(foot[0].baseline.y(), bottom + 20);
    }
}

TEST(StripPainter, RulerTicksWholeAndHalfMetres)
{
    const Json none = Json::object();
    // At 40 pixels a metre the scale has to be passed to yOf as well, as its default is 80.
    const StripPainter painter = painterOf(none, 3.0, 40);
    const double w = 700;
    const QImage image = paintStrip(painter, w);
    const double tickEnd = StripLayout::soil().x(u"graphic", w);
    // Ticks run left from the graphic column: 8 pixels at whole metres, 4 at halves, so the probes
    // sit one pixel within and one beyond each end. 0 and 3 m are left out, being covered by the
    // rules across the strip.
    for (double d : {1.0, 2.0}) {
        EXPECT_TRUE(inkAt(image, tickEnd - 7, yOf(d, 40))) << d;
        EXPECT_FALSE(inkAt(image, tickEnd - 9, yOf(d, 40))) << d;
    }
    for (double d : {0.5, 1.5, 2.5}) {
        EXPECT_TRUE(inkAt(image, tickEnd - 3, yOf(d, 40))) << d;
        EXPECT_FALSE(inkAt(image, tickEnd - 5, yOf(d, 40))) << d;
    }
    const auto texts = stripTexts(painter, w);
    EXPECT_TRUE(hasText(texts, "3"));
    EXPECT_FALSE(hasText(texts, "4"));
}

TEST(StripPainter, AWildDepthPaintsOnlyTheRulerShown)
{
    // A base of 10,000 km would give 2 × 10^7 ruler steps; only those in the painted
    // rectangle are drawn.
    const Json records = parseJson(R"({"strata":[{"top_depth":0,"bottom_depth":1e7}]})");
    // The size overload is needed: the strip's own height would be about 8 × 10^8 pixels. In 300
    // pixels the last depth shown is (300 - 34) / 80, or 3.3 m, so 3 is drawn and 4, at y 354, is
    // not.
    const auto texts = stripTexts(painterOf(records, 2), QSizeF(700, 300));
    EXPECT_TRUE(hasText(texts, "3"));
    EXPECT_FALSE(hasText(texts, "4"));
    EXPECT_FALSE(hasText(texts, "100"));
}

TEST(StripPainter, DepthComesFromRecordsNotTheFoot)
{
    struct Case {
        const char* records;
        double depth;
    };
    // The depth is the greater of the final depth, here 1.5, and the deepest record of the tables
    // that count. A base or end depth goes before the top or start: a sample from 2.2 to 2.0 gives
    // 2.0. Numbers may come as text with a point. Progress, comments, discontinuities and moisture
    // bands do not count, so their 9 leaves 1.5.
    const Case cases[] = {
        {R"({"strata":[{"top_depth":0,"bottom_depth":2.4}]})", 2.4},
        {R"({"boring_methods":[{"bottom_depth":"3,5"}]})", 1.5}, // "3,5" reads as no number
        {R"({"boring_methods":[{"bottom_depth":"3.5"}]})", 3.5},
        {R"({"installations":[{"bottom_depth":6}]})", 6},
        {R"({"samples":[{"top_depth":2.2}]})", 2.2},
        {R"({"samples":[{"top_depth":2.2,"bottom_depth":2.0}]})", 2.0},
        {R"({"tests":[{"depth":4,"end_depth":4.45}]})", 4.45},
        {R"({"tests":[{"depth":4}]})", 4},
        {R"({"groundwater":[{"depth":2.8}]})", 2.8},
        {R"({"core_runs":[{"top_depth":1,"bottom_depth":7}]})", 7},
        {R"({"progress":[{"hole_depth":9,"water_depth":9}],"comments":[{"top_depth":9}],
             "discontinuities":[{"depth":9}],"moisture_bands":[{"bottom_depth":9}]})", 1.5},
    };
    for (const Case& c : cases) {
        const Json records = parseJson(c.records);
        const StripData data = StripData::fromRecords(records, 1.5, std::nullopt, nullptr);
        EXPECT_DOUBLE_EQ(data.depth(), c.depth) << c.records;
    }

    const Json records = parseJson(R"({"strata":[{"top_depth":0,"bottom_depth":2.4}]})");
    const StripPainter painter = painterOf(records, 1.5);
    // 2.4 m × 80 plus 34 above and 20 below, 246 pixels. The foot still states the final depth of
    // 1.50 m, but stands under the deeper log.
    EXPECT_DOUBLE_EQ(StripPainter::heightFor(painter.data(), 80), 2.4 * 80 + 54);
    const auto texts = stripTexts(painter, 400);
    const auto foot = textsEqual(texts, "Hole terminated at 1.50 m");
    ASSERT_EQ(foot.size(), 1u);
    EXPECT_GT(foot[0].baseline.y(), yOf(2.4) + 3);
    EXPECT_TRUE(hasText(texts, "2"));
}

TEST(StripPainter, NarrowStripsUseShortTitlesAndNoGroundLevel)
{
    const Json none = Json::object();
    const StripPainter painter = painterOf(none, 2, 80, std::nullopt, std::nullopt, 12.5);
    // 519 and 520 are the two sides of the limit: narrower strips take the short titles and drop
    // the ground level.
    const auto narrow = stripTexts(painter, 519);
    for (const char* title : {"m", "Log", "Samples", "Mst", "Cons", "Material description"})
        EXPECT_TRUE(hasText(narrow, title)) << title;
    EXPECT_FALSE(hasText(narrow, "Depth"));
    EXPECT_FALSE(hasText(narrow, "RL 12.50"));

    const auto wide = stripTexts(painter, 520);
    // "Samples / tests" takes two lines in its column.
    for (const char* title : {"Depth", "Graphic", "Samples /", "tests", "Moist", "Cons"})
        EXPECT_TRUE(hasText(wide, title)) << title;
    const auto level = textsEqual(wide, "RL 12.50");
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].colour, testColours().muted);
    EXPECT_EQ(textsEqual(wide, "Depth")[0].colour, testColours().muted);
}

TEST(StripPainter, TitlesFitNarrowPanesWhole)
{
    // A phone on its side leaves the strip under 260 pixels beside the list: each title
    // takes a smaller size rather than being cut short.
    const Json soil = Json::object();
    const Json rock = parseJson(R"({"core_runs":[{"top_depth":0,"bottom_depth":1}]})");
    for (const Json* records : {&soil, &rock}) {
        for (double w : {250.0, 300.0, 400.0, 519.0, 700.0}) {
            const StripPainter painter = painterOf(*records, 1);
            const StripLayout& layout = painter.layout();
            const auto texts = stripTexts(painter, w);
            for (const auto& column : layout.columns()) {
                const QString title = StripLayout::title(column.key, w < 520);
                if (title.isEmpty())
                    continue;
                // Texts belong to a column's title if they start above y 34 and inside the column;
                // left and right are drawn in by 1 here and widened by 1 again below, which gives
                // the column's own edges.
                const double left = layout.x(column.key, w) + 1, right = layout.right(column.key, w) - 1;
                // The words of the title, across on one or two lines or reading upwards,
                // whole inside the column.
                QString drawn;
                for (const DrawnText& text : texts)
                    if (text.baseline.y() < 34 && text.baseline.x() >= left - 1 && text.baseline.x() <= right + 1)
                        drawn += (drawn.isEmpty() ? "" : " ") + text.text;
                // ("Core TCR/RQD" breaks after its slash.)
                EXPECT_EQ(drawn.remove(' '), QString(title).remove(' ')) << w << " " << column.key.toStdString();
            }
        }
    }
}

TEST(StripPainter, OneCoreRunSwitchesToTheRockLayout)
{
    const Json records = parseJson(R"({
        "strata":[{"top_depth":0,"bottom_depth":2,"description":"Sandy CLAY, grey, with some fine gravel and roots throughout",
                   "moisture_condition":"Dry","consistency_density":"Firm"}],
        "moisture_bands":[{"top_depth":0,"bottom_depth":1,"moisture":"Wet"}],
        "core_runs":[{"top_depth":1,"bottom_depth":2}]})");
    const StripPainter painter = painterOf(records, 2);
    // Addresses are compared: the layouts are shared objects, and the painter refers to one
    // instead of copying it.
    EXPECT_EQ(&painter.layout(), &StripLayout::rock());
    const double w = 700;
    const auto texts = stripTexts(painter, w);
    for (const char* title : {"Defects", "Strength", "Spacing"})
        EXPECT_TRUE(hasText(texts, title)) << title;
    // The rock layout has no moisture and consistency columns, so neither the stratum's own words
    // nor the band's are drawn, though the records hold them.
    for (const char* gone : {"Moist", "Cons", "Wet", "Dry", "Firm"})
        EXPECT_FALSE(hasText(texts, gone)) << gone;
    int lines = 0;
    // Picks the description's lines: ink-coloured, within the first metre, right of 0.26 w. The
    // core run starts at 1 m, below them. The column is 182 to 350 pixels, and with 4 pixels of
    // padding the lines must keep to 186 to 346.
    for (const auto& t : texts) {
        if (t.colour != testColours().ink || t.baseline.y() < yOf(0) || t.baseline.y() > yOf(1))
            continue;
        if (t.baseline.x() < 0.26 * w)
            continue; // the class code and ruler
        ++lines;
        EXPECT_GE(t.baseline.x(), 0.26 * w + 4 - 0.01) << t.text.toStdString();
        EXPECT_LE(t.baseline.x() + t.width, 0.5 * w - 4 + 0.01) << t.text.toStdString();
    }
    EXPECT_GE(lines, 2); // the description wraps inside its column
}

TEST(StripPainter, MoistureBandsWithoutConsistencyBands)
{
    const Json records = parseJson(R"({
        "strata":[{"top_depth":0,"bottom_depth":2,"moisture_condition":"Dry","consistency_density":"Firm"}],
        "moisture_bands":[{"top_depth":0,"bottom_depth":1,"moisture":"Wet"}]})");
    // The hole goes to 3 m so that the stratum's base at 2 m is not the log's bottom, whose rule
    // would put ink in the moisture column too.
    const StripPainter painter = painterOf(records, 3);
    const double w = 700;
    const StripLayout& soil = StripLayout::soil();
    const auto texts = stripTexts(painter, w);
    // Bands replace the strata's own value column by column: moisture bands silence "Dry", while
    // "Firm" stays because there are no consistency bands.
    EXPECT_FALSE(hasText(texts, "Dry"));
    const auto wet = textsEqual(texts, "Wet");
    ASSERT_EQ(wet.size(), 1u);
    EXPECT_GT(wet[0].baseline.x(), soil.x(u"moisture", w));
    EXPECT_LT(wet[0].baseline.x() + wet[0].width, soil.x(u"consistency", w));
    const auto firm = textsEqual(texts, "Firm");
    ASSERT_EQ(firm.size(), 1u);
    EXPECT_GT(firm[0].baseline.x(), soil.x(u"consistency", w));

    const QImage image = paintStrip(painter, w);
    const double mid = [&](QStringView key) { return (soil.x(key, w) + soil.right(key, w)) / 2; }(u"description");
    // The stratum's base is drawn in the columns that strata fill and skips the one given over to
    // bands.
    EXPECT_TRUE(inkAt(image, mid, yOf(2)));
    EXPECT_FALSE(inkAt(image, (soil.x(u"moisture", w) + soil.x(u"consistency", w)) / 2, yOf(2)));
    EXPECT_TRUE(inkAt(image, (soil.x(u"consistency", w) + w) / 2, yOf(2)));
    // The band's own base runs across the moisture column only.
    EXPECT_TRUE(inkAt(image, (soil.x(u"moisture", w) + soil.x(u"consistency", w)) / 2, yOf(1)));
    EXPECT_FALSE(inkAt(image, (soil.x(u"consistency", w) + w) / 2, yOf(1)));
}

TEST(StripPainter, BoundaryTypes)
{
    const double w = 700;
    const double x0 = StripLayout::soil().x(u"description", w);
    const double start = StripLayout::soil().x(u"graphic", w);
    struct Case {
        const char* type;
        double dash;  // 0: solid; -1: nothing
        bool thick;
    };
    // A positive dash is the length of a dash in pixels, with a gap of the same length after it.
    // "wavy" is expected to draw like solid, and "none" to draw no line at all.
    const Case cases[] = {{"solid", 0, false}, {"dashed", 6, false}, {"gradational", 2, false},
                          {"none", -1, false}, {"termination", 0, true}, {"wavy", 0, false}};
    for (const Case& c : cases) {
        const Json records = parseJson(std::string(R"({"strata":[{"top_depth":0,"bottom_depth":1,"boundary_type":")") +
                                       c.type + R"("}]})");
        const QImage image = paintStrip(painterOf(records, 2), w);
        const double y = yOf(1);
        if (c.dash < 0) {
            EXPECT_FALSE(inkAt(image, x0 + 20, y)) << c.type;
            continue;
        }
        if (c.dash == 0) {
            // Probes 1.5 pixels apart over 29 pixels would meet the gaps of either dashed type.
            for (double x = x0 + 1; x < x0 + 30; x += 1.5)
                EXPECT_TRUE(inkAt(image, x, y)) << c.type << " " << x;
        } else {
            // Dashes from the graphic column's left edge, one every 2 × dash.
            const double period = 2 * c.dash;
            // Finds the first dash starting at least 10 pixels into the description. With a dash
            // of 6 the period is 12: if x0 + 10 is 31 pixels from start, k is 3 and the dash
            // begins at 36, giving ink at 39 and a gap at 45.
            const double k = std::ceil((x0 + 10 - start) / period);
            const double dashStart = start + k * period;
            EXPECT_TRUE(inkAt(image, dashStart + c.dash / 2, y)) << c.type;
            EXPECT_FALSE(inkAt(image, dashStart + c.dash * 1.5, y)) << c.type;
        }
        // A termination is 2 pixels thick: both rows are solid ink.
        const QRgb above = image.pixel(static_cast<int>(x0 + 20), static_cast<int>(y) - 1);
        const QRgb below = image.pixel(static_cast<int>(x0 + 20), static_cast<int>(y));
        EXPECT_EQ(qGray(above) < 40 && qGray(below) < 40, c.thick) << c.type;
    }
}

// A classification such as FILL stands whole in the Class column of a narrow strip.
TEST(StripPainter, ClassificationCodesStandWholeInANarrowStrip)
{
    const Json records = parseJson(R"({"strata":[{"uuid":"s1","top_depth":0,"bottom_depth":1.5,
        "graphic_pattern":"clay","classification_code":"FILL","description":"Gravelly clay"}]})");
    const StripPainter painter = painterOf(records, 2);
    for (double w : {280.0, 330.0, 700.0}) {
        const auto texts = stripTexts(painter, w);
        // Equality with the full code shows that it was neither wrapped nor cut; it also has to
        // end 2 pixels before the description.
        const auto drawn = textsEqual(texts, "FILL");
        ASSERT_EQ(drawn.size(), 1u) << w;
        EXPECT_LE(drawn[0].baseline.x() + drawn[0].width, StripLayout::soil().x(u"description", w) - 2) << w;
    }
}

TEST(StripPainter, SamplesAndTestsMarks)
{
    const Json records = parseJson(R"({
        "samples":[{"uuid":"s1","sample_number":"D1","top_depth":1.0},
                   {"uuid":"s2","sample_number":"U2","top_depth":2.0,"bottom_depth":2.45}],
        "tests":[{"uuid":"t1","test_type":"PP","depth":1.5,"result_value":120,"result_unit":"kPa"},
                 {"uuid":"t2","test_type":"SPT","depth":2.5,"end_depth":2.95}]})");
    const double w = 700;
    const StripPainter painter = painterOf(records, 3);
    const QImage image = paintStrip(painter, w);
    const double s = StripLayout::soil().x(u"samples", w);
    const double g = s + 0.48 * (StripLayout::soil().right(u"samples", w) - s);
    // A sample or test with one depth gets a short fixed mark below it, about 3 pixels for the
    // sample and 4 for the test. One with a base reaches down to it: 2.45 m is y 230, so 2.44 has
    // ink and 2.47 has none.
    EXPECT_TRUE(inkAt(image, s + 6, yOf(1) + 2.5));
    EXPECT_FALSE(inkAt(image, s + 6, yOf(1) + 4.5));
    EXPECT_TRUE(inkAt(image, s + 6, yOf(2.44)));
    EXPECT_FALSE(inkAt(image, s + 6, yOf(2.47)));
    EXPECT_TRUE(inkAt(image, g + 4, yOf(1.5) + 3.5));
    EXPECT_FALSE(inkAt(image, g + 4, yOf(1.5) + 5.5));
    EXPECT_TRUE(inkAt(image, g + 4, yOf(2.94)));
    EXPECT_FALSE(inkAt(image, g + 4, yOf(2.98)));

    const auto texts = stripTexts(painter, w);
    EXPECT_TRUE(hasText(texts, "D1"));
    EXPECT_TRUE(hasText(texts, "PP"));
    EXPECT_TRUE(hasText(texts, "120kPa")); // wrapped onto the second line
    EXPECT_TRUE(hasText(texts, "SPT"));

    // On a phone the numbers stand whole before the test line.
    for (double narrow : {366.0, 406.0}) {
        const auto phone = stripTexts(painter, narrow);
        const double line = StripLayout::soil().x(u"samples", narrow) +
                            0.48 * (StripLayout::soil().right(u"samples", narrow) - StripLayout::soil().x(u"samples", narrow)) + 4;
        for (const char* number : {"D1", "U2"}) {
            const auto drawn = textsEqual(phone, number);
            ASSERT_EQ(drawn.size(), 1u) << narrow << " " << number;
            EXPECT_LE(drawn[0].baseline.x() + drawn[0].width, line - 0.5) << narrow << " " << number;
        }
    }
}

TEST(StripLabels, TestLabels)
{
    // The recorded notation goes before the plain value, and a peak strength before result_value:
    // the first row gives 3,5,7 N=12 and the fourth VST 45, not 40. With no result the type stands
    // alone.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"test_type":"SPT","result_data":{"field_notation":"3,5,7 N=12"},"result_value":12})", "3,5,7 N=12"},
        {R"({"test_type":"SPT","result_value":12})", "N=12"},
        {R"({"test_type":"SPT"})", "SPT"},
        {R"({"test_type":"VST","result_data":{"peak_strength_kpa":45},"result_value":40})", "VST 45"},
        {R"({"test_type":"VST","result_value":40})", "VST 40"},
        {R"({"test_type":"VST"})", "VST"},
        {R"({"test_type":"PP","result_value":120,"result_unit":"kPa"})", "PP 120kPa"},
        {R"({"test_type":"DCP"})", "DCP"},
    };
    for (const auto& [record, label] : cases)
        EXPECT_EQ(StripLabels::test(parseJson(record)), label) << record;
}

TEST(StripPainter, WaterReadingsDatedInLocalTime)
{
    // Fixes the zone so that the days do not depend on the machine. Sydney is 11 hours ahead of
    // UTC in early March, so 20:30Z on the 6th is 07:30 on the 7th, drawn as 7/3, and 10:00Z stays
    // on the 6th.
    const drelk::test::LocalZone sydney("Australia/Sydney");
    const Json records = parseJson(R"({"progress":[
        {"water_depth":"1.5","observed_at":"2024-03-06T20:30:00Z"},
        {"water_depth":"","observed_at":"2024-03-01T00:00:00Z"},
        {"water_depth":2,"observed_at":"2024-03-06T10:00:00Z"},
        {"water_depth":2.5,"observed_at":"not a time"}]})");
    const double w = 700;
    const StripPainter painter = painterOf(records, 3);
    const auto texts = stripTexts(painter, w);
    const auto day = textsEqual(texts, "7/3");
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].colour, testColours().muted);
    EXPECT_GT(day[0].baseline.y(), yOf(1.5));
    EXPECT_LT(day[0].baseline.y(), yOf(1.5) + 11);
    EXPECT_TRUE(hasText(texts, "6/3"));
    // The reading with an empty depth is dropped with its date; the last check below makes sure
    // that it is not drawn at 0 m.
    EXPECT_FALSE(hasText(texts, "1/3"));

    const QImage image = paintStrip(painter, w);
    const StripLayout& soil = StripLayout::soil();
    const double cx = (soil.x(u"water", w) + soil.x(u"depth", w)) / 2;
    EXPECT_TRUE(inkAt(image, cx + 4, yOf(1.5)));
    EXPECT_TRUE(inkAt(image, cx + 4, yOf(2.5))); // a mark without its date
    EXPECT_FALSE(inkAt(image, cx + 4, yOf(0)  + 3));
}

TEST(StripPainter, MethodsWaterAndComments)
{
    const Json records = parseJson(R"({
        "groundwater":[{"uuid":"g1","depth":1.0,"observation_type":"standing"},
                       {"uuid":"g2","depth":2.0,"observation_type":"encountered"}],
        "boring_methods":[{"uuid":"m1","top_depth":0.5,"bottom_depth":2.5,"method_code":"ADT"}],
        "comments":[{"uuid":"c1","top_depth":1.5}]})");
    const double w = 700;
    const StripPainter painter = painterOf(records, 3);
    const QImage image = paintStrip(painter, w);
    const StripLayout& soil = StripLayout::soil();
    const double cx = (soil.x(u"water", w) + soil.x(u"depth", w)) / 2;
    // The water symbol sits above its depth: inside it, 3.5 pixels up, standing water is solid and
    // encountered water is empty, while the probes at 5.5 up and 5.5 to the right meet the
    // outline.
    EXPECT_TRUE(inkAt(image, cx, yOf(1) - 3.5));  // filled
    EXPECT_FALSE(inkAt(image, cx, yOf(2) - 3.5)); // outlined only
    EXPECT_TRUE(inkAt(image, cx, yOf(2) - 5.5));
    EXPECT_TRUE(inkAt(image, cx + 5.5, yOf(2) + 0.5));

    const double m0 = soil.x(u"method", w), m1 = soil.x(u"water", w);
    for (double d : {0.5, 2.5}) {
        EXPECT_TRUE(inkAt(image, m0 + 3, yOf(d))) << d;
        EXPECT_FALSE(inkAt(image, m1 - 1, yOf(d))) << d;
    }
    const auto code = textsEqual(stripTexts(painter, w), "ADT");
    ASSERT_EQ(code.size(), 1u);
    // Reads upwards: its baseline starts below the middle of the interval.
    EXPECT_GT(code[0].baseline.y(), yOf(1.5) + code[0].width / 2 - 0.5);
    // Turned to read upwards, the letters stand to the left of their baseline, so a centred code
    // has its baseline right of the middle.
    EXPECT_GT(code[0].baseline.x(), (m0 + m1) / 2);

    EXPECT_TRUE(accentAt(image, soil.x(u"samples", w) - 8, yOf(1.5)));
}

TEST(StripPainter, SelectionOutlines)
{
    const Json records = parseJson(R"({
        "strata":[{"uuid":"st","top_depth":0,"bottom_depth":1}],
        "samples":[{"uuid":"sa","top_depth":1.5}],
        "progress":[{"uuid":"pr","water_depth":2}],
        "comments":[{"uuid":"co","top_depth":2.5}],
        "installations":[{"uuid":"in","top_depth":0,"bottom_depth":2}]})");
    const double w = 700;
    const StripLayout& soil = StripLayout::soil();

    // A selected stratum is outlined from the graphic column to the right end of the strip, not
    // just in its description.
    const QImage stratum = paintStrip(painterOf(records, 3, 80, QStringLiteral("st")), w);
    EXPECT_TRUE(accentAt(stratum, soil.x(u"description", w) + 20, yOf(0) + 1));
    EXPECT_TRUE(accentAt(stratum, w - 1.5, yOf(0.5)));
    EXPECT_TRUE(accentAt(stratum, soil.x(u"graphic", w) + 1, yOf(0.5)));

    const QImage sample = paintStrip(painterOf(records, 3, 80, QStringLiteral("sa")), w);
    const double s = soil.x(u"samples", w);
    // A sample without a base has no height of its own, so its outline takes a fixed one around
    // the mark and spans the samples column.
    EXPECT_TRUE(accentAt(sample, s + 1, yOf(1.5) + 3));
    EXPECT_TRUE(accentAt(sample, soil.right(u"samples", w) - 1, yOf(1.5) + 3));
    EXPECT_TRUE(accentAt(sample, s + 20, yOf(1.5) + 7));  // base t + 6, one out
    EXPECT_FALSE(accentAt(sample, s + 20, yOf(1.5) + 9.5));

    // Counts accent pixels over the whole image, so an outline would be noticed wherever it was
    // drawn.
    const auto accentCount = [&](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (accentAt(image, x, y))
                    ++count;
        return count;
    };
    // Selecting a progress reading, comment or installation, or a uuid that no record has, must
    // leave the count at that of the unselected strip.
    const int dots = accentCount(paintStrip(painterOf(records, 3), w)); // the comment dot alone
    for (const char* uuid : {"pr", "co", "in", "nobody"})
        EXPECT_EQ(accentCount(paintStrip(painterOf(records, 3, 80, QString::fromLatin1(uuid)), w)), dots) << uuid;
}

// The amber of the review marks, solid or blended a little with the white surface.
bool amberAt(const QImage& image, double x, double y)
{
    // pixelColor is read without a bounds check, so callers keep their boxes inside the image. The
    // plain accent cannot pass: blended with white, red keeps green and blue equal, while amber
    // needs green above 120 and blue below it.
    const QColor c = image.pixelColor(int(x), int(y));
    return c.red() > 220 && c.green() > 120 && c.green() < 200 && c.blue() < 120;
}

bool amberIn(const QImage& image, const QRectF& box)
{
    for (int y = int(box.top()); y <= int(box.bottom()); ++y)
        for (int x = int(box.left()); x <= int(box.right()); ++x)
            if (amberAt(image, x, y))
                return true;
    return false;
}

TEST(StripPainter, RecordsInReviewAreMarkedOthersNot)
{
    // A _review of false has to look the same as none at all: s2 has the one, d2 and c2 the other.
    const Json records = parseJson(R"({
        "strata":[{"uuid":"s1","top_depth":0,"bottom_depth":1,"description":"Sandy CLAY, firm, brown","_review":true},
                  {"uuid":"s2","top_depth":1,"bottom_depth":2,"description":"Dense SAND","_review":false}],
        "samples":[{"uuid":"d1","sample_number":"D1","top_depth":0.5,"_review":true},
                   {"uuid":"d2","sample_number":"D2","top_depth":1.5}],
        "tests":[{"uuid":"t1","test_type":"SPT","depth":1.2,"end_depth":1.65,"result_value":12}],
        "comments":[{"uuid":"c1","top_depth":0.3,"_review":true},{"uuid":"c2","top_depth":1.8}]})");
    const double w = 700;
    const StripLayout& soil = StripLayout::soil();
    const double samples = soil.x(u"samples", w), samplesEnd = soil.right(u"samples", w);
    const QImage image = paintStrip(painterOf(records, 2), w);
    ASSERT_TRUE(saveArtefact(image, QStringLiteral("review_marks.png")));

    // The stratum's badge at the top right of its description, and none on the other.
    const QRectF badge(samples - 4 - 16, 0, 16, 16);
    // The box is 16 pixels square and ends 4 short of the samples column; it is defined at y 0 so
    // that it can be moved to the top of either stratum.
    EXPECT_TRUE(amberIn(image, badge.translated(0, yOf(0) + 1)));
    EXPECT_FALSE(amberIn(image, badge.translated(0, yOf(1) + 1)));
    // The description gives the badge its room.
    const auto texts = stripTexts(painterOf(records, 2), w);
    const auto described = textsEqual(texts, "Sandy CLAY, firm, brown");
    ASSERT_EQ(described.size(), 1u);
    EXPECT_LE(described[0].baseline.x() + described[0].width, badge.left());

    // The sample in review is outlined in its column; the other sample and the test not.
    EXPECT_TRUE(amberIn(image, ltrb(samples + 1, yOf(0.5) - 2, samplesEnd - 1, yOf(0.5))));
    EXPECT_FALSE(amberIn(image, ltrb(samples, yOf(1.5) - 3, samplesEnd, yOf(1.5) + 10)));
    EXPECT_FALSE(amberIn(image, ltrb(samples, yOf(1.2) - 3, samplesEnd, yOf(1.65) + 3)));
    // The comment in review is ringed, the other not.
    EXPECT_TRUE(amberIn(image, ltrb(samples - 14, yOf(0.3) - 6, samples - 2, yOf(0.3) + 6)));
    // The dot's centre is 8 pixels left of the samples column, so the box takes 6 pixels to either
    // side of it.
    EXPECT_FALSE(amberIn(image, ltrb(samples - 14, yOf(1.8) - 6, samples - 2, yOf(1.8) + 6)));

    // Nothing in review: no amber anywhere.
    Json settled = records;
    // Erasing a key that is absent does nothing, so marked and unmarked records can be treated
    // alike.
    for (auto& [table, list] : settled.items())
        for (Json& record : list)
            record.erase("_review");
    // The image is 700 by 214 pixels; the box ends at column 699 and row 213, the last ones that
    // amberAt may read.
    EXPECT_FALSE(amberIn(paintStrip(painterOf(settled, 2), w), QRectF(0, 0, w - 1, yOf(2) + 19)));
}

TEST(StripPainter, MarkerDashesAndValue)
{
    const Json none = Json::object();
    const double w = 400;
    const StripPainter painter = painterOf(none, 2, 80, std::nullopt, 1.25);
    const QImage image = paintStrip(painter, w);
    const double y = yOf(1.25) + 0.5;
    // The dashes repeat every 8 pixels from the left edge: 394.5 is 49 periods after 2.5, and the
    // gaps are probed 4 pixels further on.
    for (double x : {2.5, 10.5, 18.5, 394.5})
        EXPECT_TRUE(accentAt(image, x, y)) << x;
    for (double x : {6.5, 14.5, 22.5, 398.5})
        EXPECT_FALSE(accentAt(image, x, y)) << x;
    const auto value = textsEqual(stripTexts(painter, w), "1.25 m");
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0].colour, testColours().accent);
    EXPECT_LT(value[0].baseline.y(), yOf(1.25));
}

TEST(StripPainter, TextsAreCutToTheirLines)
{
    const Json records = parseJson(R"({"strata":[{"top_depth":0,"bottom_depth":0.3,
        "description":"Silty CLAY, high plasticity, grey mottled orange brown, with some fine to medium gravel"}]})");
    const double w = 400;
    const auto texts = stripTexts(painterOf(records, 1), w);
    // 24 pixels of stratum: one line, ending in the ellipsis, inside its column.
    std::vector<DrawnText> description;
    // Only the first line begins with this word. Its ellipsis is what shows that the text was cut
    // there and no second line followed.
    for (const auto& t : texts)
        if (t.text.startsWith("Silty"))
            description.push_back(t);
    ASSERT_EQ(description.size(), 1u);
    EXPECT_TRUE(description[0].text.endsWith(QStringLiteral("\u2026")));
    EXPECT_LE(description[0].baseline.x() + description[0].width, StripLayout::soil().x(u"samples", w) - 4 + 0.01);
}

TEST(StripPainter, ShouldRepaint)
{
    const Json records = parseJson(R"({"strata":[]})");
    // Same content in a separate object: data built from it must count as changed, so equal
    // content alone does not save a repaint. Reusing the same data, as the first check does, needs
    // none.
    const Json other = parseJson(R"({"strata":[]})");
    const StripData data = StripData::fromRecords(records, 2, std::nullopt, nullptr);
    const StripPainter base(data, testColours(), 80, QStringLiteral("a"), 1.0);
    StripColours colours = testColours();
    colours.ink = Qt::darkGray;
    EXPECT_FALSE(StripPainter(data, testColours(), 80, QStringLiteral("a"), 1.0).shouldRepaint(base));
    EXPECT_TRUE(StripPainter(StripData::fromRecords(other, 2, std::nullopt, nullptr), testColours(), 80,
                             QStringLiteral("a"), 1.0)
                    .shouldRepaint(base));
    // From here one argument at a time differs from base: colours, scale, selection, marker.
    EXPECT_TRUE(StripPainter(data, colours, 80, QStringLiteral("a"), 1.0).shouldRepaint(base));
    EXPECT_TRUE(StripPainter(data, testColours(), 40, QStringLiteral("a"), 1.0).shouldRepaint(base));
    EXPECT_TRUE(StripPainter(data, testColours(), 80, std::nullopt, 1.0).shouldRepaint(base));
    EXPECT_TRUE(StripPainter(data, testColours(), 80, QStringLiteral("a"), 1.05).shouldRepaint(base));
    // A scale of 0 is refused on construction, as depths could not be worked out from pixels with
    // it.
    EXPECT_THROW(StripPainter(data, testColours(), 0), std::invalid_argument);
}

} // namespace
} // namespace drelk::test

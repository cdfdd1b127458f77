/*
 * Pins a drawing overlay whose lines and texts refer to their layers by index, from its JSON form
 * to the steps that bring it under a size limit. Documents are checked both ways, exact when
 * written and lenient when read, since fitting measures the length of that same JSON. Layer edits
 * are checked as copies that leave the source alone and keep the indices valid. The last tests
 * feed fitted() drawings over the limit, one heavy with line points and one heavy with texts, so
 * that each way of shrinking is seen by itself.
 */
#include "app/log/geometry/site_overlay.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::OverlayLayer;
using drelk::OverlayLine;
using drelk::OverlayText;
using drelk::SiteOverlay;
using kit::Json;

namespace {

// Layer B owns one line and one text and lies between A and C, so removing it has to renumber C's
// entries. C is hidden and holds the outermost points.
SiteOverlay threeLayers()
{
    return SiteOverlay{
        .uuid = "u1",
        .name = "Site",
        .layers = {{"A", "#111111", true}, {"B", "#222222", true}, {"C", "#333333", false}},
        .lines = {{.closed = false, .layer = 0, .points = {{0, 0}, {1, 1}}},
                  {.closed = true, .layer = 1, .points = {{2, 2}, {3, 3}, {4, 2}}},
                  {.closed = false, .layer = 2, .points = {{-5, 7}, {6, 8}}}},
        .texts = {{.at = {9, -1}, .height = 2, .layer = 2, .text = "C text"},
                  {.at = {1, 1}, .height = 1, .layer = 1, .text = "B text"}},
        .simplified = 0,
    };
}

// A drawing 1000 m wide on grid coordinates: one line across it and 30,000 bumps of
// 5 m whose middle point stands `amplitude` off their chord.
SiteOverlay bumps(double amplitude)
{
    // The crossing line fixes the width at 1000 m: the last bump of a row ends at 149 x 6.5 + 5 =
    // 973.5 m. The 200 rows reach only 398 m up, so the width is the larger side.
    const double x = 312000.123, y = 6212000.456;
    SiteOverlay overlay{.uuid = "z", .name = "Bumps", .layers = {{"0", "#808080", true}}};
    overlay.lines.push_back(OverlayLine{.closed = false, .layer = 0, .points = {{x, y}, {x + 1000, y}}});
    for (int i = 0; i < 30'000; ++i) {
        const double x0 = x + (i % 150) * 6.5, y0 = y + (i / 150) * 2;
        overlay.lines.push_back(OverlayLine{
            .closed = false, .layer = 0, .points = {{x0, y0}, {x0 + 2.5, y0 + amplitude}, {x0 + 5, y0}}});
    }
    return overlay;
}

} // namespace

TEST(SiteOverlay, EmptyOverlayHasNoBoundsAndTinyDocument)
{
    const SiteOverlay empty{.uuid = "u", .name = "n"};
    EXPECT_FALSE(empty.bounds());
    EXPECT_TRUE(empty.countByLayer().empty());
    EXPECT_EQ(kit::dumpJson(empty.toDocument()),
              R"({"schema":"corvek.site-overlay.v1","simplified":0.0,"layers":[],"lines":[],"texts":[]})");
    const SiteOverlay fitted = SiteOverlay::fitted(empty);
    EXPECT_EQ(fitted.simplified, 0);
    EXPECT_EQ(fitted.uuid, "u");
}

TEST(SiteOverlay, DocumentRoundsToMillimetresAndReadsBack)
{
    // A line is written as layer, closed flag, then x and y in turn; a text as layer, x, y,
    // height, text. 0.0625 is exact in binary, so it shows that halves round away from zero
    // (0.063, where rounding to even would give 0.062). Only simplified keeps its full digits.
    const SiteOverlay overlay{
        .uuid = "u",
        .name = "n",
        .layers = {{"Roads", "#E11D48", false}},
        .lines = {{.closed = true, .layer = 0, .points = {{0.0625, -0.0625}, {10.00049, 2}}}},
        .texts = {{.at = {1.2345, 2}, .height = 0.0015, .layer = 0, .text = "BH \"1\""}},
        .simplified = 0.0123456,
    };
    EXPECT_EQ(kit::dumpJson(overlay.toDocument()),
              R"({"schema":"corvek.site-overlay.v1","simplified":0.0123456,)"
              R"("layers":[{"name":"Roads","colour":"#E11D48","visible":false}],)"
              R"("lines":[[0,1,0.063,-0.063,10.0,2.0]],"texts":[[0,1.235,2.0,0.002,"BH \"1\""]]})");

    const SiteOverlay read = SiteOverlay::fromDocument("u2", "other", overlay.toDocument());
    EXPECT_EQ(read.uuid, "u2");
    EXPECT_EQ(read.name, "other");
    EXPECT_DOUBLE_EQ(read.simplified, 0.0123456);
    ASSERT_EQ(read.layers.size(), 1u);
    EXPECT_FALSE(read.layers[0].visible);
    ASSERT_EQ(read.lines.size(), 1u);
    EXPECT_TRUE(read.lines[0].closed);
    EXPECT_EQ(read.lines[0].points, (std::vector<QPointF>{{0.063, -0.063}, {10, 2}}));
    ASSERT_EQ(read.texts.size(), 1u);
    EXPECT_EQ(read.texts[0].text, "BH \"1\"");
    EXPECT_DOUBLE_EQ(read.texts[0].height, 0.002);
    // The byte count has to equal the length of the dumped JSON, because the size limit is
    // compared with it.
    EXPECT_EQ(read.documentBytes(), (long long)kit::dumpJson(read.toDocument()).size());
}

TEST(SiteOverlay, ReadsLenientlyAndDropsEntriesOnMissingLayers)
{
    // Of the four layer entries the 7 is dropped, and indices are then checked against the three
    // that remain, which is why the text on layer 3 goes. A line needs two whole points, so five
    // entries are too few, while the odd trailing 5 of the third line is ignored. Layer 2.9 is cut
    // to 2.
    const Json document = kit::parseJson(R"({
        "layers": [{"name": "A", "visible": null}, 7, {"colour": "red", "visible": false}, {"name": 5}],
        "lines": [[0, 1.0, 0, 0, 1, 1], [1, 0, 0, 1, 2], [0, 0, 1, 2, 3, 4, 5], "x",
                  [4, 0, 0, 0, 1, 1], [-1, 0, 0, 0, 1, 1], [2.9, 0, 5, 5, 6, 6]],
        "texts": [[0, 1, 2, 3, "t"], [0, 1, 2, 3], [3, 1, 2, 3, "gone"], [1, 0, 0, 1, 42]]
    })");
    const SiteOverlay overlay = SiteOverlay::fromDocument("u", "n", document);
    EXPECT_EQ(overlay.simplified, 0);
    ASSERT_EQ(overlay.layers.size(), 3u);
    EXPECT_EQ(overlay.layers[0].name, "A");
    EXPECT_EQ(overlay.layers[0].colour, "#808080");
    EXPECT_TRUE(overlay.layers[0].visible);
    // A missing name is read as the text of a JSON null, not as an empty string.
    EXPECT_EQ(overlay.layers[1].name, "null");
    EXPECT_EQ(overlay.layers[1].colour, "red");
    EXPECT_FALSE(overlay.layers[1].visible);
    EXPECT_EQ(overlay.layers[2].name, "5");

    ASSERT_EQ(overlay.lines.size(), 3u);
    EXPECT_TRUE(overlay.lines[0].closed);
    EXPECT_EQ(overlay.lines[1].points, (std::vector<QPointF>{{1, 2}, {3, 4}}));
    EXPECT_FALSE(overlay.lines[1].closed);
    EXPECT_EQ(overlay.lines[2].layer, 2);

    ASSERT_EQ(overlay.texts.size(), 2u);
    EXPECT_EQ(overlay.texts[0].text, "t");
    EXPECT_EQ(overlay.texts[1].text, "42");
    EXPECT_EQ(overlay.texts[1].layer, 1);
}

TEST(SiteOverlay, NonNumbersWhereNumbersBelongFailTheRead)
{
    // Entries of the wrong shape are skipped, but a wrong type inside a well-formed entry throws.
    // The layer [{}] makes index 0 valid, so the entry is not dropped for its layer before its
    // numbers are read.
    for (const char* text : {R"({"simplified": "0.1"})",
                             R"({"layers": [{}], "lines": [[0, 0, 0, "1", 1, 1]]})",
                             R"({"layers": [{}], "lines": [["0", 0, 0, 1, 1, 1]]})",
                             R"({"layers": [{}], "texts": [[0, 0, 0, null, "t"]]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SiteOverlay::fromDocument("u", "n", kit::parseJson(text)), kit::JsonFormatError);
    }
}

TEST(SiteOverlay, QueriesAndLayerCopies)
{
    const SiteOverlay overlay = threeLayers();
    // Hidden layers and the anchor points of texts count too: (-5, 7) is on hidden layer C, and
    // the corner (9, -1) comes from its text alone.
    EXPECT_EQ(*overlay.bounds(), QRectF(QPointF(-5, -1), QPointF(9, 8)));
    EXPECT_EQ(overlay.countByLayer(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 2}}));

    // C moves from index 2 to 1, and its line and text must follow, or they would point past the
    // end of the two layers left.
    const SiteOverlay without = overlay.withoutLayer(1);
    ASSERT_EQ(without.layers.size(), 2u);
    EXPECT_EQ(without.layers[1].name, "C");
    ASSERT_EQ(without.lines.size(), 2u);
    EXPECT_EQ(without.lines[0].layer, 0);
    EXPECT_EQ(without.lines[1].layer, 1);
    EXPECT_EQ(without.lines[1].points.front(), QPointF(-5, 7));
    ASSERT_EQ(without.texts.size(), 1u);
    EXPECT_EQ(without.texts[0].text, "C text");
    EXPECT_EQ(without.texts[0].layer, 1);
    EXPECT_EQ(without.uuid, "u1");

    const SiteOverlay shown = overlay.withLayerVisible(2, true).withLayerVisible(0, false);
    EXPECT_FALSE(shown.layers[0].visible);
    EXPECT_TRUE(shown.layers[2].visible);
    EXPECT_EQ(shown.layers[2].colour, "#333333");
    EXPECT_TRUE(overlay.layers[0].visible); // the original is unchanged

    // A nullopt keeps the present value, whereas an empty vector is a value and replaces the lines
    // with none.
    const SiteOverlay copy = overlay.copyWith(std::nullopt, std::vector<OverlayLine>{}, std::nullopt, 0.5);
    EXPECT_TRUE(copy.lines.empty());
    EXPECT_EQ(copy.texts.size(), 2u);
    EXPECT_EQ(copy.simplified, 0.5);
    EXPECT_EQ(copy.name, "Site");
}

TEST(SiteOverlay, DouglasPeuckerKeepsPointsFartherThanTheTolerance)
{
    using Points = std::vector<QPointF>;
    // Only points strictly farther than the tolerance stay, so a tolerance of 0 still removes the
    // middle of a straight run. In the last two cases (2, 3) splits the line first; (1, 0.4) is
    // then 2.2 / sqrt(13) = 0.61 m from the left half, dropped at 0.7 and kept at 0.5. (3, 1.5)
    // lies on the right half and goes both times.
    const struct {
        Points in;
        double tolerance;
        Points out;
    } cases[] = {
        {{{0, 0}, {5, 5}}, 1, {{0, 0}, {5, 5}}},
        {{{0, 0}, {1, 0}, {2, 0}}, 0, {{0, 0}, {2, 0}}},
        // Beyond the segment's end: 5 m from it although on the line through it.
        {{{0, 0}, {15, 0}, {10, 0}}, 1, {{0, 0}, {15, 0}, {10, 0}}},
        {{{0, 0}, {1, 0.4}, {2, 3}, {3, 1.5}, {4, 0}}, 0.7, {{0, 0}, {2, 3}, {4, 0}}},
        {{{0, 0}, {1, 0.4}, {2, 3}, {3, 1.5}, {4, 0}}, 0.5, {{0, 0}, {1, 0.4}, {2, 3}, {4, 0}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drelk::simplifyLine(c.in, c.tolerance), c.out);
}

TEST(SiteOverlay, FittingSimplifiesFromTheDrawingSizeAndDoubles)
{
    const struct {
        double amplitude;
        double tolerance;
    } cases[] = {{0.03, 0.05}, {0.07, 0.1}, {0.15, 0.2}};
    // Each amplitude needs one more step of the series 0.05, 0.1, 0.2: a bump of 0.07 m survives
    // 0.05 and falls flat at 0.1. While the bumps keep their middle points the document stays too
    // large.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amplitude);
        SiteOverlay big = bumps(c.amplitude);
        // This segment lies inside the extent of the others, so it adds nothing to the drawing
        // size from which the tolerance is taken.
        big.lines.push_back(OverlayLine{.closed = false, .layer = 0, .points = {{312500, 6212100}, {312500.01, 6212100}}});
        ASSERT_GT(big.documentBytes(), SiteOverlay::sizeLimit);
        const SiteOverlay fitted = SiteOverlay::fitted(big);
        EXPECT_DOUBLE_EQ(fitted.simplified, c.tolerance);
        // 30,000 bumps and the crossing line remain, each reduced to its two ends.
        ASSERT_EQ(fitted.lines.size(), 30'001u); // the 1 cm segment is gone
        for (const OverlayLine& line : fitted.lines)
            ASSERT_EQ(line.points.size(), 2u);
        EXPECT_LE(fitted.documentBytes(), SiteOverlay::sizeLimit);
    }
}

TEST(SiteOverlay, FittingKeepsTheTallestTextsByHalving)
{
    SiteOverlay overlay{.uuid = "u", .name = "n", .layers = {{"0", "#808080", true}}};
    // 7919 shares no factor with 40,000, so the remainders run through 0 to 39,999 once each in
    // scattered order: every height is different, and the order of the list says nothing about
    // size. The largest product, about 317 million, still fits an int.
    for (int i = 0; i < 40'000; ++i)
        overlay.texts.push_back(OverlayText{.at = {100.0 + i, 200.5},
                                            .height = 1 + (i * 7919 % 40'000) / 1000.0,
                                            .layer = 0,
                                            .text = QStringLiteral("Label number %1").arg(i)});
    ASSERT_GT(overlay.documentBytes(), SiteOverlay::sizeLimit);
    // Half of the texts is under the limit, so a single halving should do and a result of 10,000
    // would mean one too many.
    ASSERT_LT(overlay.copyWith(std::nullopt, std::nullopt,
                               std::vector<OverlayText>(overlay.texts.begin(), overlay.texts.begin() + 20'000))
                  .documentBytes(),
              SiteOverlay::sizeLimit);

    const SiteOverlay fitted = SiteOverlay::fitted(overlay);
    ASSERT_EQ(fitted.texts.size(), 20'000u);
    EXPECT_DOUBLE_EQ(fitted.texts.front().height, 40.999);
    for (size_t i = 1; i < fitted.texts.size(); ++i)
        ASSERT_GE(fitted.texts[i - 1].height, fitted.texts[i].height);
    // The upper half of the remainders starts at 20,000, which gives 1 + 20 = 21 as the smallest
    // height kept.
    EXPECT_DOUBLE_EQ(fitted.texts.back().height, 21);
}

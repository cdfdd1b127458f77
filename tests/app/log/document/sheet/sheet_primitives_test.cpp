/*
 * Checks the small steps that sheet painting is built from: wrapping and fitting text, turning it,
 * filling in wordings, formatting numbers, reading depths and placing intervals. Wrapping is
 * tested alone with a simple measure of width, and the rest runs on a page of one sheet. Drawing
 * calls add to the page's lists of drawn texts, issues and click regions, so a test that draws
 * several times on one page counts on their order. The tests near the end save the document after
 * drawing and compare the words read from the PDF with the recorded boxes.
 */
#include "app/log/document/sheet/sheet_page.h"
#include "app/log/document/sheet/wrap_log_text.h"
#include "app/log/pdf/pdf_document.h"

#include "one_sheet.h"
#include "pdf_tools.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::LogSheetPlan;
using drelk::LogSnapshot;
using drelk::PdfDocument;
using drelk::SheetPage;
using drelk::wrapLogText;
using kit::Json;

namespace {

using OnePage = drelk_testing::OneSheet;

// Measures one unit for each UTF-16 unit, so a letter counts 1 and an emoji, stored as a surrogate
// pair, counts 2.
double characters(const QString& text) { return double(text.size()); }

// A word longer than the line is cut into pieces, but starts on a new line first: at width 4 "to
// abcdefgh" gives "to", "abcd", "efgh". An emoji is not split between its two halves, so at width
// 3 each stands alone. Empty text gives one empty line, and a carriage return at the end adds
// none.
TEST(WrapLogText, Lines)
{
    const struct {
        QString text;
        double width;
        QStringList lines;
    } cases[]{
        {"", 5, {""}},
        {"one\n\ntwo", 5, {"one", "", "two"}},
        {"ab\r\ncd\r", 5, {"ab", "cd"}},
        {"one two three", 7, {"one two", "three"}},
        {"  spaced   out  ", 20, {"spaced out"}},
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"to abcdefgh", 4, {"to", "abcd", "efgh"}},
        {"😀😀😀", 3, {"😀", "😀", "😀"}},
        {"x😀", 2, {"x", "😀"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrapLogText(c.text, characters, c.width), c.lines) << c.text.toStdString();
    // NaN and infinity are listed because a plain test for width <= 0 would let both through.
    for (double width : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        // Caught by hand since the message is checked as well as the type. ADD_FAILURE is reached
        // only when nothing was thrown.
        try {
            wrapLogText("text", characters, width);
            ADD_FAILURE() << width;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Text width must be positive.");
        }
    }
}

TEST(SheetPage, WordsAndFitting)
{
    OnePage one(Json{{"final_depth", 10}});
    SheetPage& page = one.page;
    // Measured with the page's own font, so the first line fills the width exactly and must still
    // count as fitting.
    const double twoWords = page.width("one two");
    EXPECT_EQ(page.words("one two three", twoWords), QStringList({"one two", "three"}));
    // Unlike wrapLogText, words() leaves a word that is too long whole on its own line. It also
    // treats a carriage return as a blank and only the line feed as a break.
    EXPECT_EQ(page.words("a supercalifragilistic b", 5), QStringList({"a", "supercalifragilistic", "b"}));
    EXPECT_EQ(page.words("a\r b\nc", 100), QStringList({"a b", "c"}));
    EXPECT_EQ(page.words("", 10), QStringList({""}));

    // The width of a text grows in proportion to its size, so half the width needed at 8 pt must
    // give 4 pt. With room to spare, or with empty text, the size asked for comes back unchanged.
    const double wide = page.width("TEXT", {.fontSize = 8});
    EXPECT_DOUBLE_EQ(page.fitted("TEXT", wide + 1, 8), 8);
    EXPECT_DOUBLE_EQ(page.fitted("", 1, 8), 8);
    EXPECT_NEAR(page.fitted("TEXT", wide / 2, 8), 4, 1e-9);
    EXPECT_LT(page.fitted("TEXT", wide / 2, 8, true), 8);
    // Rotated text wraps at its rectangle's height less 4 pt.
    EXPECT_THROW(page.rotated("x", QRectF(0, 300, 10, 3)), std::invalid_argument);
}

// The size starts at 6 pt and goes down to 3 at the least. A length of w / 2 just fits at 3 pt
// without an issue; w / 3 would need 2 pt, so the text is drawn at 3 and reported.
TEST(SheetPage, CentredRotatedShrinksToHalf)
{
    OnePage one(Json{{"final_depth", 10}});
    SheetPage& page = one.page;
    const QString text = "SAMPLE";
    const double w = page.width(text, {.fontSize = 6});
    const double top = page.geometry.bodyTop();

    page.centredRotated(text, QRectF(100, top + 50, 10, w / 2));
    ASSERT_EQ(page.drawnTexts.size(), 1u);
    EXPECT_NEAR(page.drawnTexts[0].size, 3, 1e-9);
    EXPECT_TRUE(page.drawnTexts[0].rotated);
    EXPECT_TRUE(page.issues.isEmpty());

    page.centredRotated(text, QRectF(100, top - 20, 10, w / 3));
    ASSERT_EQ(page.drawnTexts.size(), 2u);
    EXPECT_NEAR(page.drawnTexts[1].size, 3, 1e-9);
    // The rectangle starts 20 pt above the body, yet the text has to stay at least 0.8 pt below
    // the body's top edge.
    EXPECT_GE(page.drawnTexts[1].rect.top(), top + 0.8 - 1e-9);
    EXPECT_EQ(page.issues, QStringList({"Rotated text does not fit: SAMPLE"}));

    // Empty text leaves no record, so the count stays at 2.
    page.centredRotated("", QRectF(100, top, 10, 10));
    EXPECT_EQ(page.drawnTexts.size(), 2u);
}

// The form {reason|stop} ends the reason with a full stop unless it already has one, while
// {reason} prints it as given. Without a reason both leave nothing, not even the stop. Depths
// print with two decimals, and a token may occur more than once.
TEST(SheetPage, Say)
{
    OnePage borehole(Json{{"identifier", "BH1"}, {"final_depth", 10}});
    OnePage pit(Json{{"identifier", "TP1"}, {"final_depth", 2}, {"location_type", "trial_pit"}});
    const QString wording = "{kind} {hole} at {depth} m: {reason|stop} / {reason}";
    EXPECT_EQ(borehole.page.say(wording, 12.5, "Refusal"), "Borehole BH1 at 12.50 m: Refusal. / Refusal");
    EXPECT_EQ(borehole.page.say(wording, 3, "Refusal."), "Borehole BH1 at 3.00 m: Refusal. / Refusal.");
    EXPECT_EQ(pit.page.say(wording, 2), "Test pit TP1 at 2.00 m:  / ");
    EXPECT_EQ(borehole.page.say("{depth}{depth}", 1), "1.001.00");
}

// Numbers may also come as text, with blanks around them or zeros at the end: "2.50" gives "2.5".
// Anything that is not a number gives an empty text, and negative zero prints without its sign.
TEST(SheetPage, FormatNumber)
{
    const std::pair<Json, QString> cases[]{
        {3.0, "3"}, {"2.50", "2.5"}, {"words", ""}, {nullptr, ""}, {2.35, "2.35"}, {-0.0, "0"}, {" 12 ", "12"}, {-4.5, "-4.5"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(SheetPage::formatNumber(value), text) << value.dump();
}

TEST(SheetPage, RecordReadersAndGeometry)
{
    // Index 1 is the second sheet, from 10 to 20 m, so 12.5 m lies a quarter of the way down the
    // body.
    OnePage one(Json{{"final_depth", 20}}, 1);
    SheetPage& page = one.page;
    const auto& g = page.geometry;
    EXPECT_DOUBLE_EQ(g.y(10), g.bodyTop());
    EXPECT_DOUBLE_EQ(g.y(20), g.bodyBottom());
    EXPECT_DOUBLE_EQ(g.y(12.5), g.bodyTop() + (g.bodyBottom() - g.bodyTop()) / 4);
    EXPECT_DOUBLE_EQ(g.depthAt(g.y(13.7)), 13.7);
    EXPECT_EQ(g.familyName(), "soil");
    EXPECT_TRUE(g.has("description"));
    // The list of columns closes with an entry "end", which has() does not count as a column.
    EXPECT_FALSE(g.has("end"));
    EXPECT_EQ(g.columns().back().first, "end");

    // The interval from 8 to 14 m begins on the sheet before, so its top is cut to this sheet's
    // start at 10 m.
    const QRectF r = page.interval("description", {{"top_depth", 8}, {"bottom_depth", 14}});
    EXPECT_DOUBLE_EQ(r.top(), g.y(10));
    EXPECT_DOUBLE_EQ(r.bottom(), g.y(14));
    EXPECT_DOUBLE_EQ(r.left(), 238);
    EXPECT_DOUBLE_EQ(r.right(), 413);

    EXPECT_EQ(SheetPage::top({{"depth", "3.5"}}), 3.5);
    // A top_depth that is present wins even when it cannot be read: "x" gives 0 and does not fall
    // back to the depth of 3. Likewise end_depth goes before depth, and a record with neither
    // gives 0.
    EXPECT_EQ(SheetPage::top({{"top_depth", "x"}, {"depth", 3}}), 0);
    EXPECT_EQ(SheetPage::bottom({{"end_depth", 4}, {"depth", 3}}), 4);
    EXPECT_EQ(SheetPage::bottom(Json::object()), 0);

    // A record without a uuid could not be found again from a click, so no region is kept for it.
    page.hit(r, "strata", {{"top_depth", 8}}, 8);
    EXPECT_TRUE(page.hits.empty());
    page.hit(r, "strata", {{"uuid", "s-1"}}, 8);
    ASSERT_EQ(page.hits.size(), 1u);
    EXPECT_EQ(page.hits[0].id, "s-1");
}

TEST(SheetPage, ClearOfText)
{
    OnePage one(Json{{"final_depth", 10}});
    SheetPage& page = one.page;
    // The y given is the top of the line, and the baseline lies one text size lower, at 310. The
    // recorded box reaches 0.72 of the size above the baseline, 7.2 pt, hence its top at 302.8.
    page.text("WORD", 100, 300, {.fontSize = 10});
    const QRectF box = page.drawnTexts[0].rect;
    EXPECT_DOUBLE_EQ(box.top(), 302.8);
    EXPECT_DOUBLE_EQ(box.bottom(), 310);
    EXPECT_FALSE(page.clearOfText(QRectF(110, 305, 2, 2)));
    // This rectangle and the next overlap the box by 0.2 pt, one from below and one from the left.
    // Such a slight touch still counts as clear.
    EXPECT_TRUE(page.clearOfText(QRectF(100, 309.8, 5, 3)));
    EXPECT_TRUE(page.clearOfText(QRectF(80, 300, 20.2, 10)));
    page.centredRotated("UP", QRectF(200, 300, 10, 40));
    EXPECT_FALSE(page.clearOfText(page.drawnTexts.back().rect.adjusted(1, 1, -1, -1)));
}

// The recorded boxes of drawn text are where a PDF reader finds the words.
TEST(SheetPage, RecordedBoxesMatchTheWrittenPdf)
{
    // Different sizes, styles and a centred word, each on its own line further down the page, so
    // that the words read back come in the order in which they were drawn.
    OnePage one(Json{{"final_depth", 10}});
    SheetPage& page = one.page;
    const QStringList words{"Alpha", "Bravo", "Charlie", "Delta"};
    page.text(words[0], 60, 300);
    page.text(words[1], 120.25, 340.5, {.fontSize = 9, .strong = true});
    page.text(words[2], 200, 400, {.fontSize = 7.5, .slant = true});
    page.centred(words[3], 300, 450, {.fontSize = 12});
    const QByteArray pdf = one.document.save();
    const auto found = drelk_testing::pdfWords(pdf);
    ASSERT_EQ(found.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(found[size_t(i)].text, words[i]);
        const QRectF& drawn = page.drawnTexts[size_t(i)].rect;
        const QRectF& read = found[size_t(i)].box;
        EXPECT_NEAR(read.left(), drawn.left(), 0.05) << i;
        EXPECT_NEAR(read.right(), drawn.right(), 0.05) << i;
        // The reader's box runs from the face's ascent (0.905 em) above the baseline.
        const double size = page.drawnTexts[size_t(i)].size;
        // Going down 0.905 em from the top of the reader's box gives the baseline, which is the
        // bottom of the recorded box.
        EXPECT_NEAR(read.top() + 0.905 * size, drawn.bottom(), 0.05) << i;
        EXPECT_NEAR(drawn.bottom() - drawn.top(), 0.72 * size, 1e-9) << i;
    }
}

// Text turned to read up the page lies where its box was recorded.
TEST(SheetPage, RotatedTextReadsUpThePage)
{
    OnePage one(Json{{"final_depth", 10}});
    SheetPage& page = one.page;
    page.centredRotated("UPWARD", QRectF(100, 400, 12, 80), 7);
    page.rotated("SIDEWAYS", QRectF(200, 400, 12, 80));
    const auto found = drelk_testing::pdfWords(one.document.save());
    ASSERT_EQ(found.size(), 2u);
    const QStringList words{"UPWARD", "SIDEWAYS"};
    for (size_t i = 0; i < 2; ++i) {
        // Looked up by text, so the order in which the reader returns turned words does not
        // matter.
        const auto word = std::find_if(found.begin(), found.end(), [&](const auto& w) { return w.text == words[qsizetype(i)]; });
        ASSERT_NE(word, found.end()) << i;
        const QRectF& drawn = page.drawnTexts[i].rect;
        const QRectF& read = word->box;
        const double size = page.drawnTexts[i].size;
        EXPECT_NEAR(read.top(), drawn.top(), 0.05) << i;
        EXPECT_NEAR(read.bottom(), drawn.bottom(), 0.05) << i;
        // Read up the page, the baseline is the box's right edge and the ascent lies left of it.
        EXPECT_NEAR(read.left() + 0.905 * size, drawn.right(), 0.05) << i;
    }
    // Centred in a rectangle from y 400 to 480, so the middle lies at 440.
    EXPECT_NEAR(page.drawnTexts[0].rect.center().y(), 440, 1e-9);

    OnePage crowded(Json{{"final_depth", 10}});
    // The lines wrap at 60 less 4, that is 56 pt, and stand side by side across a width of only 6
    // pt, which is too narrow for several of them.
    crowded.page.rotated("a long text of many words that wraps into several lines here", QRectF(300, 400, 6, 60));
    EXPECT_EQ(crowded.page.issues,
              QStringList({"Rotated text does not fit: a long text of many words that wraps into several lines here"}));
}

} // namespace

/*
 * Exercises the template reader, writer and model by working on JSON documents. The refusal and
 * edge cases take the JSON of a built-in template, make a small edit and pass it to readerMessage,
 * whose text is empty when the template is accepted. The remaining reader and writer tests go
 * through LogTemplate::fromJson and toJson, and compare fields or dumped text, so key order and
 * number form count as well as values. Many cases address items, columns and groups by position,
 * so they depend on the order of entries in the built-in templates.
 */
#include "app/log/document/log_template.h"
#include "template_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

namespace drelk {
namespace {

using test::Change;
using test::drop;
using test::readerMessage;
using test::set;

// One way to break a built-in template: the base must be valid before the change, or the message
// could come from another rule than the one under test.
struct ReaderCase {
    const char* name;
    const char* base; // "as1726" or "rms"
    // Edits the document in place. Most cases use one set or drop on a JSON pointer path; a lambda
    // serves where two values must change together.
    Change change;
    std::string message;
};

// Every key other than "rms" gives as1726, so a misspelt base runs against as1726 without
// complaint. The document is built anew on each call, so an edit made for one case does not reach
// the next.
Json builtInJson(const std::string& key)
{
    return key == "rms" ? LogTemplate::rms()->toJson() : LogTemplate::as1726()->toJson();
}

// A well-formed column list holding just the method column. Placed on the core sheet it gets past
// the checks on single columns and fails on the missing depth and description.
const Json oneColumn = Json::array({Json{{"key", "method"}, {"x", 42.5}}});

// The whole message is compared, including the template key, sheet and column names built into it,
// so rewording a message in the reader means changing it here too.
TEST(LogTemplateReader, RefusesEachBrokenRuleWithItsMessage)
{
    // Several values sit just past a limit: 5000.5 against 5000, 5.01 against 5, and a column at
    // 42.4 where the first one stands at 42.5. Moving a column in as1726 can therefore change
    // which rule a case breaks, for instance when column 1 is set to 42.5 to meet the method
    // column exactly.
    const std::vector<ReaderCase> cases = {
        {"no key", "as1726", drop("/key"), "template needs key."},
        {"blank key", "as1726", set("/key", "   "), "template needs key."},
        {"no page", "as1726", drop("/page"), "as1726 has no page."},
        {"page number absent", "as1726", drop("/page/frame_top"), "Page frame_top must be a number."},
        {"page number text", "as1726", set("/page/width", "wide"), "Page width must be a number."},
        {"metres per sheet too large", "as1726", set("/page/metres_per_sheet", 5000.5),
         "Metres per sheet must be above 0 and at most 5000."},
        {"metres per sheet zero", "as1726", set("/page/metres_per_sheet", 0),
         "Metres per sheet must be above 0 and at most 5000."},
        {"no page size", "as1726", set("/page/height", 0), "The page needs a size."},
        {"edges crossed", "as1726", set("/page/left", 570.0),
         "The page edges must lie across the page, left before right."},
        {"right beyond the page", "as1726", set("/page/right", 600.0),
         "The page edges must lie across the page, left before right."},
        {"group row below the headings", "as1726", set("/page/group_top", 178.0),
         "The page rows must run down the page: frame, groups (none when level with the headings), headings, "
         "body, frame end."},
        {"frame below the page", "as1726", set("/page/frame_bottom", 842.0),
         "The page rows must run down the page: frame, groups (none when level with the headings), headings, "
         "body, frame end."},
        {"text size zero", "as1726", set("/page/band_line_gap", 0), "Text sizes and line gaps must be positive."},
        {"weight zero", "as1726", set("/page/lines/frame", 0), "Line weight frame must be above 0 and at most 5 pt."},
        {"weight above 5", "as1726", set("/page/lines/grid", 5.01),
         "Line weight grid must be above 0 and at most 5 pt."},
        {"weight text", "as1726", set("/page/lines/axis", "thin"),
         "Line weight axis must be above 0 and at most 5 pt."},
        {"no families", "as1726", drop("/families"), "as1726 has no families."},
        {"no pit family", "as1726", drop("/families/pit"), "Template as1726 has no pit sheet."},
        {"version real", "as1726", set("/version", 1.0), "Template as1726 needs a whole version number from 1."},
        {"version zero", "as1726", set("/version", 0), "Template as1726 needs a whole version number from 1."},
        {"version text", "as1726", set("/version", "1"), "Template as1726 needs a whole version number from 1."},
        {"no version", "as1726", drop("/version"), "Template as1726 needs a whole version number from 1."},
        {"no codes", "as1726", drop("/codes"), "as1726 has no codes."},
        {"code table list", "as1726", set("/codes/sample", Json::array()), "Template as1726: codes sample is not a map."},
        {"no name", "as1726", set("/name", ""), "as1726 needs name."},
        {"no header", "as1726", drop("/header"), "as1726 has no header."},
        {"no header style", "as1726", drop("/header/style"), "as1726 header needs style."},
        {"unknown header style", "as1726", set("/header/style", "coded"), "as1726: no header style coded."},
        {"no wording", "as1726", drop("/wording"), "as1726 has no wording."},
        {"blank wording", "as1726", set("/wording/footnote", " "), "as1726 needs footnote."},
        {"no scales", "as1726", drop("/scales"), "as1726 has no scales."},
        {"edge not a number", "as1726", set("/scales/strength_edges/1", "x"), "as1726: strength_edges must be numbers."},
        {"edges falling", "as1726", set("/scales/strength_edges/1", 0.05),
         "as1726: strength_edges must rise from above zero."},
        {"edge zero", "as1726", set("/scales/strength_edges/0", 0.0), "as1726: strength_edges must rise from above zero."},
        {"edge missing", "as1726", set("/scales/strength_edges", Json::array({0.1, 0.3, 1.0, 3.0})),
         "as1726: strength needs one edge between each pair of classes."},
        {"one class", "as1726",
         [](Json& d) {
             // One class and no edges agree in number, since one class has no neighbouring pair,
             // but the reader still refuses them. Both lists must change: with the class list
             // alone shortened, the surplus edges would be enough to cause the message.
             d["scales"]["strength_classes"] = Json::array({"VL"});
             d["scales"]["strength_edges"] = Json::array();
         },
         "as1726: strength needs one edge between each pair of classes."},
        {"one spacing edge", "as1726", set("/scales/spacing_edges", Json::array({100.0})),
         "as1726: spacing needs at least two edges."},
        {"spacing edges level", "as1726", set("/scales/spacing_edges", Json::array({100.0, 100.0})),
         "as1726: spacing_edges must rise from above zero."},
        {"formats list", "as1726", set("/formats", Json::array()), "Template as1726: formats must be a map."},
        {"unknown date format", "as1726", set("/formats", Json{{"date", "dd.mm.yyyy"}}),
         "Template as1726: no date format dd.mm.yyyy."},
        {"no columns", "as1726", set("/families/soil/columns", Json::array()), "as1726 soil sheet has no columns."},
        {"unknown track", "as1726", set("/families/soil/columns/0/key", "bogus"),
         "as1726 soil sheet: there is no bogus track."},
        {"column without key", "as1726", drop("/families/soil/columns/0/key"), "as1726 soil sheet needs key."},
        {"column without x", "as1726", drop("/families/soil/columns/0/x"),
         "as1726 soil sheet: the method column needs its left edge."},
        {"column options list", "as1726", set("/families/soil/columns/0/options", Json::array()),
         "as1726 soil sheet: the method column's options must be a map."},
        {"unknown heading style", "as1726", set("/families/soil/columns/3/heading/style", "tilted"),
         "as1726 soil sheet depth: no heading style tilted."},
        {"heading without style", "as1726", drop("/families/soil/columns/3/heading/style"),
         "as1726 soil sheet depth needs style."},
        {"column twice", "as1726", set("/families/soil/columns/1/key", "method"),
         "as1726 soil sheet has the method column twice."},
        {"column at the page right", "as1726", set("/families/soil/columns/13/x", 567.0),
         "as1726 soil sheet: the ticks column is off the page."},
        {"column left of the page", "as1726", set("/families/soil/columns/0/x", 42.4),
         "as1726 soil sheet: the method column is off the page."},
        {"columns at one x", "as1726", set("/families/soil/columns/1/x", 42.5),
         "as1726 soil sheet: the resistance column must start right of method."},
        {"no depth or description", "as1726", set("/families/core/columns", oneColumn),
         "as1726 core sheet needs the columns depth, description."},
        {"group with top only", "as1726", set("/families/soil/groups/0/top", 166.0),
         "as1726 soil sheet: the group Drilling needs a top above its bottom, or neither."},
        {"group bottom at top", "as1726",
         [](Json& d) {
             // The built-in group has neither value, so both are set here. At 170 and 170 the
             // group would have no height, which shows that the top must lie strictly above the
             // bottom.
             d["families"]["soil"]["groups"][0]["top"] = 170.0;
             d["families"]["soil"]["groups"][0]["bottom"] = 170.0;
         },
         "as1726 soil sheet: the group Drilling needs a top above its bottom, or neither."},
        {"group beyond the columns", "as1726", set("/families/soil/groups/0/to", "lab"),
         "as1726 soil sheet: the group Drilling spans a column it does not have."},
        {"group without label", "as1726", drop("/families/soil/groups/0/label"), "as1726 soil sheet needs label."},
        {"family without title", "as1726", drop("/families/pit/title"), "as1726 pit sheet needs title."},
        {"item left of the page", "rms", set("/header/items/0/x", -0.1), "rms header: an item needs a place on the page."},
        {"item below the page", "rms", set("/header/items/0/y", 842.0), "rms header: an item needs a place on the page."},
        {"item without text", "rms", drop("/header/items/0/text"), "rms header: an item needs text or to be the logo."},
        {"logo without height", "rms", drop("/header/items/32/height"), "rms header: the logo needs a width and height."},
        {"alignment misspelt", "rms", set("/header/items/0/align", "center"), "rms header: no alignment center."},
        {"rule without end", "rms", drop("/header/rules/0/y1"), "rms header: a rule needs y1."},
        // Wrong JSON kinds inside a part are refused in the same form.
        {"items not a list", "rms", set("/header/items", Json::object()), "rms header: items must be a list."},
        {"field not a text", "rms", set("/header/items/14/field", 3), "rms header: field must be a text."},
        {"groups not a list", "as1726", set("/families/soil/groups", "Drilling"), "as1726 soil sheet: groups must be a list."},
    };
    for (const ReaderCase& c : cases) {
        // A fresh document for each case keeps the edits apart.
        Json doc = builtInJson(c.base);
        c.change(doc);
        // An expectation, not an assertion, so one wrong message does not hide the cases after it;
        // the name tells which case failed.
        EXPECT_EQ(readerMessage(doc), c.message) << c.name;
    }
}

// The counterpart of the refusals: values exactly on a limit, or within its tolerance, must pass.
// An empty message means that the reader accepted the document.
TEST(LogTemplateReader, AcceptsValuesAtTheEdgesOfTheRules)
{
    // These run on rms, whose positions differ from as1726: its first soil column is tested
    // against 55.3, not 42.5. A shift of 0.0000005 to the left is forgiven, while the 0.1 in the
    // refused case is not. An item may stand at the full page width, and a heading rule gap,
    // unlike a line weight, may be negative.
    const std::vector<std::pair<const char*, Change>> cases = {
        {"metres per sheet 5000", set("/page/metres_per_sheet", 5000.0)},
        {"no group row", set("/page/group_top", 137.8)},
        {"frame to the page foot", set("/page/frame_bottom", 841.89)},
        {"weight of exactly 5", set("/page/lines/frame", 5.0)},
        {"negative heading rule gap", set("/page/lines/heading_rule_gap", -2.0)},
        {"column a hair left of the page", set("/families/soil/columns/0/x", 55.3 - 0.0000005)},
        {"group from right of to",
         [](Json& d) {
             // The reader asks that both ends of a group name columns of the sheet, not that they
             // run from left to right.
             d["families"]["soil"]["groups"][0]["from"] = "depth";
             d["families"]["soil"]["groups"][0]["to"] = "method";
         }},
        {"item at the page width", set("/header/items/0/x", 595.276)},
        {"version 2", set("/version", 2)},
        {"extra family", set("/families/rock", Json{{"title", "ROCK"}})},
    };
    for (const auto& [name, change] : cases) {
        Json doc = LogTemplate::rms()->toJson();
        change(doc);
        EXPECT_EQ(readerMessage(doc), "") << name;
    }
}

// Some values of the wrong kind are not refused but read as if they were absent. These are the
// exceptions to the strict rules above, and templates holding such values must go on loading.
TEST(LogTemplateReader, ReadsLenientValuesAsTheirDefaults)
{
    Json doc = LogTemplate::as1726()->toJson();
    // Text is not converted, so this leaves the scale unset instead of giving 10. A number out of
    // range, such as 0, is refused all the same.
    doc["page"]["metres_per_sheet"] = "10";
    // The gap falls back to 4.4, whereas text for the axis weight is refused.
    doc["page"]["lines"]["heading_rule_gap"] = "wide";
    // An unknown family is passed over and is gone once the template is written again.
    doc["families"]["rock"] = Json{{"title", "ROCK"}};
    doc["families"]["soil"]["bold_groups"] = "yes";
    // The size falls back to 7, the same value that the writer leaves out of a group.
    doc["families"]["soil"]["groups"][0]["size"] = "big";
    // A code given as a number is kept as its text, here "3".
    doc["codes"]["sample"]["count"] = 3;
    // With no date among the formats there is nothing to keep, so the writer drops the whole map.
    doc["formats"] = Json{{"time", "HH:mm"}};

    const LogTemplate t = LogTemplate::fromJson(doc);
    EXPECT_FALSE(t.page.metres_per_sheet);
    EXPECT_EQ(t.page.lines.heading_rule_gap, 4.4);
    EXPECT_FALSE(t.soil.bold_groups);
    EXPECT_EQ(t.soil.groups[0].size, 7);
    EXPECT_EQ(t.codeTable("sample")->code("count"), QStringLiteral("3"));
    EXPECT_FALSE(t.formats.date);

    // The ticks column has no heading: style none, written without "heading".
    const LogColumn& ticks = t.soil.columns.back();
    EXPECT_EQ(ticks.key, "ticks");
    EXPECT_EQ(ticks.heading.style, "none");
    // Writing shows that ignored input does not linger: the unknown family, the formats and the
    // unreadable scale are all missing from the result.
    const Json written = t.toJson();
    EXPECT_FALSE(written["families"]["soil"]["columns"].back().contains("heading"));
    EXPECT_FALSE(written["families"].contains("rock"));
    EXPECT_FALSE(written.contains("formats"));
    EXPECT_FALSE(written["page"].contains("metres_per_sheet"));
}

// Each template file must already be in the form the writer gives it. Compact dumps are compared,
// so indentation in the file is free, but a key out of order, a spelled-out default or a 596 in
// place of 596.0 fails.
TEST(LogTemplateWriter, WritesWhatItReadsInWriterOrder)
{
    for (const char* name : {"as1726", "rms", "gint_au"}) {
        QFile file(QStringLiteral(DRELK_SOURCE_DIR "/app/log/document/templates/%1.json").arg(QLatin1String(name)));
        // Stops the test at once, because without the file there is nothing to parse.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const Json source = Json::parse(file.readAll().toStdString());
        const Json written = LogTemplate::fromJson(source).toJson();
        EXPECT_EQ(written.dump(), source.dump()) << name;
        // Reading the written form and writing it again must change nothing.
        EXPECT_EQ(LogTemplate::fromJson(written).toJson().dump(), written.dump()) << name;
    }
}

// Feeds the reader defaults spelled out in full and expects the writer to omit them, so that a
// template has one written form however it was typed.
TEST(LogTemplateWriter, LeavesDefaultsOutAndKeepsRealsReal)
{
    Json doc = LogTemplate::as1726()->toJson();
    // 0.45 and 0.3 are the defaults of these two weights, so neither appears in the expected lines
    // below. The gap of 4.44 does, as it differs from its default of 4.4.
    doc["page"]["lines"]["rule"] = 0.45;
    doc["page"]["lines"]["grid"] = 0.3;
    // A whole number on purpose: measures are held as reals and must come back as 596.0.
    doc["page"]["width"] = 596;
    doc["families"]["soil"]["groups"][0]["size"] = 7;
    // Style none cancels the heading altogether, so its lines are dropped with it.
    doc["families"]["soil"]["columns"][13]["heading"] = Json{{"style", "none"}, {"lines", Json::array({"TICKS"})}};
    doc["families"]["soil"]["columns"][0]["options"] = Json::object();
    // For a logo just the flag, position and size of the box are written back; the text and the
    // text settings given beside them are left out.
    doc["header"]["items"] = Json::array({Json{{"logo", true}, {"text", "logo"}, {"x", 1}, {"y", 2}, {"width", 3},
                                               {"height", 4}, {"size", 6.8}, {"fit", "wrap"}, {"align", "left"},
                                               {"bold", false}}});

    const Json written = LogTemplate::fromJson(doc).toJson();
    // Parsed and dumped again so that both sides have the same number formatting; the order of the
    // keys still has to match.
    const Json expectedLines = Json::parse(R"({"frame":1.14,"groups":0.84,"heading_rule":0.84,"heading_rule_gap":4.44})");
    EXPECT_EQ(written["page"]["lines"].dump(), expectedLines.dump());
    // Compared as text because 596 and 596.0 are equal as JSON numbers, which would hide a lost
    // decimal.
    EXPECT_EQ(written["page"]["width"].dump(), "596.0");
    EXPECT_EQ(written["families"]["soil"]["groups"][0].dump(),
              R"({"label":"Drilling","from":"method","to":"rl"})");
    EXPECT_EQ(written["families"]["soil"]["columns"][13].dump(), R"({"key":"ticks","x":558.3})");
    EXPECT_FALSE(written["families"]["soil"]["columns"][0].contains("options"));
    EXPECT_EQ(written["header"]["items"][0].dump(), R"({"logo":true,"x":1.0,"y":2.0,"width":3.0,"height":4.0})");
    // The encoded bytes must be the same compact text as the dumped JSON.
    EXPECT_EQ(LogTemplate::fromJson(doc).encode().toStdString(), written.dump());
}

// Covers the choice of items and rules by sheet family, and the lookup of a family by name.
TEST(LogTemplateModel, ItemsAndRulesAreOnTheirFamilies)
{
    const LogTemplate& rms = *LogTemplate::rms();
    // Found by position, so an item inserted before it in rms moves it away from index 26.
    const LogItem& casing = rms.header.items[26];
    EXPECT_EQ(casing.families, QStringList{"core"});
    EXPECT_TRUE(casing.on("core"));
    EXPECT_FALSE(casing.on("soil"));
    EXPECT_TRUE(rms.header.items[0].on("pit"));
    EXPECT_TRUE(rms.header.rules[0].on("soil"));
    // Comparing addresses proves that family returns the member itself and not a copy.
    EXPECT_EQ(&rms.family("pit"), &rms.pit);
    // An unknown name throws, even though the reader lets a template carry an extra family called
    // rock.
    EXPECT_THROW(rms.family("rock"), std::invalid_argument);
}

} // namespace
} // namespace drelk

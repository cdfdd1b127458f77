/*
 * Runs template JSON through the layout edit functions and compares what comes back with the input
 * or with exact numbers. The column tests start from layout(), whose round positions are the base
 * for the expected values; the item tests use the rms template, which has header items. An edit
 * that cannot be made is expected to return a document equal to its input, except that setPaper
 * throws. Where an edit might break the column order, the result also goes through
 * test::readerMessage, which is empty when the reader accepts it.
 */
#include "app/log/document/log_template.h"
#include "app/log/document/template_layout_edits.h"
#include "template_fixture.h"

#include <gtest/gtest.h>

namespace drelk {
namespace {

using E = TemplateLayoutEdits;

// as1726 with a small soil and pit layout (identical), page left at 40:
// method 40 (20 wide), depth 60 (40), tcr 100 (30), description 130 (70), moisture 200 (20),
// consistency 220 (30), observations 250 (to the right at 567), and one group over
// moisture..observations.
Json layout()
{
    Json t = LogTemplate::as1726()->toJson();
    t["page"]["left"] = 40.0;
    Json columns = Json::array();
    // The pair type turns the whole numbers into doubles, so they dump as 40.0, the form the text
    // comparisons below expect.
    for (const auto& [key, x] : std::vector<std::pair<const char*, double>>{
             {"method", 40}, {"depth", 60}, {"tcr", 100}, {"description", 130}, {"moisture", 200},
             {"consistency", 220}, {"observations", 250}})
        columns.push_back({{"key", key}, {"x", x}});
    // A group names its end columns by key, not by position, so losing or renaming such a column
    // affects it.
    const Json groups = Json::array({Json{{"label", "Field"}, {"from", "moisture"}, {"to", "observations"}}});
    for (const char* f : {"soil", "pit"}) {
        t["families"][f]["columns"] = columns;
        t["families"][f]["groups"] = groups;
    }
    return t;
}

std::string keys(const Json& t, const char* family)
{
    std::string out;
    for (const Json& c : E::columns(t, family))
        out += c["key"].get<std::string>() + "@" + kit::Json(c["x"]).dump() + " ";
    return out;
}

std::string groupsOf(const Json& t, const char* family) { return t["families"][family]["groups"].dump(); }

TEST(TemplateLayoutEdits, ItemEdits)
{
    const Json rms = LogTemplate::rms()->toJson();
    // A separate copy, to show that moveItem leaves its argument as it was.
    const Json before = rms;

    // Past the page foot the item stores the page's height itself (841.89, not 841.9),
    // so it stays on the page.
    const Json moved = E::moveItem(rms, 3, -5, 900);
    EXPECT_EQ(moved["header"]["items"][3]["x"], 0.0);
    EXPECT_EQ(moved["header"]["items"][3]["y"], 841.89);
    EXPECT_EQ(moved["header"]["items"][3]["text"], "{hole.id}");
    EXPECT_EQ(rms, before);

    // Stored as the one-decimal text reads back: the exact binary value decides, and an
    // exact half goes away from zero.
    const std::vector<std::pair<double, double>> roundings = {{12.34, 12.3}, {12.35, 12.3}, {12.25, 12.3},
                                                              {0.05, 0.1}, {12.36, 12.4}};
    // 12.35 is held in binary as slightly less and goes down to 12.3, 12.25 is held exactly and
    // goes up to 12.3, and 0.05 is held as slightly more and becomes 0.1.
    for (const auto& [given, stored] : roundings)
        EXPECT_EQ(E::moveItem(rms, 0, given, given)["header"]["items"][0]["y"].get<double>(), stored) << given;

    // Unlike moveItem, addItem keeps both decimals of the position; the text and size are its own
    // defaults.
    const Json added = E::addItem(LogTemplate::as1726()->toJson(), 12.34, 56.78);
    EXPECT_EQ(E::items(added).dump(), R"([{"text":"Text","x":12.34,"y":56.78,"size":7.0}])");
    EXPECT_EQ(E::items(LogTemplate::as1726()->toJson()), Json::array());

    // Later items move down one index, so the former item 1 is now first.
    const Json removed = E::removeItem(rms, 0);
    EXPECT_EQ(E::items(removed).size(), 33u);
    EXPECT_EQ(E::items(removed)[0]["text"], "HOLE NO");

    const Json item = {{"text", "New"}, {"x", 1}, {"y", 2}};
    // The item is replaced whole, position included, whereas updateColumn keeps the old x. An
    // index past the end changes nothing.
    EXPECT_EQ(E::items(E::updateItem(rms, 1, item))[1], item);
    EXPECT_EQ(E::updateItem(rms, 99, item), rms);
}

// An edge keeps 2 pt from each neighbour. Column 2 lies between 60 and 130, so it can go from 62
// to 128; the last column is held by the page's right at 567 and stops at 565. Within the bounds
// the position is rounded to one decimal. The first edge is the page's left and does not move, and
// index 7 is past the last column.
TEST(TemplateLayoutEdits, MoveEdgeStopsShortOfItsNeighbours)
{
    const Json t = layout();
    EXPECT_EQ(E::columns(E::moveEdge(t, "soil", 2, 500), "soil")[2]["x"], 128.0);
    EXPECT_EQ(E::columns(E::moveEdge(t, "soil", 2, 0), "soil")[2]["x"], 62.0);
    EXPECT_EQ(E::columns(E::moveEdge(t, "soil", 2, 87.26), "soil")[2]["x"], 87.3);
    EXPECT_EQ(E::columns(E::moveEdge(t, "soil", 6, 600), "soil")[6]["x"], 565.0);
    EXPECT_EQ(E::moveEdge(t, "soil", 0, 10), t);
    EXPECT_EQ(E::moveEdge(t, "soil", 7, 10), t);
}

TEST(TemplateLayoutEdits, MoveEdgeBetweenCloseNeighboursKeepsTheDocumentValid)
{
    // Halving a column again and again leaves neighbours less than 4 pt apart: the
    // bounds cross, and the edge stays where it is.
    Json t = layout();
    // Each new column starts halfway across the one it follows: 40 to 60 gives 50, then 55, 57.5
    // and 58.75, which is stored as 58.8.
    t = E::addColumn(t, "soil", 0, "water");  // water at 50
    t = E::addColumn(t, "soil", 1, "rl");     // rl at 55
    t = E::addColumn(t, "soil", 2, "casing"); // casing at 57.5
    t = E::addColumn(t, "soil", 3, "lab");    // lab at 58.8, 3.8 pt right of rl
    ASSERT_EQ(E::columns(t, "soil")[3]["x"], 57.5);
    // With rl at 55 and lab at 58.8, the bounds for casing are 57 and 56.8, so no target can be
    // met, not even one between the neighbours.
    for (double x : {0.0, 57.0, 58.0, 1000.0}) {
        const Json moved = E::moveEdge(t, "soil", 3, x);
        EXPECT_EQ(E::columns(moved, "soil")[3]["x"], 57.5) << x;
        EXPECT_EQ(test::readerMessage(moved), "") << x;
    }
    // Neighbours 1 pt apart: a clamp to the crossed bounds would put the edge past them.
    Json tight = layout();
    // Between 60 and 61 the bounds are 62 and 59; either would break the rising order of columns
    // that the reader demands.
    tight["families"]["soil"]["columns"][2]["x"] = 60.5;
    tight["families"]["soil"]["columns"][3]["x"] = 61.0;
    for (double x : {0.0, 60.7, 1000.0}) {
        const Json moved = E::moveEdge(tight, "soil", 2, x);
        EXPECT_EQ(E::columns(moved, "soil")[2]["x"], 60.5) << x;
        EXPECT_EQ(test::readerMessage(moved), "") << x;
    }
    // The last column with less than 4 pt to the page's right.
    Json last = layout();
    // The column before it at 564 asks for at least 566, while the page's right at 567 allows at
    // most 565.
    last["families"]["soil"]["columns"][6]["x"] = 566.0;
    last["families"]["soil"]["columns"][5]["x"] = 564.0;
    EXPECT_EQ(E::columns(E::moveEdge(last, "soil", 6, 0), "soil")[6]["x"], 566.0);
}

TEST(TemplateLayoutEdits, AddAndRemoveColumns)
{
    Json t = layout();
    t["families"]["soil"]["columns"][3]["x"] = 130.0;
    // The new column goes in after index 2 at the middle of 100 and 130, so tcr keeps its x and
    // gives up half its width.
    const Json added = E::addColumn(t, "soil", 2, "lab");
    EXPECT_EQ(E::columns(added, "soil")[3].dump(), R"({"key":"lab","x":115.0,"heading":{"style":"rotated","lines":["LAB"]}})");
    EXPECT_EQ(E::columns(added, "soil")[2]["x"], 100.0);

    // When the first column goes, the next one takes over its x of 40, so the sheet still begins
    // at the page's left. When a middle one goes, the others stay put and the column before it
    // widens.
    const Json first = E::removeColumn(t, "soil", 0);
    EXPECT_EQ(E::columns(first, "soil")[0].dump(), R"({"key":"depth","x":40.0})");
    const Json middle = E::removeColumn(t, "soil", 2);
    EXPECT_EQ(E::columns(middle, "soil")[2]["key"], "description");
    EXPECT_EQ(E::columns(middle, "soil")[2]["x"], 130.0);

    // Depth and description cannot be removed, so both calls return the document unchanged.
    EXPECT_EQ(E::removeColumn(t, "soil", 1), t);
    EXPECT_EQ(E::removeColumn(t, "soil", 3), t);
    // A family's only column stays too, even though it is tcr, which the soil sheet gave up above.
    // The groups are emptied because their end columns are gone.
    Json only = t;
    only["families"]["core"]["columns"] = Json::array({Json{{"key", "tcr"}, {"x", 50.0}}});
    only["families"]["core"]["groups"] = Json::array();
    EXPECT_EQ(E::removeColumn(only, "core", 0), only);

    // A group goes with either of its end columns, and stays when a column inside it goes.
    EXPECT_EQ(groupsOf(E::removeColumn(t, "soil", 5), "soil"), groupsOf(t, "soil"));
    EXPECT_EQ(groupsOf(E::removeColumn(t, "soil", 6), "soil"), "[]");
    EXPECT_EQ(groupsOf(E::removeColumn(t, "soil", 4), "soil"), "[]");
}

TEST(TemplateLayoutEdits, MoveColumnSwapsAndKeepsWidths)
{
    const Json t = layout();
    // There is no neighbour to swap with beyond either end.
    EXPECT_EQ(E::moveColumn(t, "soil", 0, -1), t);
    EXPECT_EQ(E::moveColumn(t, "soil", 6, 1), t);
    // The pair keeps its outer edges and only the line between them moves: depth is 40 wide and
    // starts at 40, so method follows at 80 and tcr stays at 100.
    const Json moved = E::moveColumn(t, "soil", 0, 1);
    EXPECT_EQ(keys(moved, "soil").substr(0, 27), "depth@40.0 method@80.0 tcr@");
    // A 20 pt column at 200 past the 30 pt one at 220.
    const Json right = E::moveColumn(t, "soil", 4, 1);
    EXPECT_EQ(E::columns(right, "soil")[4].dump(), R"({"key":"consistency","x":200.0})");
    EXPECT_EQ(E::columns(right, "soil")[5].dump(), R"({"key":"moisture","x":230.0})");
    EXPECT_EQ(E::columns(right, "soil")[6]["x"], 250.0);
}

TEST(TemplateLayoutEdits, UpdateColumnKeepsItsPlace)
{
    const Json t = layout();
    // The given x of 999 is ignored in favour of the column's own 200. The key changes from
    // moisture to lab, so the group that began at moisture has lost its end and goes.
    const Json updated = E::updateColumn(t, "soil", 4, {{"key", "lab"}, {"x", 999}, {"options", {{"a", 1}}}});
    EXPECT_EQ(E::columns(updated, "soil")[4].dump(), R"({"key":"lab","x":200.0,"options":{"a":1}})");
    EXPECT_EQ(groupsOf(updated, "soil"), "[]");
}

TEST(TemplateLayoutEdits, SoilAndPitAreEditedTogetherWhileAlike)
{
    const Json t = layout();
    // While the two families have the same layout, an edit that names either one is made in both;
    // core is left alone.
    const Json both = E::removeColumn(t, "pit", 2);
    EXPECT_EQ(keys(both, "soil"), keys(both, "pit"));
    EXPECT_EQ(E::columns(both, "soil").size(), 6u);
    EXPECT_EQ(E::columns(both, "core"), E::columns(t, "core"));

    Json apart = t;
    // One differing option is enough to separate them, and from then on only the named family
    // changes.
    apart["families"]["pit"]["columns"][0]["options"] = {{"style", "arrow"}};
    const Json one = E::removeColumn(apart, "soil", 2);
    EXPECT_EQ(E::columns(one, "soil").size(), 6u);
    EXPECT_EQ(E::columns(one, "pit").size(), 7u);

    const Json core = E::removeColumn(t, "core", 0);
    EXPECT_EQ(E::columns(core, "soil"), E::columns(t, "soil"));
    // Groups of the core family that lose an end column go too.
    EXPECT_EQ(core["families"]["core"]["groups"].size(), 2u);
}

TEST(TemplateLayoutEdits, PageAndPaper)
{
    Json t = layout();
    EXPECT_EQ(E::setPage(t, "metres_per_sheet", 7.123)["page"]["metres_per_sheet"], 7.123);

    // From this A4 page to A3 the width grows by about 1.41429 and the height by about 1.41414,
    // and the two are applied separately. So body_top goes from 120 to 169.70, where the width's
    // factor would give 169.71, and the group's top from 180 to 254.55. Results are rounded to two
    // decimals; the text size is not scaled.
    t["page"]["width"] = 595.276;
    t["page"]["height"] = 841.89;
    t["page"]["frame_top"] = 50.0;
    t["page"]["group_top"] = 80.0;
    t["page"]["heading_top"] = 100.0;
    t["page"]["body_top"] = 120.0;
    t["families"]["soil"]["groups"][0]["top"] = 180.0;
    t["families"]["soil"]["groups"][0]["bottom"] = 200.0;
    const Json a3 = E::setPaper(t, 841.89, 1190.551);
    EXPECT_EQ(a3["page"]["width"], 841.89);
    EXPECT_EQ(a3["page"]["height"], 1190.551);
    EXPECT_EQ(E::columns(a3, "soil")[0]["x"], 56.57);
    EXPECT_EQ(a3["page"]["body_top"], 169.7);
    EXPECT_EQ(a3["page"]["text_size"], t["page"]["text_size"]);
    EXPECT_EQ(a3["families"]["soil"]["groups"][0]["top"], 254.55);
    EXPECT_EQ(E::paperOf(a3), QStringLiteral("A3 portrait"));

    const Json rmsA3 = E::setPaper(LogTemplate::rms()->toJson(), 841.89, 1190.551);
    EXPECT_EQ(E::items(rmsA3)[3]["width"], 82.03);
    EXPECT_EQ(E::items(rmsA3)[3]["size"], 7.6);
    EXPECT_EQ(rmsA3["families"]["soil"]["columns"][0]["heading"]["top"], 211.56);

    // Columns that the two-decimal rounding brings level are refused.
    Json close = t;
    // Depth at 60 becomes 84.857 and tcr at 60.004 becomes 84.863; both round to 84.86, and equal
    // positions are not allowed.
    close["families"]["soil"]["columns"][2]["x"] = 60.004;
    try {
        E::setPaper(close, 841.89, 1190.551);
        ADD_FAILURE() << "columns brought level were accepted";
    } catch (const TemplateFormatError& e) {
        EXPECT_EQ(e.message(), "as1726 soil sheet: the tcr column must start right of depth.");
    }

    // Paper is recognised with a small tolerance: 595 by 842 is 0.276 and 0.11 pt off A4 and still
    // counts, but a width of 594 is 1.276 off and gives no name. Width and height are matched in
    // order, which tells portrait from landscape.
    Json page = t;
    page["page"]["width"] = 595.0;
    page["page"]["height"] = 842.0;
    EXPECT_EQ(E::paperOf(page), QStringLiteral("A4 portrait"));
    page["page"]["width"] = 594.0;
    EXPECT_EQ(E::paperOf(page), std::nullopt);
    page["page"]["width"] = 792.0;
    page["page"]["height"] = 612.4;
    EXPECT_EQ(E::paperOf(page), QStringLiteral("Letter landscape"));
}

} // namespace
} // namespace drelk

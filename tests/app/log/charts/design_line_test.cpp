/*
 * Checks how a design line, a set of z and value nodes for one parameter and axis, is typed in as
 * text, stored as JSON and matched to charts. Text goes in through parseNodes and out through
 * nodesText, JSON goes through fromJson and toJson, and drawsOn is asked about the kinds that
 * allChartKinds lists. Typed text is read strictly, so one bad line rejects the whole input, while
 * stored JSON is read leniently, with bad parts dropped or replaced by defaults. The tests share
 * no state.
 */
#include "app/log/charts/design_line.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::parseJson;

TEST(DesignLineNodes, Syntax)
{
    const std::vector<DesignNode> four{{2, 15}, {4, 18}, {6, 22}, {8, 25}};
    // Blank text and bad text have different answers: blank gives an empty list, bad gives
    // nullopt. Good lines do not rescue a bad one, so "2.0, 15" followed by a lone "4" gives
    // nullopt and not the single node (2, 15).
    const std::pair<QString, std::optional<std::vector<DesignNode>>> cases[] = {
        {"2.0, 15\n4;18\n6\t22\n   8   25  ", four},
        {"2.0, 15\n\n  \n4;18\n6\t22\n8 25", four},
        {"2.0, 15\r\n4;18\r\n6\t22\r\n  8   25  \r\n", four},
        {"", std::vector<DesignNode>{}},
        {" \n\t\n", std::vector<DesignNode>{}},
        {"1e1,2.5E-1", std::vector<DesignNode>{{10, 0.25}}},
        {"2.0, 15\n1 2 3", std::nullopt},
        {"2.0, 15\n4", std::nullopt},
        {"top 15\n4 5", std::nullopt},
    };
    for (const auto& [text, nodes] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(DesignLine::parseNodes(text), nodes);
    }
    // Whole numbers keep one decimal, so 15 is written 15.0, and no line break follows the last
    // node.
    EXPECT_EQ(DesignLine::nodesText({{2, 15}, {0.25, 18.5}}), "2.0, 15.0\n0.25, 18.5");
}

TEST(DesignLineJson, RoundTripAndLenientReading)
{
    const DesignLine line{.uuid = "u1", .name = "Design N", .parameter = "spt_n", .axis = ChartAxis::rl,
                          .colour = "#C0392B", .nodes = {{2, 15}, {4, 18}}};
    // Comparing the dumped text also pins the key order and that 2 is written as 2.0.
    EXPECT_EQ(kit::dumpJson(line.toJson()),
              R"({"uuid":"u1","name":"Design N","parameter":"spt_n","axis":"rl","colour":"#C0392B",)"
              R"("nodes":[{"z":2.0,"value":15.0},{"z":4.0,"value":18.0}]})");
    EXPECT_EQ(DesignLine::fromJson(line.toJson()), line);

    // The axis is matched by case, so "RL" falls back to depth. The node whose z is the text "2"
    // and the bare 7 are dropped, which leaves (1, 2).
    const auto lenient = DesignLine::fromJson(
        parseJson(R"({"uuid":"u2","axis":"RL","colour":5,"nodes":[{"z":"2","value":3},7,{"z":1,"value":2}]})"));
    EXPECT_EQ(lenient.axis, ChartAxis::depth);
    EXPECT_EQ(lenient.name, "");
    EXPECT_EQ(lenient.colour, std::nullopt);
    EXPECT_EQ(lenient.nodes, (std::vector<DesignNode>{{1, 2}}));
    const auto noColour = DesignLine{.uuid = "u3", .name = "n", .parameter = "is50", .axis = ChartAxis::depth,
                                     .colour = std::nullopt, .nodes = {}}.toJson();
    EXPECT_FALSE(noColour.contains("colour"));
}

TEST(DesignLineJson, LineWithoutUuidGetsAStableOneFromItsPlace)
{
    const auto stored = parseJson(R"({"name":"a","parameter":"spt_n"})");
    // The second argument is the line's place. It feeds the made-up uuid, so equal lines at places
    // 0 and 1 stay apart while a second read gives the same uuid.
    const auto first = DesignLine::fromJson(stored, 0);
    EXPECT_FALSE(first.uuid.isEmpty());
    EXPECT_EQ(DesignLine::fromJson(stored, 0).uuid, first.uuid);
    EXPECT_NE(DesignLine::fromJson(stored, 1).uuid, first.uuid);
}

TEST(DesignLine, DrawsOn)
{
    struct Case {
        const char* parameter;
        ChartAxis axis;
        std::vector<ChartKind> kinds;
    };
    const Case cases[] = {
        {"spt_n", ChartAxis::depth, {ChartKind::sptDepth}},
        {"spt_n", ChartAxis::rl, {ChartKind::sptRl}},
        {"spt_n60", ChartAxis::depth, {ChartKind::n60Depth}},
        {"spt_n160", ChartAxis::depth, {ChartKind::n160Depth}},
        {"is50", ChartAxis::depth, {ChartKind::is50Depth}},
        {"moisture_content", ChartAxis::depth, {ChartKind::indexDepth}},
        {"liquid_limit", ChartAxis::depth, {ChartKind::indexDepth}},
        {"plastic_limit", ChartAxis::depth, {ChartKind::indexDepth}},
        {"liquid_limit", ChartAxis::rl, {}},
        {"other", ChartAxis::depth, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        const DesignLine line{.uuid = "u", .name = "n", .parameter = c.parameter, .axis = c.axis,
                               .colour = std::nullopt, .nodes = {}};
        // Asking about all kinds, not just the expected ones, also catches a line that turns up on
        // a wrong chart.
        std::vector<ChartKind> drawn;
        for (const ChartKind kind : allChartKinds())
            if (line.drawsOn(kind))
                drawn.push_back(kind);
        EXPECT_EQ(drawn, c.kinds);
    }
    EXPECT_EQ(DesignLine::parameterLabel("spt_n160"), "SPT (N1)60");
    // A parameter without a label of its own is shown by its key.
    EXPECT_EQ(DesignLine::parameterLabel("cbr"), "cbr");
}

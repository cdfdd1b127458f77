// The design line dialog's fields: which message stops a save, in which order, and the
// line a save makes (uuid kept or new, trimmed name, colour upper-cased or dropped).
#include "app/desktop/charts/design_line_form.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace drelk;

// Each form is saved with no stored line behind it and has to come back as a message instead of a
// line. Some rows hold two mistakes at once, which is what shows the order of the tests.
TEST(DesignLineForm, MessagesInTheirOrder)
{
    const QString syntax = QStringLiteral("One node per line: depth (or RL), then value, such as 2.0, 15.");
    struct Case {
        const char* name;
        const char* nodes;
        QString message;
    };
    // A name of blanks counts as no name, and it is judged before the nodes: "1 2 3" is bad too,
    // yet the name message wins. Syntax is judged before the count: "2.0, 15" followed by "4"
    // leaves one readable node, but the answer is the syntax message, not the one about two nodes.
    const Case cases[] = {
        {"  ", "1 2 3", QStringLiteral("Name the line.")},
        {"", "2.0, 15\n4;18", QStringLiteral("Name the line.")},
        {"Design N", "2.0, 15\n4 18 20", syntax},
        {"Design N", "2.0, 15\n4", syntax},
        {"Design N", "depth, 15\n4, 18", syntax},
        {"Design N", "2.0, 15", QStringLiteral("A line needs at least two nodes.")},
        {"Design N", "", QStringLiteral("A line needs at least two nodes.")},
    };
    for (const Case& c : cases) {
        const DesignLineForm form{.name = c.name, .nodes = c.nodes};
        const auto saved = form.save(std::nullopt);
        // Stops here when save() made a line, because std::get on the other alternative would
        // throw.
        ASSERT_TRUE(std::holds_alternative<QString>(saved)) << c.name << " / " << c.nodes;
        EXPECT_EQ(std::get<QString>(saved), c.message) << c.name << " / " << c.nodes;
    }
}

TEST(DesignLineForm, SavedLines)
{
    const DesignLine stored{.uuid = "line-1", .name = "Old", .parameter = "is50", .axis = ChartAxis::depth,
                            .colour = std::nullopt, .nodes = {{0, 0.5}, {12, 3}}};
    const DesignLineForm opened = DesignLineForm::of(stored);
    EXPECT_EQ(opened.nodes, "0.0, 0.5\n12.0, 3.0");
    EXPECT_EQ(opened.colour, "#C0392B"); // a line without a colour opens with the default
    EXPECT_EQ(opened.nodesNote(), QStringLiteral("Depth, value \u2014 one per line"));
    EXPECT_EQ(DesignLineForm{.axis = ChartAxis::rl}.nodesNote(), QStringLiteral("RL, value \u2014 one per line"));

    // The second member is the colour the saved line must hold. Blanks around a good colour are
    // trimmed; a missing hash, five digits or letters past F drop the colour without stopping the
    // save.
    const std::pair<const char*, std::optional<QString>> colours[] = {
        {" #c0392b ", "#C0392B"}, {"C0392B", std::nullopt}, {"#C0392", std::nullopt}, {"#GGGGGG", std::nullopt}};
    for (const auto& [typed, kept] : colours) {
        DesignLineForm form = opened;
        form.name = "  Design Is50 ";
        form.colour = typed;
        form.axis = ChartAxis::rl;
        // Tabs, runs of spaces, carriage returns and an empty line are accepted. The nodes keep
        // the order typed, so 20 stays before 8.
        form.nodes = "20\t1\r\n\n  8   2  \r\n";
        const auto saved = form.save(stored);
        ASSERT_TRUE(std::holds_alternative<DesignLine>(saved)) << typed;
        const DesignLine& line = std::get<DesignLine>(saved);
        // The uuid comes from the stored line given to save(), the parameter from the opened form.
        // The extra parentheses keep the macro from splitting the braces at their commas.
        EXPECT_EQ(line, (DesignLine{.uuid = "line-1", .name = "Design Is50", .parameter = "is50",
                                    .axis = ChartAxis::rl, .colour = kept, .nodes = {{20, 1}, {8, 2}}}))
            << typed;
    }

    DesignLineForm fresh = DesignLineForm::of(std::nullopt);
    EXPECT_EQ(fresh.parameter, "spt_n");
    EXPECT_EQ(fresh.axis, ChartAxis::depth);
    fresh.name = "New";
    fresh.nodes = "2.0, 15\n4; 18";
    const DesignLine made = std::get<DesignLine>(fresh.save(std::nullopt));
    // With no stored line save() makes a new random uuid.
    EXPECT_EQ(QUuid::fromString(made.uuid).version(), QUuid::Random);
    EXPECT_EQ(made.colour, "#C0392B");
}

// The panel's groups, button sizes and columns, label splits, and the folding of groups
// to the available width, measured in Funnel Sans at 11.5.
#include "core/src/office/ribbon_layout.h"
#include "office_test_support.h"

#include <QFontInfo>
#include <set>
#include <gtest/gtest.h>

using namespace kit;

namespace {

std::vector<QString> labels(const std::vector<RibbonGroup>& groups)
{
    std::vector<QString> result;
    for (const RibbonGroup& g : groups)
        result.push_back(g.label);
    return result;
}

std::vector<QString> ids(const RibbonGroup& group)
{
    std::vector<QString> result;
    for (const OfficeCommand& c : group.commands)
        result.push_back(c.id);
    return result;
}

RibbonMeasure measure()
{
    return RibbonMeasure(appTheme().font);
}

} // namespace

TEST(RibbonLayout, GroupsInOrderLargeFirst)
{
    office_test::Runs runs;
    auto commands = office_test::homeCommands(runs);
    commands.push_back(office_test::command("x.one", "Odd one", "Unknown", icons::plus(), runs));
    commands.push_back(office_test::command("y.other", "Other", "Elsewhere", icons::plus(), runs));
    commands.push_back(office_test::command("x.two", "Odd large", "Unknown", icons::plus(), runs));
    commands.back().size = OfficeButtonSize::large;
    commands.push_back(office_test::command("data.one", "Not here", "Rows", icons::plus(), runs));
    commands.back().tab = "Data";
    const auto groups = ribbonGroups(commands, "Home", office_test::groupOrder());
    EXPECT_EQ(labels(groups), (std::vector<QString>{"Clipboard", "Rows", "History", "Text", "Find", "Server", "Unknown",
                                  "Elsewhere"}));
    EXPECT_EQ(ids(groups[0]), (std::vector<QString>{"edit.paste", "edit.copy"}));
    EXPECT_EQ(ids(groups[4]), (std::vector<QString>{"find", "hole.details", "tree.search"}));
    EXPECT_EQ(ids(groups[6]), (std::vector<QString>{"x.two", "x.one"}));
    EXPECT_TRUE(ribbonGroups(commands, "Output", office_test::groupOrder()).empty());
}

TEST(RibbonLayout, SizesAndColumns)
{
    office_test::Runs runs;
    std::vector<OfficeCommand> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(office_test::command(QString::number(i), "Command", "G", icons::plus(), runs));
    const auto sizes = buttonSizes(five, Fold::full);
    const auto columns = buttonColumns(sizes);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_TRUE(columns[0].large);
    EXPECT_EQ(columns[1].commands, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(columns[2].commands, (std::vector<int>{4}));

    // One or two unsized commands are large; folded states make all small.
    const std::vector<OfficeCommand> two(five.begin(), five.begin() + 2);
    EXPECT_EQ(buttonSizes(two, Fold::full), (std::vector<OfficeButtonSize>{OfficeButtonSize::large, OfficeButtonSize::large}));
    EXPECT_EQ(buttonSizes(two, Fold::small), (std::vector<OfficeButtonSize>{OfficeButtonSize::small, OfficeButtonSize::small}));
    // A large one between small ones closes their column.
    const auto mixed = buttonColumns({OfficeButtonSize::small, OfficeButtonSize::large, OfficeButtonSize::small});
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_FALSE(mixed[0].large);
    EXPECT_TRUE(mixed[1].large);
}

TEST(RibbonLayout, TwoLinesAndWidths)
{
    const std::vector<std::tuple<QString, QString, std::optional<QString>>> cases = {
        {"Fill down", "Fill", "down"},
        {"Plans and charts", "Plans and", "charts"},
        {"Find", "Find", std::nullopt},
        {"New soil sample", "New soil", "sample"}, // a tie keeps the earlier split
    };
    for (const auto& [label, first, second] : cases) {
        const auto lines = twoLines(label);
        EXPECT_EQ(lines.first, first);
        EXPECT_EQ(lines.second, second);
    }
    const RibbonMeasure m = measure();
    EXPECT_EQ(QFontInfo(m.font()).family(), "Funnel Sans");
    // 11.5 exactly, although Qt itself lays text out at whole pixel sizes.
    QFont twelve = m.font();
    twelve.setPixelSize(12);
    const QString label = "Plans and charts";
    EXPECT_NEAR(m.text(label), QFontMetricsF(twelve).horizontalAdvance(label) * 11.5 / 12, 0.5);
    // Two short lines are narrower than one long one; a short label still gets 52.
    EXPECT_LT(m.wrapWidth("Plans and charts"), m.text("Plans and charts"));
    office_test::Runs runs;
    EXPECT_EQ(m.largeWidth(office_test::command("a", "A", "G", icons::plus(), runs)), 52);
    auto withMenu = office_test::command("m", "More", "G", icons::plus(), runs);
    const double plain = m.smallWidth(withMenu, true);
    withMenu.menu = [] { return std::vector<OfficeCommand>{}; };
    EXPECT_EQ(m.smallWidth(withMenu, true), plain + 12);
    EXPECT_EQ(m.smallWidth(withMenu, false), 30);
}

TEST(RibbonLayout, FoldsLastGroupFirstAndBack)
{
    office_test::Runs runs;
    const auto groups = ribbonGroups(office_test::homeCommands(runs), "Home", office_test::groupOrder());
    const std::vector<bool> settings(groups.size(), false);
    const RibbonMeasure m = measure();
    const double full = m.totalWidth(groups, std::vector<Fold>(groups.size(), Fold::full), settings);
    EXPECT_EQ(m.fold(groups, settings, full), std::vector<Fold>(groups.size(), Fold::full));

    // The states after k fold steps: the last group takes three steps before the one
    // before it takes any.
    auto canonical = [&](size_t k) {
        std::vector<Fold> folds(groups.size(), Fold::full);
        for (size_t g = groups.size(); g-- > 0 && k > 0;) {
            const size_t steps = std::min<size_t>(k, 3);
            folds[g] = Fold(int(steps));
            k -= steps;
        }
        return folds;
    };
    // Narrowing a pixel at a time only ever moves on along those states (so widening
    // walks them back), and reaches every group folded.
    size_t last = 0;
    std::set<size_t> visited;
    for (double width = full; width > 0; width -= 1) {
        const auto folds = m.fold(groups, settings, width);
        size_t k = 0;
        while (k <= 3 * groups.size() && canonical(k) != folds)
            ++k;
        ASSERT_LE(k, 3 * groups.size()) << "width " << width;
        EXPECT_GE(k, last) << "width " << width;
        last = k;
        visited.insert(k);
    }
    EXPECT_EQ(last, 3 * groups.size());
    EXPECT_TRUE(visited.count(1) && visited.count(2)); // the last group went small, then icon-only
    EXPECT_EQ(m.fold(groups, settings, full - 1), canonical(1));
    EXPECT_EQ(m.fold(groups, settings, 10), std::vector<Fold>(groups.size(), Fold::folded));
    // A settings button widens a group only through its label.
    EXPECT_GE(m.groupWidth(groups[0], Fold::folded, true), m.groupWidth(groups[0], Fold::folded, false));
}

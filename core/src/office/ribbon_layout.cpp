/*
 * Works out which ribbon groups a tab has, how their buttons stack in columns and how far each
 * group must fold to fit a width. ribbonGroups() picks and orders the commands, then buttonSizes()
 * and buttonColumns() turn a group and its fold state into columns. RibbonMeasure adds up the
 * widths of those columns, and its fold() uses the sums to choose the states. The panel builds its
 * widgets from the same functions, so measured and shown layouts agree.
 */
#include "core/src/office/ribbon_layout.h"

#include "core/src/office/office_theme.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kit {

std::vector<RibbonGroup> ribbonGroups(const std::vector<OfficeCommand>& commands, const QString& tab,
    const std::vector<QString>& groupOrder)
{
    std::vector<RibbonGroup> groups;
    groups.reserve(groupOrder.size());
    // Groups are set up empty to fix their order. A label listed twice fills its first entry, and
    // the empty second one is erased below.
    for (const QString& label : groupOrder)
        groups.push_back(RibbonGroup{.label = label, .commands = {}});
    for (const OfficeCommand& command : commands) {
        if (command.tab != tab)
            continue;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const RibbonGroup& g) { return g.label == command.group; });
        if (group == groups.end()) {
            groups.push_back(RibbonGroup{.label = command.group, .commands = {}});
            group = groups.end() - 1;
        }
        group->commands.push_back(command);
    }
    std::erase_if(groups, [](const RibbonGroup& g) { return g.commands.empty(); });
    for (RibbonGroup& group : groups) {
        // Just commands that ask for large move forward; one with no size set stays among the
        // others. The partition is stable, so the order within both parts is kept.
        std::stable_partition(group.commands.begin(), group.commands.end(),
            [](const OfficeCommand& c) { return c.size == OfficeButtonSize::large; });
    }
    return groups;
}

// Without a size of their own, two commands both become large, while three become large, small,
// small. Any fold beyond full makes every button small, including those that ask for large.
std::vector<OfficeButtonSize> buttonSizes(const std::vector<OfficeCommand>& commands, Fold fold)
{
    std::vector<OfficeButtonSize> sizes;
    sizes.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        if (fold != Fold::full)
            sizes.push_back(OfficeButtonSize::small);
        else if (commands[i].size)
            sizes.push_back(*commands[i].size);
        else
            sizes.push_back(commands.size() <= 2 || i == 0 ? OfficeButtonSize::large : OfficeButtonSize::small);
    }
    return sizes;
}

// Large, small, small, small, small gives the columns {0}, {1, 2, 3}, {4}. A large button closes a
// column that is still open, so the buttons keep their order from left to right.
std::vector<RibbonColumn> buttonColumns(const std::vector<OfficeButtonSize>& sizes)
{
    std::vector<RibbonColumn> columns;
    RibbonColumn open;
    for (int i = 0; i < int(sizes.size()); ++i) {
        if (sizes[size_t(i)] == OfficeButtonSize::large) {
            if (!open.commands.empty())
                columns.push_back(std::exchange(open, RibbonColumn{}));
            columns.push_back(RibbonColumn{.large = true, .commands = {i}});
        } else {
            open.commands.push_back(i);
            if (open.commands.size() == 3)
                columns.push_back(std::exchange(open, RibbonColumn{}));
        }
    }
    if (!open.commands.empty())
        columns.push_back(open);
    return columns;
}

std::pair<QString, std::optional<QString>> twoLines(const QString& label)
{
    const QStringList words = label.split(u' ');
    if (words.size() < 2)
        return {label, std::nullopt};
    std::pair<QString, std::optional<QString>> best;
    qsizetype bestLength = -1;
    for (qsizetype split = 1; split < words.size(); ++split) {
        const QString first = words.mid(0, split).join(u' ');
        const QString second = words.mid(split).join(u' ');
        const qsizetype longer = std::max(first.size(), second.size());
        // "Paste Special Values" can split with a longer line of 14 or 13 characters, and the
        // second split wins. On a tie the earlier split stays, because the test is strict.
        if (bestLength < 0 || longer < bestLength) {
            bestLength = longer;
            best = {first, second};
        }
    }
    return best;
}

namespace {

// Qt lays text out at whole pixel sizes: the measures are taken at twice the size,
// without hinting, and halved.
QFont measuringFont(const QFont& base)
{
    QFont font = sizedFont(base, 2 * 11.5);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

// metrics_ is built from font_, so font_ has to stay declared first.
RibbonMeasure::RibbonMeasure(const QFont& base)
    : font_(measuringFont(base))
    , metrics_(font_)
{
}

double RibbonMeasure::text(const QString& text) const
{
    return metrics_.horizontalAdvance(text) / 2;
}

int RibbonMeasure::wrapWidth(const QString& label) const
{
    const auto [first, second] = twoLines(label);
    const double widest = std::max(text(first), second ? text(*second) : 0.0);
    // Rounded up with 4 spare, so that the drawn line is not clipped: 40.2 becomes 45, and
    // largeWidth() then gives 59. A short label falls back to the minimum of 52.
    return int(std::ceil(widest)) + 4;
}

double RibbonMeasure::largeWidth(const OfficeCommand& command) const
{
    return std::max(52.0, wrapWidth(command.label) + 14.0);
}

double RibbonMeasure::smallWidth(const OfficeCommand& command, bool withLabel) const
{
    if (!withLabel)
        return 30;
    // The 36 matches the painting of a small button: 28 before the label, 6 after it and 2 spare.
    return text(command.label) + 36 + (command.menu ? 12 : 0);
}

// A column is as wide as its widest button. The label line can be the wider part, and a settings
// button adds 14 to what it needs.
double RibbonMeasure::groupWidth(const RibbonGroup& group, Fold fold, bool hasSettings) const
{
    if (fold == Fold::folded)
        return std::max(56.0, text(group.label) + 22);
    const auto sizes = buttonSizes(group.commands, fold);
    double sum = 0;
    for (const RibbonColumn& column : buttonColumns(sizes)) {
        if (column.large) {
            sum += largeWidth(group.commands[size_t(column.commands.front())]);
            continue;
        }
        double widest = 0;
        for (int i : column.commands)
            widest = std::max(widest, smallWidth(group.commands[size_t(i)], fold != Fold::iconOnly));
        sum += widest;
    }
    return std::max(sum + 8, text(group.label) + (hasSettings ? 26 : 12));
}

double RibbonMeasure::totalWidth(const std::vector<RibbonGroup>& groups, const std::vector<Fold>& folds,
    const std::vector<bool>& settings) const
{
    // The 8 stands for the row's two side margins of 4. Each group counts a divider of 9, though
    // the panel has none after the last, so a little is left over for rounding.
    double total = 8;
    for (size_t i = 0; i < groups.size(); ++i)
        total += groupWidth(groups[i], folds[i], settings[i]) + 9;
    return total;
}

// Advances the last group that is not yet folded, one state at a time, so a group folds completely
// before the one to its left starts. With three groups, the first three steps all go to the third
// and the fourth step goes to the second. If everything is folded and still too wide, the result
// stands and the panel has to scroll.
std::vector<Fold> RibbonMeasure::fold(const std::vector<RibbonGroup>& groups, const std::vector<bool>& settings,
    double width) const
{
    std::vector<Fold> folds(groups.size(), Fold::full);
    // Each group's width in each state, measured once for this layout.
    std::vector<std::array<double, 4>> widths(groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        // The cast relies on the four Fold values running from 0 to 3 in folding order.
        for (int f = 0; f < 4; ++f)
            widths[i][size_t(f)] = groupWidth(groups[i], Fold(f), settings[i]);
    }
    auto total = [&] {
        double sum = 8;
        for (size_t i = 0; i < groups.size(); ++i)
            sum += widths[i][size_t(folds[i])] + 9;
        return sum;
    };
    for (size_t steps = 0; total() > width && steps < 4 * groups.size(); ++steps) {
        auto last = std::find_if(folds.rbegin(), folds.rend(), [](Fold f) { return f != Fold::folded; });
        if (last == folds.rend())
            break;
        *last = Fold(int(*last) + 1);
    }
    return folds;
}

} // namespace kit

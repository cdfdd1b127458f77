#pragma once
// How the ribbon's panel lays out the commands of a tab: the groups in their order,
// large buttons and columns of up to three small ones, and the folding of groups,
// last group first, when the panel is too narrow. Widths come from the labels' real
// text widths in the measuring font.

#include "core/src/office/office_command.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kit {

// The fold state of one group; one fold step moves it to the next value.
enum class Fold { full, small, iconOnly, folded };

struct RibbonGroup {
    QString label;
    std::vector<OfficeCommand> commands;
};

// The groups of the tab: those of the order first, in that order, then the others in
// the order they first occur; empty ones left out; in each, the large commands first.
std::vector<RibbonGroup> ribbonGroups(const std::vector<OfficeCommand>& commands, const QString& tab,
    const std::vector<QString>& groupOrder);

// One column of the group: a large button alone, or up to three small ones.
struct RibbonColumn {
    bool large = false;
    std::vector<int> commands; // indices into the group's commands
};

std::vector<OfficeButtonSize> buttonSizes(const std::vector<OfficeCommand>& commands, Fold fold);
std::vector<RibbonColumn> buttonColumns(const std::vector<OfficeButtonSize>& sizes);

// A label on two lines: the split whose longer line has the fewest characters.
std::pair<QString, std::optional<QString>> twoLines(const QString& label);

// The measures, in the measuring style (the panel's font at 11.5).
class RibbonMeasure {
public:
    explicit RibbonMeasure(const QFont& base);

    // The font the measures are taken in (at twice the size, see text()).
    const QFont& font() const { return font_; }
    double text(const QString& text) const;
    int wrapWidth(const QString& label) const;
    double largeWidth(const OfficeCommand& command) const;
    double smallWidth(const OfficeCommand& command, bool withLabel) const;
    double groupWidth(const RibbonGroup& group, Fold fold, bool hasSettings) const;
    double totalWidth(const std::vector<RibbonGroup>& groups, const std::vector<Fold>& folds,
        const std::vector<bool>& settings) const;
    // The fold state of each group for the available width.
    std::vector<Fold> fold(const std::vector<RibbonGroup>& groups, const std::vector<bool>& settings, double width) const;

private:
    QFont font_;
    QFontMetricsF metrics_;
};

} // namespace kit

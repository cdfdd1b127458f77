#pragma once
// The one list of commands of the desktop window: it feeds the ribbon tabs, the
// contextual "Holes table" tab, the backstage, the title bar's quick buttons, the palette
// and the shortcuts. Made afresh each time it is asked for; the active hole, the current
// investigation and the output scope are taken when it is made.

#include "app/desktop/commands/command_actions.h"
#include "core/src/office/office_command.h"

#include <vector>

namespace drelk {

// A command a project type may hide: its id and label.
struct TypeableTool {
    QString id;
    QString label;
    bool operator==(const TypeableTool&) const = default;
};

class CommandTable {
public:
    CommandTable(CommandWorkspace& workspace, const CommandTargets& targets) : actions_(workspace, targets) {}

    // All 69 commands in their fixed order.
    std::vector<kit::OfficeCommand> allCommands() const;
    // Those the active project's type does not hide.
    std::vector<kit::OfficeCommand> commands() const;
    // The commands of the "Hole", "Output" and "Holes table" tabs, whatever the project's type.
    std::vector<TypeableTool> typeableTools() const;

    const CommandActions& actions() const { return actions_; }

private:
    CommandActions actions_;
};

} // namespace drelk

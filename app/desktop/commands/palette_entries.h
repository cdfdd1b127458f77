#pragma once
// What the command palette can find, made afresh each time it opens: every command, the
// tables of the hole the user is on, the tables of every other hole (listed only as search
// results), every hole, and every cross-section and fence by its name. Each entry carries its own action; a table opened takes the
// keyboard focus, so that the keys typed next go into it. Nothing is read from the database.

#include "app/desktop/commands/command_workspace.h"
#include "core/src/office/command_palette.h"
#include "core/src/office/office_command.h"

#include <QCoroTask>
#include <vector>

namespace drelk {

class CommandTable;
class RecordSchema;

std::vector<kit::PaletteEntry> paletteEntries(const std::vector<kit::OfficeCommand>& commands,
    const RecordSchema& schema, CommandWorkspace& workspace);

// Opens the palette over the window with the entries of the table's commands; completes
// when it has closed (and the chosen entry has run).
QCoro::Task<> openPalette(const CommandTable& table);

} // namespace drelk

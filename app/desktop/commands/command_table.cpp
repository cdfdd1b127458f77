/*
 * Builds the application's commands as data: where each one sits, how it looks, a test for whether
 * it can run, and its action. allCommands joins small closure builders with the methods of
 * CommandActions, commands drops what the active project's type hides, and typeableTools picks the
 * ones offered for hiding. Some closures ask the workspace each time they are called, while others
 * keep the hole, investigation and output scope found when the list was built, so it must be built
 * again to follow a change of those. The workspace, the actions and the table must outlive the
 * commands.
 */
#include "app/desktop/commands/command_table.h"

#include "app/desktop/desktop_layout.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/view/column_presets.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/holes/holes_page.h"
#include "app/desktop/workspace/project_actions.h"
#include "app/grid/grid_controller.h"
#include "app/log/log_options.h"
#include "app/log/project_type.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "app/sync/claim_keeper.h"
#include "core/src/account.h"
#include "core/src/json_values.h"
#include "core/src/office/office_icons.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::KeySet;
using kit::OfficeButtonSize;
using kit::OfficeCommand;
using Test = std::function<bool()>;

const OfficeButtonSize large = OfficeButtonSize::large;

// The top byte is the alpha, so the colours below start with FF: 0xFF2E9E5B is opaque with red 46,
// green 158 and blue 91. Without the FF the icon would be fully transparent.
QColor argb(unsigned int value) { return QColor::fromRgba(value); }

KeySet ctrl(int key) { return kit::primary(key); }
KeySet ctrlShift(int key) { return kit::primary(key, true); }
KeySet ctrlAlt(int key) { return KeySet{Qt::Key_Control, Qt::Key_Alt, key}; }

// A command's run function returns nothing and cannot await, so the coroutine is started here and
// left to finish by itself.
void detach(QCoro::Task<> task) { kit::runDetached(std::move(task), "Running a command"); }

// The id names the command, and a project type hides a command by that id. The preset text must
// equal a name in HolesPage::presets() exactly, while label and tooltip are only shown and may
// differ from it, as "Drilling" and "Drilling columns" do.
struct Preset {
    const char* id;
    const char* preset;
    const char* label;
    const char* tooltip;
};

// The holes table's column presets that the contextual tab offers; no preset name shows
// every column.
const Preset presets[] = {
    {"holes.columns.quick", "Quick coordinates", "Quick coordinates", "ID, depth, RL, easting and northing only"},
    {"holes.columns.drilling", "Drilling", "Drilling columns", "Dates, contractor, method, hole size and plunge"},
    {"holes.columns.alignment", "Alignment", "Alignment columns", "Each hole's alignment, chainage and offset"},
    {"holes.columns.inclined", "Inclined holes", "Inclined holes",
        "Plunge, azimuth and where each hole ends (base E, N and RL)"},
    {"holes.columns.all", nullptr, "All columns", "Every column of the holes table"},
};

// Keeps two cases apart: no name gives no list at all, which stands for every column, while a name
// that HolesPage::presets() does not have gives an empty list.
std::optional<QStringList> presetColumns(const char* name)
{
    if (!name)
        return std::nullopt;
    for (const auto& [preset, keys] : HolesPage::presets())
        if (preset == QLatin1String(name))
            return keys;
    return QStringList{};
}

} // namespace

// The closures made here run long after this function has returned. They may capture w and a by
// reference because those refer to objects outside it, but the local tests and snapshots have to
// be captured by value; a reference to one of them would dangle.
std::vector<OfficeCommand> CommandTable::allCommands() const
{
    const CommandActions& a = actions_;
    CommandWorkspace& w = a.workspace();
    const CommandTargets& targets = a.targets();

    // Taken now, used by the tests and actions marked so.
    const std::optional<LocationOnDevice> hole
        = w.activeHole() ? std::optional<LocationOnDevice>(*w.activeHole()) : std::nullopt;
    // Kept for commands that must act on the investigation the list was built for, even if the
    // active hole changes before the click. Tests that use it may still ask the workspace about
    // the present state beside it.
    const std::optional<QString> investigation = a.currentInvestigation();
    const OutputScope scope = w.outputScope();

    // With no active document this is empty, and an empty optional equals no kind, so tests that
    // compare it turn false without a check of their own.
    const auto activeKind = [&w]() -> std::optional<DocumentKind> {
        const auto active = w.documents.activeDocument();
        return active ? std::optional<DocumentKind>(active->kind) : std::nullopt;
    };
    const Test always = [] { return true; };
    const Test gridShown = [&w] { return w.activeGrid() != nullptr; };
    const Test gridEditable = [&w] { return w.activeGrid() && w.activeGrid()->editable(); };
    const Test canUndo = [&w] { return w.activeGrid() && w.activeGrid()->canUndo(); };
    const Test canRedo = [&w] { return w.activeGrid() && w.activeGrid()->canRedo(); };
    // Mirrors the conditions in CommandActions::newRow, so the two have to change together. A
    // hole's record table needs an unlocked hole held on this device; the holes table and the
    // project table need an editable grid instead. The hole is looked up anew at each test, so a
    // lock or a lost claim shows at once.
    const Test newRow = [&w, activeKind, gridEditable] {
        if (w.activeRecordType()) {
            const LocationOnDevice* live = w.activeHole();
            return live && !kit::flag(live->data(), "is_locked") && live->heldHere();
        }
        const auto kind = activeKind();
        return (kind == DocumentKind::holes || kind == DocumentKind::projectTable) && gridEditable();
    };
    // Filling a base from the next row's top needs both depths, so a table whose layout lacks
    // either field leaves the command off. gridEditable comes first because it also proves that
    // there is an active grid to ask for its layout.
    const Test bases = [&w, gridEditable] {
        if (!gridEditable())
            return false;
        const RecordTypePtr layout = w.activeGrid()->layout();
        return layout && layout->field(QStringLiteral("bottom_depth")) && layout->field(QStringLiteral("top_depth"));
    };
    // A project table has no active hole of its own, so the hole of its current row counts as
    // well. The action of "hole.details" looks in the same two places in the same order.
    const Test holeOrRow = [&w] { return w.activeHole() || w.projectTableHole(); };
    const Test project = [&w] { return w.activeProject() != nullptr; };
    // False for a project with several investigations when the active hole is in none of them,
    // since a new hole would then have no clear place to go.
    const Test projectInvestigation = [&w, &a] { return w.activeProject() && a.logFor(*w.activeProject()); };
    const Test holesTable = [activeKind] { return activeKind() == DocumentKind::holes; };
    // Counts saved holes, not rows: three selected rows of which one is not saved yet still give
    // two and pass, while two rows with one unsaved do not.
    const Test holesPicked = [holesTable, &a] { return holesTable() && a.selectedHoles().size() >= 2; };
    const Test holesTableAndProject = [holesTable, project] { return holesTable() && project(); };
    // Mixes two moments: the investigation is the one kept from building the list, but logEditable
    // asks about the current one. They agree as long as the list is rebuilt when the active hole
    // or the tree's choice changes.
    const Test investigationEditable = [investigation, &a] { return investigation && a.logEditable(); };
    const Test holeInvestigationEditable = [hole, &a] { return hole && a.logEditable(); };
    // Reads the lock and the claim from the copied hole, so a change of either shows only in a
    // newly built list. The test for new rows differs in this, as it asks for the live hole.
    const Test holeHeldHere = [hole] { return hole && !kit::flag(hole->data(), "is_locked") && hole->heldHere(); };
    // A trial pit is dug, not drilled, so it has no inclined course to survey. The hole is known
    // to exist when its type is read because holeHeldHere is tested first.
    const Test drilledHoleHeldHere
        = [hole, holeHeldHere] { return holeHeldHere() && hole->type() != QStringLiteral("trial_pit"); };
    // The uuid is from the copied hole, but the claim keeper is asked at each test, so the command
    // goes off once the hole is no longer being edited.
    const Test holeBeingEdited
        = [hole, &w] { return hole && w.services.claims().editing(hole->location.uuid); };
    const Test notSyncing = [&w] { return !w.services.sync().syncing(); };
    const Test holeTaken = [hole] { return hole.has_value(); };
    const Test investigationTaken = [investigation] { return investigation.has_value(); };
    const Test borehole = [hole] { return hole && hole->type() == QStringLiteral("borehole"); };
    // A hole made offline has no server id until it has been sent, and the laboratory request is
    // made online on the server's records.
    const Test holeOnServer = [hole] { return hole && hole->location.serverId.has_value(); };
    const Test scopeTest = [scope] { return !scope.logs.isEmpty(); };
    const Test updater = [&w] { return w.hasUpdater(); };

    // Wraps a step on the grid controller so that the grid is looked up when the command runs, not
    // when the list is built. A table closed in between makes the command do nothing instead of
    // reaching a deleted controller.
    const auto grid = [&w](auto step) {
        return [&w, step] {
            if (GridController* controller = w.activeGrid())
                step(*controller);
        };
    };
    // The same late lookup for steps that belong to the grid's widget, such as deleting rows and
    // pasting, instead of its controller.
    const auto view = [&w](auto step) {
        return [&w, step] {
            if (RecordGrid* shown = w.gridView())
                step(*shown);
        };
    };
    // The call is stored in the command and copied for each run, so its arguments are those of the
    // time the list was built. Commands whose arguments must be current, such as the holes
    // selected, build their call inside the action instead.
    const auto hand = [&a](const char* target, TargetCall call = {}) {
        return [&a, target, call] { detach(a.hand(QString::fromLatin1(target), call)); };
    };
    const auto showKept = [&a](DocumentKind kind) {
        return [&a, kind] {
            if (const ProjectOnDevice* active = a.workspace().activeProject())
                a.show(DesktopDocument{.kind = kind, .projectUuid = active->uuid()});
        };
    };
    // The step gets a reference into the workspace that is good only while it runs. Steps that
    // start a coroutine therefore pass the project on by value, as newSection and newFence take
    // it, or pull out the uuid first.
    const auto withProject = [&w](auto step) {
        return [&w, step] {
            if (const ProjectOnDevice* active = w.activeProject())
                step(*active);
        };
    };
    // The hole in the call is empty when none is active. The commands that use this have tests
    // that need a hole, so they are off in that case.
    const auto holeCall = [hole] { return TargetCall{.hole = hole}; };

    // The label names the mode now in use, not the one a click leads to. It is fixed when the list
    // is built, so cycling the theme needs a new list to show the new name.
    const kit::ThemeMode mode = w.preferences.themeMode();
    const QString themeLabel = mode == kit::ThemeMode::dark ? QStringLiteral("Theme: dark")
        : mode == kit::ThemeMode::light                     ? QStringLiteral("Theme: light")
                                                            : QStringLiteral("Theme: system");
    const QString version = w.appVersion();
    const QString updatesTip = version.isEmpty()
        ? QStringLiteral("Check for a newer version")
        : QStringLiteral("Borehole Logging %1: check for a newer version").arg(version);
    const auto& account = w.services.session().account();
    const QString email = account && !account->email.isEmpty() ? account->email : QStringLiteral("this account");

    std::vector<OfficeCommand> c;
    c.reserve(69);
    // Returns a reference into the vector so that a caller can set shortcut, size or tooltip
    // afterwards. The next call may move the elements, so the reference has to be used up before
    // another command is added; the small blocks around each x keep it that short. A command
    // without a colour leaves the field unset.
    const auto add = [&c](QString id, QString label, QString tab, QString group, kit::IconData icon,
                         std::optional<unsigned int> colour, Test enabled, std::function<void()> run) -> OfficeCommand& {
        c.push_back(OfficeCommand{.id = std::move(id), .label = std::move(label), .tab = std::move(tab),
            .group = std::move(group), .icon = std::move(icon), .run = std::move(run), .enabled = std::move(enabled),
            .colour = colour ? std::optional<QColor>(argb(*colour)) : std::nullopt});
        return c.back();
    };
    const auto tip = [](OfficeCommand& command, const char* text) { command.tooltip = QString::fromUtf8(text); };
    namespace i = kit::icons;
    // typeableTools compares against the texts "Hole", "Output" and "Holes table" written out
    // again, so a tab renamed here must be renamed there too or its commands vanish from the
    // project types dialog.
    const QString home = QStringLiteral("Home"), insert = QStringLiteral("Insert"), holeTab = QStringLiteral("Hole"),
                  data = QStringLiteral("Data"), output = QStringLiteral("Output"), viewTab = QStringLiteral("View"),
                  backstage = QStringLiteral("Project"), contextual = QStringLiteral("Holes table");

    {
        auto& x = add("row.new", "New row", home, "Rows", i::plus(), 0xFF2E9E5B, newRow, [&a] { detach(a.newRow()); });
        x.shortcut = ctrl(Qt::Key_N), x.size = large, tip(x, "Add a record to the open table");
    }
    {
        auto& x = add("row.fill", "Fill down", home, "Rows", i::chevronsDown(), 0xFF3F7FBF, gridEditable,
            grid([](GridController& g) { detach(g.fillDown()); }));
        x.shownShortcut = ctrl(Qt::Key_D), tip(x, "Copy the top of the selection into the cells below");
    }
    {
        auto& x = add("row.delete", "Delete rows", home, "Rows", i::rowRemove(), 0xFFD1453B, gridEditable,
            view([](RecordGrid& g) { detach(g.deleteRows()); }));
        x.shownShortcut = ctrl(Qt::Key_Minus), tip(x, "Delete the selected rows");
    }
    {
        // Needs only a showing grid, not an editable one, because copying changes nothing; a
        // locked hole's records can still be copied.
        auto& x = add("edit.copy", "Copy", home, "Clipboard", i::copy(), 0xFF4A86C8, gridShown,
            [&a] { a.copySelection(); });
        x.shownShortcut = ctrl(Qt::Key_C);
        tip(x, "Copy the selected cells for Excel (Ctrl+Shift+C adds the column names)");
    }
    {
        auto& x = add("edit.paste", "Paste", home, "Clipboard", i::clipboard(), 0xFF4A86C8, gridEditable,
            view([](RecordGrid& g) { detach(g.pasteFromClipboard()); }));
        x.shownShortcut = ctrl(Qt::Key_V), x.size = large;
        tip(x, "Paste cells from Excel. A range with column names is matched by name and previewed first");
    }
    {
        auto& x = add("edit.undo", "Undo", home, "History", i::arrowBackUp(), 0xFF8A8F98, canUndo,
            grid([](GridController& g) { detach(g.undo()); }));
        x.shownShortcut = ctrl(Qt::Key_Z), tip(x, "Take back the last change to this table");
    }
    {
        auto& x = add("edit.redo", "Redo", home, "History", i::arrowForwardUp(), 0xFF8A8F98, canRedo,
            grid([](GridController& g) { detach(g.redo()); }));
        x.shownShortcut = ctrl(Qt::Key_Y), tip(x, "Put back what was undone");
    }
    {
        auto& x = add("edit.fill_bases", "Fill bases", home, "Text", i::arrowsDiagonal(), 0xFFB98A55, bases,
            [&a] { detach(a.fillBases()); });
        x.shortcut = ctrlAlt(Qt::Key_B);
        tip(x, "Each row with no base takes the next row's top, and the last takes the hole depth, so you can type "
               "tops only");
    }
    {
        auto& x = add("edit.upper", "Upper case", home, "Text", i::letterCaseUpper(), 0xFF8A8F98, gridEditable,
            grid([](GridController& g) { detach(g.upperCase()); }));
        x.shownShortcut = ctrlShift(Qt::Key_U), tip(x, "The selected cells, or the word being typed, in capitals");
    }
    tip(add("edit.macros", "Text macros", home, "Text", i::letterCase(), 0xFF7A5CC7, always, hand("textMacros")),
        "Short keys that F3 expands into words: sc → Silty CLAY");
    {
        auto& x = add("hole.details", "Location details", home, "Find", i::mapPin(), 0xFFB98A55, holeOrRow, [&a, &w] {
            const LocationOnDevice* live = w.activeHole();
            // The active hole wins, and only without one is the project table's row used. The uuid
            // is read at the click, so moving to another row needs no new list.
            const std::optional<QString> uuid = live ? std::optional<QString>(live->location.uuid) : w.projectTableHole();
            if (uuid)
                a.show(DesktopDocument{.kind = DocumentKind::details, .locationUuid = *uuid});
        });
        x.shortcut = ctrlShift(Qt::Key_D);
        tip(x, "The open hole's header (in an All holes table, the hole of the row): coordinates, dates, method, "
               "contractor");
    }
    {
        auto& x = add("find", "Find", home, "Find", i::search(), 0xFF8A8F98, always, [&w] {
            // The palette is opened through a callback that may not be set, in which case the
            // command does nothing.
            if (w.openPalette)
                w.openPalette();
        });
        x.shortcut = ctrl(Qt::Key_K), x.size = large, tip(x, "Find a hole, a table or a command");
    }
    {
        auto& x = add("tree.search", "Search holes", home, "Find", i::list(), 0xFF8A8F98, always, [&w] {
            // The tree is shown first so that the field is on screen when it gets the focus. The
            // test is needed because toggleTree would close a tree that is already open. Both the
            // pointer and the field it points to may be null, hence the double check.
            if (!w.layout.treeVisible())
                w.layout.toggleTree();
            if (w.treeSearch && *w.treeSearch)
                (*w.treeSearch)->setFocus(Qt::ShortcutFocusReason);
        });
        x.shortcut = ctrlShift(Qt::Key_F), tip(x, "Filter the project tree by hole");
    }
    {
        auto& x = add("project.new", "New project", backstage, "New", i::plus(), 0xFF2E9E5B, always,
            [&a] { detach(a.createProject()); });
        x.shortcut = ctrlShift(Qt::Key_N);
        tip(x, "Start a project to log in; it works offline and is numbered when it reaches the server");
    }
    tip(add("project.list", "Projects", backstage, "Open", i::folder(), 0xFF4A86C8, always,
            [&a] { a.show(DesktopDocument{.kind = DocumentKind::projects}); }),
        "Every project on this computer");
    tip(add("project.details", "Project details", backstage, "Info", i::mapPin(), 0xFF4A86C8, project,
            withProject([&w](const ProjectOnDevice& p) {
                if (w.projectActions.openProject && p.uuid())
                    w.projectActions.openProject(*p.uuid());
            })),
        "Name, client, site, coordinate system and investigations of the open project");
    // Finds the investigation at the click through logFor, as the enabled test does, and does
    // nothing when there is none. The type is captured as a bare pointer, which is fine for the
    // string literals passed here but would not be for a temporary text.
    const auto projectHole = [&a](const char* type) {
        return [&a, type] {
            const ProjectOnDevice* p = a.workspace().activeProject();
            if (const auto log = p ? a.logFor(*p) : std::nullopt)
                detach(a.newHole(*log, QString::fromLatin1(type)));
        };
    };
    {
        auto& x = add("project.borehole", "New borehole", insert, "Holes", i::cylinder(), 0xFFB98A55,
            projectInvestigation, projectHole("borehole"));
        x.size = large, tip(x, "Add a borehole to the open project");
    }
    // The stored type is "trial_pit" although the label says test pit. drilledHoleHeldHere
    // compares against the same text, so the two must stay alike.
    tip(add("project.test_pit", "New test pit", insert, "Holes", i::shovel(), 0xFFB98A55, projectInvestigation,
            projectHole("trial_pit")),
        "Add a test pit to the open project");
    {
        auto& x = add("project.holes", "Holes table", data, "Tables", i::table(), 0xFF3F7FBF, project,
            showKept(DocumentKind::holes));
        x.shortcut = ctrlShift(Qt::Key_H), x.size = large;
        tip(x, "Every hole of the open project in one table: depth, level and coordinates, typed or pasted from Excel");
    }
    {
        auto& x = add("project.map", "Site map", data, "Plans and charts", i::map(), 0xFF2B8FD6, project,
            showKept(DocumentKind::siteMap));
        x.shortcut = ctrlShift(Qt::Key_M), x.size = large;
        tip(x, "The open project's holes on a plan, with contours, over a basemap or a site plan");
    }
    tip(add("project.charts", "Charts", data, "Plans and charts", i::chartLine(), 0xFF7A5CC7, project,
            showKept(DocumentKind::charts)),
        "SPT N, N60 and (N1)60 against depth or RL, index properties, the plasticity chart and histograms across the "
        "project's holes, with design lines");
    tip(add("project.site3d", "3D view", data, "Plans and charts", i::box(), 0xFFB98A55, project,
            showKept(DocumentKind::site3d)),
        "Every hole in place with the units between them as solids, the ground and the water table; cut, slice, "
        "explode, fly to a hole");
    {
        auto& x = add("project.assign_units", "Assign units", data, "Model", i::tag(), 0xFF7A5CC7, project,
            withProject([&a](const ProjectOnDevice& p) {
                detach(a.hand(QStringLiteral("assignUnits"), TargetCall{.project = p.uuid().value_or(QString())}));
            }));
        x.size = large;
        tip(x, "Give strata without a geology unit one, a legend at a time, so the 3D model joins them on their unit");
    }
    tip(add("project.summary", "Summary", data, "Tables", i::fileCheck(), 0xFF4A86C8, project,
            showKept(DocumentKind::summary)),
        "The project on one page: holes by type, metres drilled and cored, samples and tests, dates and loggers; PDF");
    {
        // The tools are gathered at the click by building the whole list again through
        // typeableTools. That does not loop, because building the list only stores this action and
        // never runs it.
        auto& x = add("settings.project_types", "Project types", backstage, "Options", i::stack2(), 0xFF6B7380, always,
            [this, &a] {
                TargetCall call;
                for (const TypeableTool& tool : typeableTools())
                    call.tools.emplace_back(tool.id, tool.label);
                detach(a.hand(QStringLiteral("projectTypes"), call));
            });
        tip(x, "What each kind of project (contamination, pavement, rock, monitoring) hides: tables, tests and tools");
    }
    tip(add("settings.log_sheet", "Log sheet settings", backstage, "Options", i::file(), 0xFFD9622B, always,
            hand("logSheetSettings")),
        "The footnote on every log sheet, and the code each sample type prints as (D, DS, U50)");
    tip(add("settings.sheet_templates", "Sheet templates", backstage, "Options", i::file(), 0xFFD9622B, always,
            hand("sheetTemplates")),
        "The workspace's own log sheets: copy a built-in one (AS 1726, TfNSW / RMS) and change its titles, columns, "
        "wording and scales, drawn as you go");
    add("settings.material_symbols", "Material Symbols", backstage, "Options", i::adjustmentsHorizontal(), 0xFFB98A55,
        always, [&a] { a.show(DesktopDocument{.kind = DocumentKind::materialSymbols}); });
    {
        // Passes the selected holes along and asks for the quick form. selectedHoles is empty
        // unless the holes table is showing, so from any other page the target starts without
        // chosen holes. The three section commands share one target and differ only in these two
        // arguments.
        auto& x = add("project.quick_section", "Quick section", data, "Sections", i::chartAreaLine(), 0xFFB98A55,
            project, withProject([&a](const ProjectOnDevice& p) { detach(a.newSection(p, a.selectedHoles(), true)); }));
        x.size = large, tip(x, "A printable sheet from ordered holes or an existing section line");
    }
    {
        // Leaves out the selection on purpose of its own arguments: chosen stays empty and quick
        // false, even while rows are selected in the holes table.
        auto& x = add("project.section", "New section", data, "Sections", i::chartAreaLine(), 0xFFB98A55, project,
            withProject([&a](const ProjectOnDevice& p) { detach(a.newSection(p)); }));
        x.shortcut = ctrlShift(Qt::Key_E);
        tip(x, "A cross-section through holes of the open project: sticks, and the units drawn between them");
    }
    tip(add("project.fence", "New fence", data, "Sections", i::box(), 0xFFB98A55, project,
            withProject([&a](const ProjectOnDevice& p) { detach(a.newFence(p)); })),
        "A 3D fence diagram: the project's sections stood up together, with the holes and the ground");
    tip(add("holes.section", "Section through selected", contextual, "Sections", i::chartAreaLine(), std::nullopt,
            holesPicked, withProject([&a](const ProjectOnDevice& p) { detach(a.newSection(p, a.selectedHoles())); })),
        "Select two or more holes in the holes table (in the order the section runs), then start a section through "
        "them");
    // Needs no selection, unlike the section command above. The selected holes are read at the
    // click, and an empty list is passed on when there are none.
    tip(add("holes.set_rl", "Set RL from surface", contextual, "Surfaces", i::mountain(), std::nullopt,
            holesTableAndProject, withProject([&a](const ProjectOnDevice& p) {
                detach(a.hand(QStringLiteral("setRl"),
                    TargetCall{.project = p.uuid().value_or(QString()), .chosen = a.selectedHoles()}));
            })),
        "The ground surface's level at each hole's collar, beside its RL; ticked holes take it (the holes selected, "
        "or all)");
    {
        // The project actions are callbacks that may be unset, so each command tests its own
        // before calling; the step runs at once and needs no detaching.
        auto& x = add("project.log", "New investigation", insert, "Holes", i::fileText(), 0xFF4A86C8, project,
            withProject([&w](const ProjectOnDevice& p) {
                if (w.projectActions.newLog)
                    w.projectActions.newLog(p);
            }));
        tip(x, "A second stage of work under the open project");
    }
    tip(add("project.archive", "Archive", backstage, "Info", i::folders(), 0xFF8A8F98, project,
            withProject([&w](const ProjectOnDevice& p) {
                if (w.projectActions.archiveProject)
                    w.projectActions.archiveProject(p);
            })),
        "Take a finished project off the tree (the office keeps it)");
    // Uses the investigation kept from building the list, where projectHole above asks logFor at
    // the click. The two differ for a project with several investigations and no active hole: the
    // tree's choice serves here, but logFor gives none.
    const auto logHole = [&a, investigation](const char* type) {
        return [&a, investigation, type] {
            if (investigation)
                detach(a.newHole(*investigation, QString::fromLatin1(type)));
        };
    };
    {
        auto& x = add("hole.borehole", "New borehole", holeTab, "Holes", i::cylinder(), 0xFFB98A55,
            investigationEditable, logHole("borehole"));
        x.size = large, tip(x, "Add a borehole to the open hole's investigation");
    }
    tip(add("hole.test_pit", "New test pit", holeTab, "Holes", i::shovel(), 0xFFB98A55, investigationEditable,
            logHole("trial_pit")),
        "Add a test pit to the open hole's investigation");
    tip(add("hole.replicate", "Replicate", holeTab, "Holes", i::copy(), 0xFF2E9E5B, holeInvestigationEditable,
            hand("replicateHole", holeCall())),
        "New holes with the open hole's header: type BH02-BH10");
    {
        auto& x = add("hole.fracture_spacing", "Fracture spacing", holeTab, "Rock", i::ruler(), 0xFFB98A55,
            holeHeldHere, [&a, hole] {
                if (hole)
                    detach(a.fractureSpacing(*hole));
            });
        x.shortcut = ctrlAlt(Qt::Key_F);
        tip(x, "Work out Defect spacing (closest, widest, average, fracture frequency) from the Defects table, by "
               "core run");
    }
    tip(add("hole.survey", "Downhole survey", holeTab, "Position", i::telescope(), 0xFF2B8FD6,
            drilledHoleHeldHere, hand("downholeSurvey", holeCall())),
        "An inclined hole: its plunge and azimuth, or survey stations down it");
    // Releases the hole that was active when the list was built, by its uuid, and runs detached
    // under its own description instead of the general one.
    tip(add("hole.release", "Release", holeTab, "Claim", i::lockOpen(), 0xFF8A8F98, holeBeingEdited,
            [&w, hole] {
                if (hole)
                    kit::runDetached(w.services.claims().release(hole->location.uuid), "Releasing the hole");
            }),
        "Let other devices edit this hole once your changes are sent");
    for (const Preset& preset : presets) {
        const char* name = preset.preset;
        tip(add(preset.id, preset.label, contextual, "Columns", i::table(), std::nullopt, holesTable,
                [&w, name] {
                    // The preset's columns are looked up at the click and applied to the holes
                    // grid if there is one. The entry without a preset name passes no list, which
                    // brings back every column.
                    if (GridHandle* handle = w.holesGrid())
                        ColumnPresetsButton::apply(*handle, presetColumns(name));
                }),
            preset.tooltip);
    }
    {
        // Off while a sync is running, so a second one cannot be started from here. F5 and the
        // primary key with R both trigger it.
        auto& x = add("sync.now", "Sync now", home, "Server", i::refresh(), 0xFF1F9AAE, notSyncing,
            [&w] { kit::runDetached(w.services.sync().sync(), "Syncing"); });
        x.shortcut = KeySet{Qt::Key_F5}, x.secondShortcut = ctrl(Qt::Key_R), x.size = large;
        tip(x, "Send what is waiting and fetch what changed");
    }
    tip(add("sync.review", "Review", home, "Server", i::alertTriangle(), 0xFFE0A100, always, hand("review")),
        "Changes the server answered differently, to keep or discard");
    {
        auto& x = add("log.page", "Log sheet", output, "Log sheets", i::stack2(), 0xFFD9622B, holeTaken, [&a, hole] {
            if (hole)
                a.show(DesktopDocument{.kind = DocumentKind::page, .locationUuid = hole->location.uuid});
        });
        x.shortcut = ctrlShift(Qt::Key_P), x.size = large;
        tip(x, "The open hole as it prints, drawn here: click a record or a header field to edit it, or empty log to "
               "add one");
    }
    {
        auto& x = add("log.pdf", "Log PDF", output, "Log sheets", i::file(), 0xFFD9622B, holeTaken,
            hand("holeLogPdf", holeCall()));
        x.shortcut = ctrl(Qt::Key_P);
        tip(x, "The open hole's log sheets as a PDF, on its project's sheet (drawn here, works offline)");
    }
    {
        // Stays enabled with no investigation open, unlike "Survey photos" below, which writes
        // into the open one and so needs it.
        auto& x = add("transfer.import", "Import", data, "Import", i::folderOpen(), 0xFF3F7FBF, always,
            hand("import", TargetCall{.investigation = investigation.value_or(QString())}));
        x.size = large;
        tip(x, "Bring holes and records in from an AGS 4 file, a gINT project or a gINT Excel export, choosing what "
               "happens to data already here");
    }
    tip(add("transfer.survey", "Survey photos", data, "Field", i::photo(), 0xFF2B8FD6, investigationTaken,
            hand("surveyPhotos", TargetCall{.investigation = investigation.value_or(QString())})),
        "Read a surveyor's pickup sheets or GNSS screens into the open log's hole positions (online), checking each "
        "before it is written");
    {
        // Asks for the type "borehole" exactly, so a trial pit leaves it off. It does not test the
        // lock or the claim here.
        auto& x = add("hole.read-sheets", "Read field sheets", data, "Field", i::star(), 0xFF7A5CC7, borehole,
            hand("readSheets", holeCall()));
        x.size = large;
        tip(x, "Read the open borehole's scanned field sheets into a draft of its records (online), then choose what "
               "to bring in");
    }
    tip(add("hole.new_dcp", "New DCP", data, "Field", i::table(), 0xFFB98A55, holeHeldHere,
            [&a, hole] {
                if (hole)
                    detach(a.newDcp(*hole));
            }),
        "Type up a DCP run beside the open hole from its field sheet: blows for each 100 mm from the depth drilled to");
    {
        // The action takes the active hole and the selected samples at the click, while the test
        // looks at the copied hole's server id.
        auto& x = add("lab.send", "Send to lab", holeTab, "Laboratory", i::flask(), 0xFF7A5CC7, holeOnServer,
            [&a] { detach(a.sendToLab()); });
        x.size = large;
        tip(x, "Request laboratory tests on the open hole's samples (online). Results come back in the Samples "
               "table's Lab results column");
    }
    // The whole call is fixed when the list is built: the file name adds to the scope's stem, so
    // "P12" becomes "P12-log-sheets", and the labels pair each investigation in the scope with its
    // number or a general word. An empty scope turns the command off.
    tip(add("log.sheets", "Log sheets PDF", output, "Log sheets", i::file(), 0xFFD9622B, scopeTest,
            hand("logSheets", TargetCall{.name = scope.stem + QStringLiteral("-log-sheets"), .logs = scope.logs,
                                  .ticked = scope.ticked, .labels = a.logLabels(scope.logs)})),
        "Holes of the project picked in the tree in one PDF, a bookmark per hole; the hole or investigation picked "
        "starts ticked (drawn here, works offline)");
    {
        auto& x = add("transfer.excel", "Export Excel", output, "Export", i::table(), 0xFF2E9E5B, scopeTest,
            hand("excel", TargetCall{.name = scope.stem, .logs = scope.logs, .ticked = scope.ticked}));
        x.size = large;
        tip(x, "Chosen tables of the picked project's holes as an Excel workbook, a sheet per table; the hole or "
               "investigation picked starts ticked");
    }
    // A picked investigation narrows the list to that one; otherwise the scope's whole list goes
    // out. With three investigations in the scope and the second picked, only the second is
    // passed.
    tip(add("transfer.kml", "Export KML", output, "Export", i::map(), 0xFF2B8FD6, scopeTest,
            hand("kml", TargetCall{.name = scope.stem,
                            .logs = scope.investigation ? QStringList{*scope.investigation} : scope.logs})),
        "The picked investigation's holes (or the whole project's) as placemarks for Google Earth");
    // The scope is captured by value, so the export uses the pick of the time the list was built.
    // exportAgs asks which investigation is meant when the scope does not name one.
    tip(add("transfer.ags", "Export AGS", output, "Export", i::clipboardList(), 0xFF3F7FBF, scopeTest,
            [&a, scope] { detach(a.exportAgs(scope)); }),
        "Every hole of the picked investigation as an AGS4 file (online); a project of several investigations asks "
        "which. Right-click a hole in the tree for that hole alone");
    add("view.tree", "Project tree", viewTab, "Panes", i::list(), 0xFF8A8F98, always, [&w] { w.layout.toggleTree(); })
        .shortcut = ctrl(Qt::Key_B);
    {
        auto& x = add("view.log", "Strip", viewTab, "Panes", i::stack2(), 0xFF8A8F98, always,
            [&w] { w.layout.toggleLog(); });
        x.shortcut = ctrlShift(Qt::Key_L);
        tip(x, "The live column of the open hole beside the grid (the printed one is the Log sheet)");
    }
    {
        auto& x = add("view.panel", "Bottom panel", viewTab, "Panes", i::layoutSidebar(), 0xFF8A8F98, always,
            [&w] { w.layout.toggleBottom(); });
        x.shortcut = ctrl(Qt::Key_J), tip(x, "Checks, the row's detail and the field sheet, under the table");
    }
    {
        // The names "checks" and "sheet" choose what the bottom panel shows, and the layout has to
        // know them by these texts.
        auto& x = add("log.checks", "Checks", holeTab, "Review", i::alertTriangle(), 0xFFE0A100, always,
            [&w] { w.layout.showBottom(QStringLiteral("checks")); });
        x.size = large, tip(x, "Everything wrong or unfinished in the open hole");
    }
    tip(add("log.sheet", "Field sheet", holeTab, "Review", i::clipboard(), 0xFF4A86C8, always,
            [&w] { w.layout.showBottom(QStringLiteral("sheet")); }),
        "The handwritten log, pinned under the table");
    add("view.ribbon", "Collapse ribbon", viewTab, "Panes", i::chevronUp(), 0xFF8A8F98, always,
        [&w] { w.layout.toggleRibbon(); })
        .shortcut = KeySet{Qt::Key_Control, Qt::Key_F1};
    {
        auto& x = add("view.theme", themeLabel, viewTab, "Appearance", i::sun(), 0xFF6B7380, always,
            [&a] { a.cycleTheme(); });
        x.size = large, tip(x, "Switch between the system, light and dark themes");
    }
    // Passes true so that the target is asked to check at once. openUpdates tests for an updater
    // again itself, as the enabled test may be older than the click.
    add("app.updates", "Updates", backstage, "Options", i::arrowDown(), 0xFF1F9AAE, updater,
        [&a] { detach(a.openUpdates(true)); })
        .tooltip = updatesTip;
    {
        auto& x = add("settings", "Settings", backstage, "Options", i::settings(), 0xFF6B7380, always, hand("settings"));
        x.shortcut = ctrl(Qt::Key_Comma), tip(x, "Account, sync and sign out");
    }
    {
        auto& x = add("account.sign_out", "Sign out", viewTab, "Account", i::logout(), 0xFFD1453B, always, hand("signOut"));
        x.size = large, x.tooltip = QStringLiteral("Sign out of %1 on this device").arg(email);
    }
    {
        // Closing the window as its close button does: details not saved are asked about.
        auto& x = add("app.quit", "Quit", backstage, "Quit", i::x(), 0xFF8A8F98, always, [&w] {
            // window() climbs to the top-level window, because closing a nested widget would only
            // hide that widget and leave the application open.
            if (w.window)
                w.window->window()->close();
        });
        x.shortcut = ctrl(Qt::Key_Q), tip(x, "Close the window; details typed and not saved are asked about first");
    }
    (void)targets;
    return c;
}

// Gives the list for display, without the tools that the active project's type hides. With no
// active project there is no type, and the full list is returned.
std::vector<OfficeCommand> CommandTable::commands() const
{
    std::vector<OfficeCommand> all = allCommands();
    CommandWorkspace& w = actions_.workspace();
    const ProjectOnDevice* project = w.activeProject();
    if (!project)
        return all;
    // The reference data may not be there yet; the type is then worked out from the project's own
    // options and an empty JSON value.
    const auto reference = w.services.reference().reference();
    const ProjectType type = ProjectType::of(project->logOptions(), reference ? reference->projectTypes() : kit::Json());
    // Commands are matched by id on whatever tab they sit. Renaming an id in allCommands therefore
    // brings back a command that a project type had hidden under the old one.
    std::erase_if(all, [&type](const OfficeCommand& command) { return type.hiddenTools.contains(command.id); });
    return all;
}

// Starts from the unfiltered list, because a tool already hidden for the active project must still
// be offered, or it could not be shown again. By tab, "hole.survey" and "log.pdf" are included,
// while "row.new" on Home and "project.map" on Data are not.
std::vector<TypeableTool> CommandTable::typeableTools() const
{
    std::vector<TypeableTool> out;
    for (const OfficeCommand& command : allCommands())
        if (command.tab == QLatin1String("Hole") || command.tab == QLatin1String("Output")
            || command.tab == QLatin1String("Holes table"))
            out.push_back({command.id, command.label});
    return out;
}

} // namespace drelk

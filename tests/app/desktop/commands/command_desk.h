/*
 * Gives a test the command table wired to live workspace parts without the whole workspace around
 * them. CommandDesk fills a CommandWorkspace with references to its parts and with functions that
 * read the desk's own members at each call, then builds the table over that workspace and the
 * target registry. A test calls load(), brings a document to the front, and asks for or runs
 * commands by id. Targets added with fake() write to `calls`, where the test sees what a command
 * passed on. The projects and holes are copies, so after a change in the database load() has to be
 * called again.
 */
#pragma once
// The command table over a real database signed in to the local server: the workspace's
// parts in a shown window, the device's projects, investigations and holes as the
// workspace keeps them, and a registry whose targets record what they were called with.

#include "app/desktop/commands/command_table.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/desktop/workspace/document_area.h"
#include "app/desktop/workspace/document_tab_strip.h"
#include "app/desktop/grid_documents.h"
#include "app/grid/grid_controller.h"
#include "app/grid/open/grid_handle.h"
#include "core/src/db/document_codec.h"
#include "core/src/office/app_lifecycle.h"
#include "core/src/office/office_title_bar.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

namespace commands_test {

using namespace workspace_test;

inline void shot(QWidget& view, const QString& name) { drelk::test::screenshot(view, QStringLiteral("desktop_commands"), name); }

// One recorded call: the name the target was registered under and the arguments it was given.
struct Call {
    QString target;
    drelk::TargetCall call;
};

// The order of the members matters, since they are built in it: the workspace takes references
// into `parts`, and the table takes the workspace and the targets. The functions in the workspace
// hold `this`, so a copied or moved desk would go on reading the first one.
struct CommandDesk {
    Computer& computer;
    Parts parts;
    std::vector<drelk::ProjectOnDevice> projects;
    drelk::InvestigationDocuments investigations;
    drelk::HolesOnDevice holes;
    bool updater = false;
    QString version;
    int palettes = 0;
    std::vector<Call> calls;
    drelk::CommandTargets targets;
    drelk::CommandWorkspace workspace;
    drelk::CommandTable table;

    explicit CommandDesk(Computer& c, kit::Brightness brightness = kit::Brightness::light)
        : computer(c)
        , parts(c, drelk::PageRegistry{}, brightness)
        , workspace{
              .services = *c.services,
              .preferences = c.preferences,
              .documents = parts.documents,
              .layout = parts.layout,
              .grids = parts.grids,
              .projectActions = parts.actions,
              .window = &parts.window,
              .activeHole = [this]() -> const drelk::LocationOnDevice* {
                  // A hole that is open but was not loaded counts as no active hole.
                  const auto uuid = parts.documents.activeLocation();
                  const auto found = uuid ? holes.find(*uuid) : holes.end();
                  return found == holes.end() ? nullptr : &found->second;
              },
              .activeProject = [this]() -> const drelk::ProjectOnDevice* { return activeProject(); },
              .activeRecordType = [this]() -> std::optional<QString> {
                  // A details or holes document gives no record type, even while a hole is active.
                  const auto active = parts.documents.activeDocument();
                  return active && active->kind == drelk::DocumentKind::table ? active->recordType : std::nullopt;
              },
              .activeGrid = [this]() -> drelk::GridController* {
                  // Null both without a document and for a document that has no grid, such as a
                  // hole's details.
                  const auto active = parts.documents.activeDocument();
                  drelk::GridHandle* handle = active ? drelk::gridOf(parts.grids, *active) : nullptr;
                  return handle ? &handle->controller() : nullptr;
              },
              .outputScope = [this] {
                  // Naming `workspace` inside its own initializer works because this function runs
                  // later, when the workspace is complete.
                  return drelk::outputScope(workspace.activeHole(), activeProject(), parts.documents.choice().log,
                      investigations, holes);
              },
              .holes = [this]() -> const drelk::HolesOnDevice& { return holes; },
              .investigations = [this]() -> const drelk::InvestigationDocuments& { return investigations; },
              .openPalette = [this] { ++palettes; },
              .hasUpdater = [this] { return updater; },
              .appVersion = [this] { return version; },
          }
        , table(workspace, targets)
    {
        // Narrower than activeGrid: a hole's record table has a grid too, but gives null here.
        workspace.holesGrid = [this]() -> drelk::GridHandle* {
            const auto active = parts.documents.activeDocument();
            return active && active->kind == drelk::DocumentKind::holes ? drelk::gridOf(parts.grids, *active)
                                                                         : nullptr;
        };
    }

    // The project of the active hole, else the one chosen in the tree.
    const drelk::ProjectOnDevice* activeProject() const
    {
        // The project chosen in the tree comes first, then the one named by the active document.
        // The hole's investigation is searched for when neither gives a uuid; a uuid that matches
        // no loaded project ends in null, without trying the hole.
        std::optional<QString> uuid = parts.documents.choice().project;
        if (const auto active = parts.documents.activeDocument(); !uuid && active && active->projectUuid)
            uuid = active->projectUuid;
        const auto hole = parts.documents.activeLocation();
        for (const drelk::ProjectOnDevice& project : projects) {
            if (uuid && project.uuid() == uuid)
                return &project;
            // A hole knows its investigation but not its project, so the project is the one whose
            // investigations include it.
            if (!uuid && hole && holes.contains(*hole))
                for (const drelk::Investigation& log : project.investigations)
                    if (log.uuid == holes.at(*hole).location.investigationUuid)
                        return &project;
        }
        return nullptr;
    }

    // Reads the device's projects and holes as the workspace's streams give them.
    void load()
    {
        // Each stream sets its flag on its first delivery, and both are needed: the active project
        // is found from the projects and the holes together.
        bool gotProjects = false, gotHoles = false;
        const kit::Subscription p = computer.repo().watchProjects([&](const std::vector<drelk::ProjectOnDevice>& all) {
            projects = all;
            investigations.clear();
            for (const auto& project : all)
                for (const auto& log : project.investigations)
                    investigations[log.uuid] = kit::decodeDocument(log.data);
            gotProjects = true;
        });
        const kit::Subscription h = computer.repo().watchHoles([&](const drelk::Repository::HolesByInvestigation& g) {
            // Cleared first because emplace() leaves an existing key alone: without this, a second
            // load() would keep the old data of a hole that has since been locked.
            holes.clear();
            for (const auto& [log, list] : g)
                for (const auto& hole : list)
                    holes.emplace(hole.location.uuid, hole);
            gotHoles = true;
        });
        EXPECT_TRUE(settle([&] { return gotProjects && gotHoles; }));
    }

    // A target that records its call and answers `answer`.
    void fake(const QString& name, std::optional<QString> answer = std::nullopt)
    {
        // The name and answer are captured by value, as the target is called long after fake() has
        // returned. No answer stands for a dialog that was cancelled.
        targets.add(name, [this, name, answer](QWidget*, drelk::CommandWorkspace&, drelk::TargetCall call)
                              -> QCoro::Task<std::optional<QString>> {
            calls.push_back({name, std::move(call)});
            co_return answer;
        });
    }

    std::optional<kit::OfficeCommand> command(const QString& id) const
    {
        // Looks in the list as it is for the present state, so a command hidden by the project
        // type is not found. Texts such as tooltips are those of the moment of asking.
        for (auto& command : table.commands())
            if (command.id == id)
                return command;
        return std::nullopt;
    }
    bool enabled(const QString& id) const
    {
        const auto found = command(id);
        EXPECT_TRUE(found) << id.toStdString();
        // The expectation above does not stop the test, so the missing command is guarded here and
        // counts as not enabled.
        return found && found->isEnabled();
    }
    // Calls the action directly and does not ask whether the command is enabled; a test that cares
    // checks enabled() first.
    void run(const QString& id)
    {
        const auto found = command(id);
        ASSERT_TRUE(found) << id.toStdString();
        found->run();
    }
    QString message() const { return parts.bars->shownText(); }

    // Opens the document and waits for its grid's first rows.
    drelk::GridController& open(const drelk::DesktopDocument& document)
    {
        // The document has to be shown before its grid can be looked up. Waiting for ready() lets
        // a test move the selection straight after this returns.
        parts.documents.show(document, true);
        drelk::GridHandle* handle = drelk::gridOf(parts.grids, document);
        EXPECT_TRUE(handle);
        awaitTask(handle->ready());
        return handle->controller();
    }
};

} // namespace commands_test

#pragma once
// The actions the commands run and the helpers that both the actions and the commands'
// enabled tests use. An action that waits for a dialog or a read ends silently when the
// window is gone afterwards.

#include "app/desktop/commands/command_targets.h"
#include "app/desktop/commands/command_workspace.h"
#include "app/desktop/desktop_document.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace drelk {

class CommandActions {
public:
    CommandActions(CommandWorkspace& workspace, const CommandTargets& targets)
        : w_(workspace), targets_(targets)
    {
    }

    CommandWorkspace& workspace() const { return w_; }
    const CommandTargets& targets() const { return targets_; }

    // The investigation of the active hole, else the tree's, else the active project's only one.
    std::optional<QString> currentInvestigation() const;
    // Whether new holes may be added to the current investigation.
    bool logEditable() const;
    // The project's only investigation, else the active hole's when it is one of them.
    std::optional<QString> logFor(const ProjectOnDevice& project) const;
    // The saved holes between the first and last selected row of the showing holes table.
    QStringList selectedHoles() const;
    // Each investigation's number, or "Investigation" without one, in the order given.
    std::vector<std::pair<QString, QString>> logLabels(const QStringList& logs) const;
    // Asks which investigation the AGS file is of; none when dismissed.
    QCoro::Task<std::optional<QString>> pickInvestigation(QStringList logs) const;

    QCoro::Task<> newRow() const;
    QCoro::Task<> fillBases() const;
    QCoro::Task<> sendToLab() const;
    QCoro::Task<> createProject() const;
    QCoro::Task<> newHole(QString investigationUuid, QString locationType) const;
    QCoro::Task<> newDcp(LocationOnDevice hole) const;
    QCoro::Task<> fractureSpacing(LocationOnDevice hole) const;
    QCoro::Task<> exportAgs(OutputScope scope) const;
    QCoro::Task<> newSection(ProjectOnDevice project, QStringList chosen = {}, bool quick = false) const;
    QCoro::Task<> newFence(ProjectOnDevice project) const;
    QCoro::Task<> openUpdates(bool check = false) const;
    // Hands over to a target that shows nothing of its own.
    QCoro::Task<> hand(QString target, TargetCall call) const;
    void copySelection() const;
    void cycleTheme() const;
    // Shows the document kept.
    void show(const DesktopDocument& document) const;

private:
    // The saved rows' uuids between the first and last selected row of the grid.
    QStringList selectedRows(const GridController& grid) const;

    CommandWorkspace& w_;
    const CommandTargets& targets_;
};

} // namespace drelk

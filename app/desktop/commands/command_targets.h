#pragma once
// The one registry of what the commands hand over to: the dialogs, exports and pages of
// the other areas of the program, each under a name. A command whose target is not in the
// registry says so in a message bar instead of running.

#include "app/data/rows_on_device.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QWidget;

namespace drelk {

struct CommandWorkspace;

// What a command passes to its target; each target reads the parts it needs.
struct TargetCall {
    std::optional<LocationOnDevice> hole{};
    QString investigation{};
    QString project{};
    QString locationType{};
    // A file name or stem proposed to the export.
    QString name{};
    QStringList logs{};
    std::optional<QSet<QString>> ticked{};
    // Investigation uuid to its label, in order.
    std::vector<std::pair<QString, QString>> labels{};
    // Hole or record uuids chosen beforehand.
    QStringList chosen{};
    // Command id and label, for the project types dialog.
    std::vector<std::pair<QString, QString>> tools{};
    bool quick = false;
};

// Completes with the target's answer: a new row's uuid, a count or a number as text, or
// none when the dialog was cancelled or the target gives nothing.
using CommandTarget
    = std::function<QCoro::Task<std::optional<QString>>(QWidget* window, CommandWorkspace& workspace, TargetCall call)>;

class CommandTargets {
public:
    static inline const QString missingMessage = QStringLiteral("This is not in this build yet.");

    // A later target of a name replaces the earlier one.
    void add(const QString& name, CommandTarget target) { targets_[name] = std::move(target); }
    bool has(const QString& name) const { return targets_.contains(name); }
    // Runs the target; a missing one shows `missingMessage` over the window and gives none.
    QCoro::Task<std::optional<QString>> call(const QString& name, CommandWorkspace& workspace, TargetCall call) const;

private:
    std::unordered_map<QString, CommandTarget> targets_;
};

// The targets of this build.
CommandTargets builtTargets();

// A message bar line at the foot of the window, when it has a place for messages.
void showCommandMessage(QWidget* window, const QString& text);

} // namespace drelk

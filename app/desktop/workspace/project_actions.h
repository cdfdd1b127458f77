#pragma once
// The callbacks through which the project pages act on the workspace: create a project,
// open one as a kept tab, add an investigation, archive a project and add a hole.

#include <QString>
#include <functional>

namespace drelk {

struct ProjectOnDevice;

struct ProjectActions {
    std::function<void()> createProject;
    std::function<void(const QString& projectUuid)> openProject;
    std::function<void(const ProjectOnDevice& project)> newLog;
    std::function<void(const ProjectOnDevice& project)> archiveProject;
    // An investigation uuid and a location type ("borehole", "trial_pit", ...).
    std::function<void(const QString& investigationUuid, const QString& locationType)> newHole;
};

} // namespace drelk

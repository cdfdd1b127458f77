#pragma once
// The orders of the projects in the tree, and sorting by one of them.

#include "app/data/rows_on_device.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace drelk {

enum class ProjectSort { newest, oldest, name, opened };

inline constexpr std::array<ProjectSort, 4> allProjectSorts{
    ProjectSort::newest, ProjectSort::oldest, ProjectSort::name, ProjectSort::opened};

// "newest", "oldest", "name", "opened": the stored form.
QString projectSortName(ProjectSort sort);
std::optional<ProjectSort> projectSortNamed(const QString& name);
// "Newest first", "Oldest first", "Name A–Z", "Last opened".
QString projectSortLabel(ProjectSort sort);

// A sorted copy. `recent` holds project uuids, most recently opened first; the group of
// investigations without a project row always goes last.
std::vector<ProjectOnDevice> sortProjects(const std::vector<ProjectOnDevice>& projects, ProjectSort sort,
                                          const QStringList& recent);

} // namespace drelk

/*
 * Gives each project order its stored name and its label, and sorts a list of projects by one of
 * them. Reading a stored name back goes through the same function that writes it, so the two can't
 * drift apart. The sort rests on one three-way comparison: newest first is the base, oldest is its
 * negation, and last opened falls back on it for ties.
 */
#include "app/desktop/project_explorer/project_sort.h"

#include <QHash>
#include <algorithm>

namespace drelk {

QString projectSortName(ProjectSort sort)
{
    switch (sort) {
    case ProjectSort::newest: return QStringLiteral("newest");
    case ProjectSort::oldest: return QStringLiteral("oldest");
    case ProjectSort::name: return QStringLiteral("name");
    case ProjectSort::opened: return QStringLiteral("opened");
    }
    return {};
}

std::optional<ProjectSort> projectSortNamed(const QString& name)
{
    // Tries the name of each listed order, so an order left out of allProjectSorts can't be read
    // back. An unknown name gives nullopt and leaves the default to the caller.
    for (ProjectSort sort : allProjectSorts)
        if (projectSortName(sort) == name)
            return sort;
    return std::nullopt;
}

QString projectSortLabel(ProjectSort sort)
{
    switch (sort) {
    case ProjectSort::newest: return QStringLiteral("Newest first");
    case ProjectSort::oldest: return QStringLiteral("Oldest first");
    case ProjectSort::name: return QStringLiteral("Name A\u2013Z");
    case ProjectSort::opened: return QStringLiteral("Last opened");
    }
    return {};
}

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

// Negative when `a` comes first among projects that both have a row.
int newestCompare(const ProjectOnDevice& a, const ProjectOnDevice& b)
{
    // A project without a server id comes before those that have one, whatever its number. Since
    // oldest negates this result, such projects come after the others there.
    const bool aLocal = !a.project->serverId;
    const bool bLocal = !b.project->serverId;
    if (aLocal != bLocal)
        return aLocal ? -1 : 1;
    // The arguments are swapped so that the higher number comes first; equal numbers fall through
    // to the name, ignoring case.
    if (int byNumber = naturalCompare(b.number(), a.number()))
        return sign(byNumber);
    return sign(a.name().toLower().compare(b.name().toLower()));
}

} // namespace

std::vector<ProjectOnDevice> sortProjects(const std::vector<ProjectOnDevice>& projects, ProjectSort sort,
                                          const QStringList& recent)
{
    QHash<QString, int> position;
    for (int i = 0; i < recent.size(); ++i)
        position.insert(recent[i], i);
    const auto positionOf = [&](const ProjectOnDevice& p) {
        // A project not in the list gets the position one past its end: with three recent uuids
        // they hold 0, 1 and 2, and all others share 3 and are ordered newest first.
        return position.value(p.project->uuid, static_cast<int>(recent.size()));
    };
    const auto compare = [&](const ProjectOnDevice& a, const ProjectOnDevice& b) {
        // Must come before the switch, whose cases dereference the project. With only `a` missing
        // this is 1 - 0 = 1, so `a` goes last in every order, oldest included.
        if (!a.project || !b.project)
            return (!a.project) - (!b.project);
        switch (sort) {
        case ProjectSort::newest: return newestCompare(a, b);
        case ProjectSort::oldest: return -newestCompare(a, b);
        case ProjectSort::name:
            if (int byName = sign(a.name().toLower().compare(b.name().toLower())))
                return byName;
            return sign(naturalCompare(a.number(), b.number()));
        case ProjectSort::opened:
            if (int byOpened = positionOf(a) - positionOf(b))
                return sign(byOpened);
            return newestCompare(a, b);
        }
        return 0;
    };
    std::vector<ProjectOnDevice> sorted = projects;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const ProjectOnDevice& a, const ProjectOnDevice& b) { return compare(a, b) < 0; });
    return sorted;
}

} // namespace drelk

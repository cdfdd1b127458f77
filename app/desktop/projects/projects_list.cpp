#include "app/desktop/projects/projects_list.h"

#include <QHash>

namespace drelk {

ProjectList listProjects(const std::vector<ProjectOnDevice>& projects, const HolesOfInvestigations& holes,
                         const QString& search)
{
    QHash<QString, long long> holeCount;
    for (const auto& [log, list] : holes)
        holeCount.insert(log, static_cast<long long>(list.size()));
    const QString query = search.trimmed().toLower();
    ProjectList list;
    for (const ProjectOnDevice& p : projects) {
        if (!p.project)
            continue;
        ++list.total;
        const QString number = p.number();
        const QString client = p.clientName();
        const QString site = p.address();
        if (!query.isEmpty() &&
            !QStringList({number, p.name(), client, site}).join(QLatin1Char(' ')).toLower().contains(query))
            continue;
        long long count = 0;
        for (const Investigation& log : p.investigations)
            count += holeCount.value(log.uuid, 0);
        list.rows.push_back({.uuid = p.project->uuid,
                             .number = p.project->serverId ? std::optional(number) : std::nullopt,
                             .name = p.name(),
                             .client = client,
                             .site = site,
                             .holes = count});
    }
    return list;
}

} // namespace drelk

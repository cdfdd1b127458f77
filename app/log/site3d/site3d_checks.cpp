#include "app/log/site3d/site3d_checks.h"

#include <algorithm>

namespace drelk {

Site3dChecks& Site3dChecks::instance()
{
    static Site3dChecks checks;
    return checks;
}

void Site3dChecks::publish(const QString& projectUuid, std::vector<ModelCheck> findings, FlyTo flyTo)
{
    flyTo_.insert(projectUuid, std::move(flyTo));
    const auto stored = findings_.constFind(projectUuid);
    const bool same = stored != findings_.constEnd() && stored->size() == findings.size()
        && std::equal(findings.begin(), findings.end(), stored->begin(),
                      [](const ModelCheck& a, const ModelCheck& b) { return a.message == b.message; });
    // The new list is kept even when its messages are the same: its holes are the
    // current ones, and a pick in the panel must fly to them.
    findings_.insert(projectUuid, std::move(findings));
    if (!same)
        emit changed();
}

std::optional<std::vector<ModelCheck>> Site3dChecks::of(const QString& projectUuid) const
{
    const auto found = findings_.constFind(projectUuid);
    if (found == findings_.constEnd())
        return std::nullopt;
    return *found;
}

void Site3dChecks::flyTo(const QString& projectUuid, const QString& holeUuid) const
{
    const auto found = flyTo_.constFind(projectUuid);
    if (found != flyTo_.constEnd() && *found)
        (*found)(holeUuid);
}

void Site3dChecks::forget(const QString& projectUuid)
{
    findings_.remove(projectUuid);
    flyTo_.remove(projectUuid);
    emit changed();
}

} // namespace drelk

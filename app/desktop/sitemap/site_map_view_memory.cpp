/*
 * Finds or creates the one memory object among an owner's direct children, which the owner then
 * destroys, and looks up views by project uuid, nullopt when none was kept.
 */
#include "app/desktop/sitemap/site_map_view_memory.h"

namespace drelk {

SiteMapViewMemory& SiteMapViewMemory::of(QObject& owner)
{
    for (QObject* child : owner.children())
        if (auto* memory = dynamic_cast<SiteMapViewMemory*>(child))
            return *memory;
    return *new SiteMapViewMemory(&owner);
}

std::optional<MapView> SiteMapViewMemory::view(const QString& projectUuid) const
{
    const auto found = views_.constFind(projectUuid);
    return found == views_.constEnd() ? std::nullopt : std::optional(*found);
}

} // namespace drelk

#pragma once
// The view each project's site map was left at, kept for as long as the workspace's
// documents controller lives: the page of a tab is made afresh each time the tab is
// chosen, and opens where the user left it.

#include "app/sitemap/map_view.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace drelk {

class SiteMapViewMemory : public QObject {
public:
    // The memory held by `owner`, made as its child on first use.
    static SiteMapViewMemory& of(QObject& owner);

    std::optional<MapView> view(const QString& projectUuid) const;
    void keep(const QString& projectUuid, const MapView& view) { views_.insert(projectUuid, view); }

private:
    using QObject::QObject;
    QHash<QString, MapView> views_;
};

} // namespace drelk

#pragma once
// The site plan on the user's other computers: the project's site document of kind
// "site_plan" carries the plan record and the image in Base64.
//
// The device store also remembers, under "drelk.siteplan.synced." and the project's uuid,
// the uuid of the plan that reached the synced document. A pull that finds no document
// while the local plan is that one knows another computer removed it: it removes the
// local plan and its image instead of letting them be pushed back.

#include "app/sitemap/plan/site_plan.h"

#include <QByteArray>
#include <QCoroTask>
#include <functional>
#include <optional>

namespace kit {
class DeviceStore;
}

namespace drelk {

class Repository;

// What the site plan's sync reaches of the services object.
struct SitePlanServices {
    Repository& repository;
    kit::DeviceStore& deviceStore;
    std::function<void()> scheduleSync; // the sync engine's request with its default delay
    // False once the services have gone: the sync's steps stop after each wait then.
    std::function<bool()> alive = [] { return true; };
};

namespace SitePlanSync {

inline const QString kind = QStringLiteral("site_plan");
inline const QString schema = QStringLiteral("corvek.site-plan.v1");

// With a plan whose image is stored: creates or replaces the project's first site plan
// document and asks for a sync; nothing when the image is missing. With none: deletes
// every site plan document of the project.
QCoro::Task<> push(SitePlanServices services, QString projectUuid, std::optional<SitePlan> plan);

// The synced plan saved on this computer, its image stored under its uuid unless bytes
// are already there; none when the project has no readable site plan document.
QCoro::Task<std::optional<SitePlan>> pull(SitePlanServices services, QString projectUuid);

// `shrinkForSync` on a worker.
QCoro::Task<QByteArray> forSync(QByteArray bytes);

} // namespace SitePlanSync

} // namespace drelk

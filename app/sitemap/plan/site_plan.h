#pragma once
// The project's site plan: a picture placed on the map grid by two anchors, each a frame
// pixel point (x right, y down) and the grid point (easting, northing) it stands on. The
// record lives in the device store under "drelk.siteplan." and the project's uuid.

#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace kit {
class DeviceStore;
}

namespace drelk {

struct PlanAnchor {
    QPointF pixel;
    QPointF grid;
    bool operator==(const PlanAnchor&) const = default;
};

struct SitePlan {
    QString uuid{};
    QString name{};
    int width = 0;
    int height = 0;
    std::vector<PlanAnchor> anchors{};
    double opacity = 0.6;

    static inline const QString defaultName = QStringLiteral("Site plan");

    // None when the value is not an object; throws kit::JsonFormatError for any other
    // shape that is not a plan (a missing "uuid", a value of the wrong type).
    static std::optional<SitePlan> fromJson(const kit::Json& value);
    kit::Json toJson() const;
    SitePlan copyWith(std::optional<std::vector<PlanAnchor>> anchors, std::optional<double> opacity = std::nullopt) const;

    // Two anchors whose pixel points lie apart.
    bool placed() const;
    // The grid point of a frame pixel point under the one rotation with uniform scale and
    // shift that takes both anchors exactly; none when not placed.
    std::optional<QPointF> toGrid(QPointF pixel) const;

    static QString deviceKey(const QString& projectUuid);
    // Writes the plan under the project's key; none deletes the key.
    static QCoro::Task<> save(kit::DeviceStore& store, QString projectUuid, std::optional<SitePlan> plan);
    // None when the key is missing or does not hold a readable plan.
    static QCoro::Task<std::optional<SitePlan>> load(kit::DeviceStore& store, QString projectUuid);

    bool operator==(const SitePlan&) const = default;
};

} // namespace drelk

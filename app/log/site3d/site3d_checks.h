#pragma once
// The findings of each project's open 3D site view, shared with the bottom panel, and
// the way back: the panel asks here to fly the view to a hole. One instance for the
// whole program, keyed by project uuid, so neither side knows the other.

#include "app/log/stratigraphy/horizons.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace drelk {

class Site3dChecks : public QObject {
    Q_OBJECT
public:
    using FlyTo = std::function<void(const QString& holeUuid)>;

    static Site3dChecks& instance();

    // Stores the findings and the fly-to function of the project's view; listeners are
    // told only when the messages differ from those stored.
    void publish(const QString& projectUuid, std::vector<ModelCheck> findings, FlyTo flyTo);
    // None while the project has no open view.
    std::optional<std::vector<ModelCheck>> of(const QString& projectUuid) const;
    // Does nothing without a view of the project.
    void flyTo(const QString& projectUuid, const QString& holeUuid) const;
    // The view closed: both entries go, and listeners are told.
    void forget(const QString& projectUuid);

signals:
    void changed();

private:
    Site3dChecks() = default;

    QHash<QString, std::vector<ModelCheck>> findings_;
    QHash<QString, FlyTo> flyTo_;
};

} // namespace drelk

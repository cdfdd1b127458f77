#pragma once
// The hole findings of a project's holes grid, kept up to date: the checks of the
// stored holes of the grid's rows (in grid order, rows never saved left out) against
// the depth of each hole's deepest record.

#include "app/log/hole_checks.h"
#include "core/src/db/subscription.h"

#include <QHash>
#include <QObject>
#include <vector>

namespace drelk {

class GridController;
class Repository;

class ProjectChecksModel : public QObject {
    Q_OBJECT

public:
    ProjectChecksModel(Repository& repository, GridController& holes, QObject* parent = nullptr);

    const std::vector<HoleCheck>& findings() const { return findings_; }

signals:
    void changed();

private:
    void recompute();

    GridController& holes_;
    QHash<QString, double> deepest_;
    kit::Subscription deepestWatch_;
    std::vector<HoleCheck> findings_;
};

} // namespace drelk

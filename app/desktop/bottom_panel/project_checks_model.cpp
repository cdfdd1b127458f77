/*
 * Checks a project's holes again whenever the grid or the deepest record depths change, and emits
 * changed() with each new result. The grid's rows are read afresh each time, while the depths are
 * kept from the last report of the watch.
 */
#include "app/desktop/bottom_panel/project_checks_model.h"

#include "app/data/repository.h"
#include "app/grid/grid_controller.h"
#include "app/log/project_checks.h"

#include <nlohmann/json.hpp>

namespace drelk {

ProjectChecksModel::ProjectChecksModel(Repository& repository, GridController& holes, QObject* parent)
    : QObject(parent), holes_(holes)
{
    deepestWatch_ = repository.watchDeepestRecords([this](const std::vector<std::pair<QString, double>>& deepest) {
        deepest_.clear();
        for (const auto& [uuid, depth] : deepest)
            deepest_.insert(uuid, depth);
        recompute();
    });
    connect(&holes_, &GridController::changed, this, &ProjectChecksModel::recompute);
    // Gives a first result without waiting for a change in the grid.
    recompute();
}

void ProjectChecksModel::recompute()
{
    kit::Json holes = kit::Json::array();
    const GridRows rows = holes_.rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].uuid) {
            // A copy, so that adding the uuid leaves the grid's row as it was.
            kit::Json hole = rows[i].stored;
            hole["uuid"] = rows[i].uuid->toStdString();
            holes.push_back(std::move(hole));
        }
    findings_ = checkProjectHoles(holes, deepest_);
    emit changed();
}

} // namespace drelk

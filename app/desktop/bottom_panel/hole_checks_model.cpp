/*
 * Recomputes the whole list of findings of a hole whenever one of its sources reports a change:
 * the hole's document, its records, the reference data or the cached laboratory results. The
 * constructor starts the refresh and the watches; the watches and signals lead to recompute(),
 * which replaces the list and emits changed().
 */
#include "app/desktop/bottom_panel/hole_checks_model.h"

#include "app/data/lab_results_service.h"
#include "app/data/repository.h"
#include "app/log/project_checks.h"
#include "app/log/reference_store.h"
#include "core/src/json_values.h"
#include "core/src/ui/detached_task.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// A refresh that fails keeps the cached results; the checks use what the cache holds.
QCoro::Task<> refreshQuietly(LabResultsService& labs, QString holeUuid)
{
    try {
        auto refreshing = labs.refresh(std::move(holeUuid));
        co_await std::move(refreshing);
    } catch (...) {
    }
}

} // namespace

std::vector<HoleCheck> holeFindings(const kit::Json& hole, const kit::Json& records, const Reference& reference,
                                    const LabResults& lab)
{
    std::vector<HoleCheck> findings = checkHole(hole, records, reference);
    for (HoleCheck& check : labChecks(lab, kit::listAt(records, "samples"), kit::listAt(records, "strata")))
        findings.push_back(std::move(check));
    return findings;
}

HoleChecksModel::HoleChecksModel(Repository& repository, ReferenceStore& reference, LabResultsService& labs,
                                 QString holeUuid, QObject* parent)
    : QObject(parent), reference_(reference), labs_(labs), holeUuid_(std::move(holeUuid)), records_(repository)
{
    // The detached task is given the service and a copy of the uuid, not the model, so it does not
    // depend on the model staying alive.
    kit::runDetached(refreshQuietly(labs_, holeUuid_), "lab results refresh");
    holeWatch_ = repository.watchLocation(holeUuid_, [this](const std::optional<LocationOnDevice>& hole) {
        hole_ = hole;
        recompute();
    });
    records_.watch(holeUuid_);
    connect(&records_, &AllRecords::changed, this, &HoleChecksModel::recompute);
    connect(&reference_, &ReferenceStore::changed, this, &HoleChecksModel::recompute);
    connect(&labs_, &LabResultsService::changed, this, &HoleChecksModel::recompute);
}

void HoleChecksModel::recompute()
{
    // A hole that is not on the device gives an empty list rather than the last findings.
    findings_ = hole_ ? holeFindings(hole_->data(), records_.records(), *reference_.reference(), labs_.of(holeUuid_))
                      : std::vector<HoleCheck>{};
    emit changed();
}

} // namespace drelk

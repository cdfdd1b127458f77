/*
 * Joins three sources into one flat list of strata: the project's investigations, the repository's
 * holes and the holes' "strata" records. It takes a single emission from each of two watched
 * streams, one after the other, because the second query needs the hole uuids found by the first.
 * `repository` is used across both waits and must outlive the task.
 */
#include "app/data/site3d/unit_assignment_rows.h"

#include "app/data/log_sheets/first_emission.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/log/site3d/unit_assignment.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <QHash>
#include <nlohmann/json.hpp>

namespace drelk {

QCoro::Task<std::vector<StratumEntry>> unitAssignmentRows(Repository& repository, const ProjectOnDevice& project)
{
    // Serves twice: its keys pick out this project's holes below, and its decoded documents help
    // decide whether a hole's strata are writable.
    QHash<QString, kit::Json> investigations;
    for (const Investigation& investigation : project.investigations)
        investigations.insert(investigation.uuid, kit::decodeDocument(investigation.data));

    auto readingHoles = firstEmission<Repository::HolesByInvestigation>(
        repository.database, [&](std::function<void(const Repository::HolesByInvestigation&)> onValue) {
            return repository.watchHoles(std::move(onValue));
        });
    const Repository::HolesByInvestigation byInvestigation = co_await std::move(readingHoles);
    std::vector<LocationOnDevice> holes;
    QStringList uuids;
    // The stream also carries holes of investigations outside the project; they are skipped.
    // `holes` and `uuids` are filled in step, and `holes` fixes the order of the result.
    for (const auto& [investigation, located] : byInvestigation)
        if (investigations.contains(investigation))
            for (const LocationOnDevice& hole : located) {
                holes.push_back(hole);
                uuids << hole.location.uuid;
            }

    auto readingRecords = firstEmission<kit::Json>(repository.database, [&](std::function<void(const kit::Json&)> onValue) {
        return repository.watchRecordsOf(uuids, {QStringLiteral("strata")}, std::move(onValue));
    });
    const kit::Json records = co_await std::move(readingRecords);

    std::vector<StratumEntry> rows;
    for (const LocationOnDevice& hole : holes) {
        const kit::Json document = hole.data();
        // Decided once per hole, so all its strata share the same answer.
        const bool writable = strataWritable(document, hole.heldHere(),
                                             investigations.value(hole.location.investigationUuid, kit::Json::object()));
        const std::string key = kit::toStdString(hole.location.uuid);
        // `records` is const, and `[]` on a const JSON object must not be given a missing key, so
        // a hole without an entry is passed over here.
        if (!records.contains(key))
            continue;
        for (const kit::Json& stratum : kit::listAt(records[key], "strata"))
            rows.push_back({.editable = writable, .hole = hole.location.uuid, .holeIdentifier = hole.identifier(),
                            .stratum = stratum});
    }
    co_return rows;
}

} // namespace drelk

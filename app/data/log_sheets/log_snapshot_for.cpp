/*
 * Gathers everything the log sheets of one hole need and freezes it into a LogSnapshot.
 * `logSnapshotFor` does the waiting: it reads the projects, the alignments of the hole's project,
 * the records, the stored laboratory results, the pictures and the DCP tests one after another. It
 * then hands them to `logSnapshotOf`, which waits for nothing and can also be used on data already
 * at hand. The projects come first because the hole's project decides which alignments are read.
 */
#include "app/data/log_sheets/log_snapshot_for.h"

#include "app/data/lab_results_service.h"
#include "app/data/log_sheets/first_emission.h"
#include "app/data/log_sheets/pit_images.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/log/dcp_on_hole.h"
#include "app/log/geology_unit.h"
#include "app/log/geometry/site_alignment.h"
#include "app/log/log_options.h"
#include "app/log/reference_store.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::toStdString;

// No text becomes a JSON null, so the key stays in the object; an empty text stays an empty
// string.
Json textOrNull(const std::optional<QString>& text) { return text ? Json(toStdString(*text)) : Json(); }

// The project information of the sheets; a hole of no project gets empty values.
Json projectInformation(const ProjectOnDevice* project, const Json& investigation, const Reference* reference)
{
    // A project entry can be present while its own `project` is empty; both cases count as not
    // found. The keys are set all the same: most become null, the units an empty list and the
    // refusal style that of default options. The datum and coordinate system come from the
    // investigation, so they can be filled even then.
    const bool found = project && project->project;
    const LogOptions options = found ? project->logOptions() : LogOptions();
    Json units = Json::array();
    if (found)
        for (const GeologyUnit& unit : project->geologyUnits())
            units.push_back(unit.toJson());
    const std::optional<QString> office = found ? project->officeUuid() : std::nullopt;
    Json info = Json::object();
    info["name"] = found ? Json(toStdString(project->name())) : Json();
    info["number"] = found ? Json(toStdString(project->number())) : Json();
    info["job_number"] = found ? textOrNull(project->firmJobNumber()) : Json();
    info["client"] = found ? Json(toStdString(project->clientName())) : Json();
    info["address"] = found ? Json(toStdString(project->address())) : Json();
    info["vertical_datum"] = investigation.value("vertical_datum", Json());
    info["coordinate_system"] = investigation.value("coordinate_system", Json());
    info["spt_refusal_style"] = toStdString(options.refusalStyle());
    info["logo_url"] = reference ? textOrNull(reference->logoFor(office)) : Json();
    info["log_options"] = found ? options.values : Json();
    info["geology_units"] = std::move(units);
    return info;
}

} // namespace

Json withAlignment(const Json& hole, const std::vector<SiteAlignment>& alignments,
                   const std::optional<QString>& alignmentUuid)
{
    // `hole` is never changed: a placed hole is a copy with one more key.
    const std::optional<Json> place = holeOnAlignment(hole, alignments, alignmentUuid);
    if (!place)
        return hole;
    Json placed = hole;
    placed["on_alignment"] = *place;
    return placed;
}

HoleProject holeProjectOf(const std::vector<ProjectOnDevice>& projects, const LocationOnDevice& hole)
{
    // The first investigation with the hole's uuid ends the search. The pointer returned leads
    // into `projects`, so it is valid only while that vector lives unchanged.
    for (const ProjectOnDevice& candidate : projects)
        for (const Investigation& each : candidate.investigations)
            if (each.uuid == hole.location.investigationUuid)
                return {&candidate, kit::decodeDocument(each.data)};
    return {nullptr, Json::object()};
}

LogSnapshot logSnapshotOf(const LocationOnDevice& hole, const std::vector<ProjectOnDevice>& projects,
                          const std::vector<SiteAlignment>& alignments, Json records, const LabResults& lab,
                          const std::vector<DcpOnHole>& dcp, std::vector<LogImage> images, const Reference* reference,
                          LogTemplatePtr logTemplate)
{
    const HoleProject found = holeProjectOf(projects, hole);
    const ProjectOnDevice* project = found.project;
    const std::optional<QString> alignment
        = project && project->project ? project->logOptions().alignment() : std::nullopt;
    Json document = withAlignment(hole.data(), alignments, alignment);
    // The laboratory rows are built from the "samples" already in the records, so those must be
    // filled in before this call. `records` is the function's own copy, and a "lab_results" or
    // "dcp_tests" key it already had is replaced.
    records["lab_results"] = lab.sheetRows(kit::listAt(records, "samples"));
    Json dcpTests = Json::array();
    for (const DcpOnHole& test : dcp)
        dcpTests.push_back(test.document);
    records["dcp_tests"] = std::move(dcpTests);
    Json info = projectInformation(project, found.investigation, reference);
    return LogSnapshot(std::move(document), std::move(images), std::move(info), std::move(records),
                       reference ? reference->json : Json::object(), std::move(logTemplate));
}

QCoro::Task<LogSnapshot> logSnapshotFor(Repository& repository, const ReferenceStore& reference,
                                        LocationOnDevice hole, LogTemplatePtr logTemplate)
{
    AppDatabase& database = repository.database;
    const QString holeUuid = hole.location.uuid;

    // `firstEmission` turns a stream into a single read: its subscription ends with it, so later
    // commits do not reach the snapshot. It throws when the query gives no value, which ends the
    // gathering here. The lambdas capture by reference, which holds because each task is awaited
    // while this function's variables are alive.
    auto watchedProjects = firstEmission<std::vector<ProjectOnDevice>>(
        database, [&](auto sink) { return repository.watchProjects(sink); });
    const std::vector<ProjectOnDevice> projects = co_await std::move(watchedProjects);
    const ProjectOnDevice* project = holeProjectOf(projects, hole).project;

    // Stays empty for a hole without a project, and `withAlignment` then gets no alignments to
    // place it on.
    std::vector<SiteAlignment> alignments;
    if (project && project->project) {
        const QString projectUuid = project->project->uuid;
        auto watchedAlignments = firstEmission<std::vector<SiteAlignment>>(
            database, [&](auto sink) { return repository.watchAlignments(projectUuid, sink); });
        alignments = co_await std::move(watchedAlignments);
    }

    auto watchedRecords
        = firstEmission<Json>(database, [&](auto sink) { return repository.watchAllRecords(holeUuid, sink); });
    Json records = co_await std::move(watchedRecords);
    // Read from the database rather than from a service's cache, so results that were only `put`
    // there are not on the sheets. A hole without a readable stored copy gets empty results below.
    auto storedResults = LabResultsService::stored(database, holeUuid);
    const std::optional<LabResults> lab = co_await std::move(storedResults);
    auto pictures = pitImages(repository, hole);
    std::vector<LogImage> images = co_await std::move(pictures);
    auto watchedDcp = firstEmission<std::vector<DcpOnHole>>(
        database, [&](auto sink) { return repository.watchDcpTests(holeUuid, sink); });
    const std::vector<DcpOnHole> dcp = co_await std::move(watchedDcp);

    // Taken after the last wait, so the sheets get the reference data current at that moment. The
    // shared pointer keeps it alive while `logSnapshotOf` works with the raw pointer and copies
    // its JSON.
    const std::shared_ptr<const Reference> current = reference.reference();
    co_return logSnapshotOf(hole, projects, alignments, std::move(records), lab.value_or(LabResults()), dcp,
                            std::move(images), current.get(), std::move(logTemplate));
}

} // namespace drelk

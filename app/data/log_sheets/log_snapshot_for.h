#pragma once
// A hole gathered from the repository into the frozen snapshot of its log sheets: its
// document (placed on the project's alignment), its project's details, every record
// table with the laboratory rows and DCP tests added, the workspace reference data and
// the test pit pictures.

#include "app/data/rows_on_device.h"
#include "app/log/document/sheet/log_snapshot.h"

#include <QCoroTask>
#include <optional>
#include <vector>

namespace drelk {

class ReferenceStore;
class Repository;
struct SiteAlignment;

class LabResults;
class Reference;
struct DcpOnHole;

// The hole's project among the projects on the device (null when it is not there), and
// the document of the hole's investigation ({} without one).
struct HoleProject {
    const ProjectOnDevice* project = nullptr;
    Json investigation;
};
HoleProject holeProjectOf(const std::vector<ProjectOnDevice>& projects, const LocationOnDevice& hole);

// The snapshot of data already read: the hole placed on the project's alignment, the
// project's details, the records with the laboratory rows of their samples and the DCP
// tests added, the pictures and the reference data.
LogSnapshot logSnapshotOf(const LocationOnDevice& hole, const std::vector<ProjectOnDevice>& projects,
                          const std::vector<SiteAlignment>& alignments, Json records, const LabResults& lab,
                          const std::vector<DcpOnHole>& dcp, std::vector<LogImage> images, const Reference* reference,
                          LogTemplatePtr logTemplate = nullptr);

// `logTemplate` forces the template; without it the snapshot looks its template up.
// Failures of the repository reach the caller.
QCoro::Task<LogSnapshot> logSnapshotFor(Repository& repository, const ReferenceStore& reference,
                                        LocationOnDevice hole, LogTemplatePtr logTemplate = nullptr);

// The hole's document with "on_alignment" ({"name", "chainage", "offset"}) set when the
// hole lies on one of the project's alignments; the document itself otherwise.
Json withAlignment(const Json& hole, const std::vector<SiteAlignment>& alignments,
                   const std::optional<QString>& alignmentUuid);

} // namespace drelk

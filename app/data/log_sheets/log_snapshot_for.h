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

// `logTemplate` forces the template; without it the snapshot looks its template up.
// Failures of the repository reach the caller.
QCoro::Task<LogSnapshot> logSnapshotFor(Repository& repository, const ReferenceStore& reference,
                                        LocationOnDevice hole, LogTemplatePtr logTemplate = nullptr);

// The hole's document with "on_alignment" ({"name", "chainage", "offset"}) set when the
// hole lies on one of the project's alignments; the document itself otherwise.
Json withAlignment(const Json& hole, const std::vector<SiteAlignment>& alignments,
                   const std::optional<QString>& alignmentUuid);

} // namespace drelk

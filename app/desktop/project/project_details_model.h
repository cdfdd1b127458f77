#pragma once
// What the project details page shows of the latest projects and holes: the project with
// its number line, its investigations as rows (number, title, coordinate system and
// datum, hole count, whether final), the single investigation that several controls
// depend on, and the file name of its AGS export.

#include "app/data/repository.h"
#include "app/data/rows_on_device.h"
#include "core/src/json_fwd.h"

#include <QString>
#include <optional>
#include <vector>

namespace drelk {

struct InvestigationLine {
    QString uuid;
    // Its "number", or "New investigation" before the server numbers it.
    QString number;
    bool numbered = false;
    QString title;
    // "coordinate_system" and "vertical_datum", those that are texts, joined by " · ".
    QString grid;
    // "1 hole", "0 holes", ...
    QString holes;
    bool final = false;
};

struct ProjectDetailsModel {
    ProjectOnDevice project;
    std::vector<InvestigationLine> investigations;

    // None when the projects hold no project of the uuid.
    static std::optional<ProjectDetailsModel> of(const std::vector<ProjectOnDevice>& projects,
        const Repository::HolesByInvestigation& holes, const QString& projectUuid);

    // On the server (it has a server id).
    bool numbered() const;
    // Its "number", or "New project · numbered when it reaches the server".
    QString numberText() const;
    // The investigation when there is exactly one.
    const InvestigationLine* single() const;
    // "New borehole" and "New test pit" in the header: one investigation, not final.
    bool headerHoleButtons() const;
    QString investigationsNote() const;
    // The number of a numbered project, else its name.
    QString agsFileName() const;
    // The document of the first investigation; an empty map without one.
    kit::Json firstLog() const;
};

} // namespace drelk

/*
 * Turns a project's rows into the texts and flags its details page shows. of() finds the project
 * and decodes each investigation's document once into a display line; the other methods derive
 * their answers from those lines and the project row. The model is a snapshot, so it has to be
 * built again when rows or holes change.
 */
#include "app/desktop/project/project_details_model.h"

#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

std::optional<ProjectDetailsModel> ProjectDetailsModel::of(const std::vector<ProjectOnDevice>& projects,
    const Repository::HolesByInvestigation& holes, const QString& projectUuid)
{
    for (const ProjectOnDevice& project : projects) {
        // An entry without a project row cannot be matched and is passed over.
        if (!project.project || project.project->uuid != projectUuid)
            continue;
        ProjectDetailsModel model{.project = project, .investigations = {}};
        for (const Investigation& investigation : project.investigations) {
            const Json document = kit::decodeDocument(investigation.data);
            QStringList grid;
            // Whichever of the two texts is present is kept, so the separator appears only when
            // both are.
            for (const char* key : {"coordinate_system", "vertical_datum"})
                if (const auto text = kit::readString(document, key))
                    grid << *text;
            // An investigation with no entry in holes keeps 0 and reads "0 holes"; 1 gives "1
            // hole".
            size_t count = 0;
            for (const auto& [log, list] : holes)
                if (log == investigation.uuid)
                    count = list.size();
            // Both a server id and a number that is not blank are needed; a row with an id but
            // blank number text is still labelled new.
            const bool numbered = investigation.serverId && !kit::textOr(document, "number").trimmed().isEmpty();
            model.investigations.push_back({
                .uuid = investigation.uuid,
                // Without a number yet (never blank), as the tree labels it.
                .number = numbered ? kit::textOr(document, "number") : QStringLiteral("New investigation"),
                .numbered = numbered,
                .title = kit::textOr(document, "title"),
                .grid = grid.join(QStringLiteral(" · ")),
                .holes = QString::number(count) + (count == 1 ? QStringLiteral(" hole") : QStringLiteral(" holes")),
                .final = kit::textOr(document, "status") == QLatin1String("final"),
            });
        }
        return model;
    }
    return std::nullopt;
}

bool ProjectDetailsModel::numbered() const
{
    return project.project && project.project->serverId;
}

QString ProjectDetailsModel::numberText() const
{
    return numbered() ? project.number() : QStringLiteral("New project · numbered when it reaches the server");
}

const InvestigationLine* ProjectDetailsModel::single() const
{
    // The pointer leads into the investigations vector, so it must not be kept past a change to it
    // or the life of the model. None and two or more both give null.
    return investigations.size() == 1 ? &investigations.front() : nullptr;
}

bool ProjectDetailsModel::headerHoleButtons() const
{
    // With no investigation or several there is no single target for a new hole, and a final one
    // takes none from the header.
    return single() && !single()->final;
}

QString ProjectDetailsModel::investigationsNote() const
{
    return single() ? QStringLiteral("Holes go straight into this project’s investigation. Add one for a second stage.")
                    : QStringLiteral("Each stage is an investigation of its own.");
}

QString ProjectDetailsModel::agsFileName() const
{
    // The project's name stands in until the server has given it an id.
    return numbered() ? project.number() : project.name();
}

Json ProjectDetailsModel::firstLog() const
{
    // Decodes the row afresh at each call; without investigations the result is an empty object
    // rather than null, so keys can still be looked up.
    return project.investigations.empty() ? Json::object() : kit::decodeDocument(project.investigations.front().data);
}

} // namespace drelk

/*
 * Fills one OutputScope from the values passed in and keeps no state. An active hole decides
 * before a chosen investigation, and with neither the scope is the whole project. The
 * investigations in the scope and the project's name are worked out first, then each case builds
 * its label, stem and ticked holes from them, with helpers that pass over empty texts.
 */
#include "app/desktop/output_scope.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The investigation's "number" as trimmed text; empty without a document or number.
QString investigationNumber(const InvestigationDocuments& investigations, const std::optional<QString>& uuid)
{
    if (!uuid)
        return {};
    auto it = investigations.find(*uuid);
    if (it == investigations.end() || !it->second.is_object())
        return {};
    auto number = it->second.find("number");
    if (number == it->second.end() || number->is_null())
        return {};
    // A number made of spaces alone becomes empty and so counts as none.
    return kit::jsonText(*number).trimmed();
}

QString firstOf(std::initializer_list<QString> texts)
{
    for (const QString& text : texts)
        if (!text.isEmpty())
            return text;
    return {};
}

QString joined(std::initializer_list<QString> parts, const QString& separator)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(separator);
}

} // namespace

OutputScope outputScope(const LocationOnDevice* activeHole, const ProjectOnDevice* activeProject,
    const std::optional<QString>& chosenInvestigation, const InvestigationDocuments& investigations,
    const HolesOnDevice& holes)
{
    // Empty only when there is neither a hole nor a choice, so the branches below that have one
    // may read it unchecked.
    const std::optional<QString> investigation =
        activeHole ? std::optional<QString>(activeHole->location.investigationUuid) : chosenInvestigation;

    OutputScope scope;
    if (activeProject)
        for (const auto& row : activeProject->investigations)
            scope.logs << row.uuid;
    // Without a project, or with one that lists no investigations, the scope holds just this one.
    if (scope.logs.isEmpty() && investigation)
        scope.logs << *investigation;

    // A server project with number P12 and name Harbour is called P12 here and labelled "P12 ·
    // Harbour" as a whole; one without a server id is Harbour in both places.
    const bool onServer = activeProject && activeProject->project && activeProject->project->serverId;
    QString projectName;
    if (activeProject)
        projectName = onServer ? firstOf({activeProject->number(), activeProject->name()}) : activeProject->name();
    const QString lead = projectName.isEmpty() ? QString() : projectName + QStringLiteral(" › ");
    const QString number = investigationNumber(investigations, investigation);

    if (!activeHole && !chosenInvestigation) {
        // With no investigation or several, none stands for the scope and the field stays unset.
        if (scope.logs.size() == 1)
            scope.investigation = scope.logs.front();
        if (activeProject)
            scope.label = joined({onServer ? activeProject->number() : QString(), activeProject->name()}, QStringLiteral(" · "));
        scope.stem = firstOf({projectName, QStringLiteral("log")});
    } else if (!activeHole) {
        scope.investigation = investigation;
        scope.label = lead + firstOf({number, QStringLiteral("investigation")});
        scope.stem = firstOf({number, projectName, QStringLiteral("log")});
        // With a single investigation the choice is left to the dialog. Otherwise the set is given
        // even if no hole matches, and an empty set is not the same as none.
        if (scope.logs.size() > 1) {
            QSet<QString> ticked;
            for (const auto& [uuid, hole] : holes)
                if (hole.location.investigationUuid == *investigation)
                    ticked.insert(uuid);
            scope.ticked = std::move(ticked);
        }
    } else {
        scope.investigation = investigation;
        scope.label = lead + activeHole->identifier();
        // Number 7 and hole BH3 give "7-BH3"; without a number the stem is "BH3".
        scope.stem = joined({number, activeHole->identifier()}, QStringLiteral("-"));
        scope.ticked = QSet<QString>{activeHole->location.uuid};
    }
    return scope;
}

} // namespace drelk

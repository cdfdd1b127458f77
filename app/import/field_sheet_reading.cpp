/*
 * Takes a borehole's field sheets from a first check to an import draft. checkFieldSheets yields a
 * request or a sentence for the user, and fieldSheetReadingSteps turns that request into a start
 * call, a polling path and a progress reader. Once the job is complete, fieldSheetDraft converts
 * its answer into a draft for the chosen hole. Answers are read through jobOf, so starting,
 * polling and drafting expect the same "ai_import" wrapper.
 */
#include "app/import/field_sheet_reading.h"

#include "core/src/api.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const kit::Json& jobOf(const kit::Json& answer) { return kit::mapAt(answer, "ai_import"); }

} // namespace

FieldSheetCheck checkFieldSheets(const LocationOnDevice& hole, const std::vector<FieldSheet>& sheets)
{
    const QString identifier = hole.identifier();
    if (hole.type() != QLatin1String("borehole"))
        return { .message = QStringLiteral("Field sheets are read for boreholes.") };
    if (sheets.empty())
        return { .message = identifier + QStringLiteral(" has no field sheets. Add the scans in the Field sheet pane first.") };
    const auto pending = std::count_if(sheets.begin(), sheets.end(), [](const FieldSheet& s) { return !s.uploaded; });
    // Both the hole and its pages must be on the server before it can read them. Waiting pages are
    // mentioned first, even if the hole has no server id either: with two waiting, the sentence
    // begins "2 pages are still going up to the server".
    if (!hole.location.serverId || pending > 0) {
        const QString first = pending == 0
            ? identifier + QStringLiteral(" has not reached the server yet")
            : QString::number(pending) + (pending == 1 ? QStringLiteral(" page is") : QStringLiteral(" pages are"))
                + QStringLiteral(" still going up to the server");
        return { .message = first + QStringLiteral(". Wait for the sync to finish, then read them."), .syncFirst = true };
    }
    FieldSheetRequest request { .hole = hole };
    for (const FieldSheet& sheet : sheets)
        request.sheets << sheet.uuid;
    return { .request = std::move(request) };
}

QString fieldSheetReadingTitle(const LocationOnDevice& hole)
{
    return QStringLiteral("Reading ") + hole.identifier() + QStringLiteral("'s field sheets");
}

ReadingProgress fieldSheetProgress(const kit::Json& answer, int pages)
{
    const kit::Json& job = jobOf(answer);
    const QString status = kit::textOr(job, "status");
    // Only "completed" counts as done. A failed job sets error and leaves done false, so a caller
    // has to look at both to know when to stop; the message is filled in either way.
    ReadingProgress progress { .done = status == QLatin1String("completed") };
    if (status == QLatin1String("failed"))
        progress.error = kit::readString(job, "error").value_or(QStringLiteral("The server could not read the sheets."));
    progress.message = kit::flag(job, "stalled")
        ? QStringLiteral("Queued, but the server has not started on it. Its background worker may be stopped.")
        : QStringLiteral("The server is reading %1 %2. This takes a minute or two.")
              .arg(pages)
              .arg(pages == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
    return progress;
}

ReadingSteps fieldSheetReadingSteps(kit::Api& api, const FieldSheetRequest& request)
{
    const QString base = QStringLiteral("/locations/") + request.hole.location.uuid + QStringLiteral("/ai-imports");
    kit::Json uuids = kit::Json::array();
    for (const QString& sheet : request.sheets)
        uuids.push_back(kit::toStdString(sheet));
    const int pages = int(request.sheets.size());
    // The steps run after this function has returned, so the path, body and page count are
    // captured by value. The Api is captured by reference and must outlive the steps.
    return ReadingSteps {
        .start = [&api, base, body = kit::Json { { "reference_uuids", uuids } }]() {
            return api.request(base, kit::jsonRequest("POST", body));
        },
        .pathOf = [base](const kit::Json& first) {
            // The polling path needs the job's uuid from the first answer; without one an empty
            // path is returned.
            const auto uuid = kit::readString(jobOf(first), "uuid");
            return uuid && !uuid->isEmpty() ? base + QLatin1Char('/') + *uuid : QString();
        },
        .progress = [pages](const kit::Json& answer) { return fieldSheetProgress(answer, pages); },
    };
}

FieldSheetDraft fieldSheetDraft(const kit::Json& answer, const LocationOnDevice& hole)
{
    const QString identifier = hole.identifier();
    const kit::Json& job = jobOf(answer);
    const kit::Json& validation = kit::mapAt(job, "validation");
    // The draft is copied because its locations are replaced further down, while the answer is
    // const.
    kit::Json draft = kit::mapAt(kit::mapAt(job, "result"), "draft");
    // These are pointers into the draft copy, so they hold only until its "locations" are
    // replaced.
    const std::vector<const kit::Json*> locations = kit::objectsIn(kit::listAt(draft, "locations"));
    FieldSheetDraft out { .title = QStringLiteral("Field sheets of ") + identifier };
    if (locations.empty()) {
        out.message = QStringLiteral("The server read the sheets but found no log on them.");
        return out;
    }
    QStringList messages;
    const auto readAs = locations.front()->find("identifier");
    // The identifier may come as something other than text, such as a number, so it is turned into
    // text before trimming; an absent or null one leaves the name empty and raises no question.
    const QString read = readAs == locations.front()->end() || readAs->is_null() ? QString() : kit::jsonText(*readAs).trimmed();
    // Comparing hole keys and not the raw texts means that spellings sharing a key count as the
    // same hole.
    if (!read.isEmpty() && ImportHole::key(read) != ImportHole::key(identifier)) {
        const QString note = QStringLiteral("The sheets read as ") + read + QStringLiteral("; they are brought into ")
            + identifier + QLatin1Char('.');
        messages << note;
        out.question = note + QStringLiteral(" Bring them into ") + identifier + QStringLiteral(" all the same?");
    }
    // The messages keep a set order: the note on a differing name, then errors, then warnings.
    for (const kit::Json& error : kit::listAt(validation, "errors"))
        messages << kit::jsonText(error);
    for (const kit::Json& warning : kit::listAt(validation, "warnings"))
        messages << kit::jsonText(warning);
    // Only the first location is kept, and it takes the chosen hole's identifier so that the draft
    // lands in that hole whatever the sheets said. It must be copied before the assignment to
    // "locations", which destroys the element the pointer refers to.
    kit::Json first = *locations.front();
    first["identifier"] = kit::toStdString(identifier);
    draft["locations"] = kit::Json::array({ std::move(first) });
    out.draft = ImportDraft::fromCorvek(draft, messages);
    return out;
}

} // namespace drelk

/*
 * Supplies the steps of a server reading: the upload, the path to poll, taken from the upload's
 * answer, and the progress an answer shows. The answers are all read through their "survey_import"
 * object. The steps own copies of the path and the pages but only refer to the Api, which must
 * outlive them.
 */
#include "app/survey/survey_reading.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const kit::Json& surveyOf(const kit::Json& answer) { return kit::mapAt(answer, "survey_import"); }

} // namespace

ReadingProgress surveyProgress(const kit::Json& answer, int pages)
{
    const QString status = kit::textOr(surveyOf(answer), "status");
    ReadingProgress progress { .done = status == QLatin1String("completed") };
    // Any status but these two sets neither done nor an error, so the reading counts as still
    // under way.
    if (status == QLatin1String("failed"))
        progress.error = kit::readString(surveyOf(answer), "error").value_or(QStringLiteral("The server could not read the photos."));
    progress.message = QStringLiteral("The server is reading %1 %2.").arg(pages).arg(pages == 1 ? QStringLiteral("photo") : QStringLiteral("photos"));
    return progress;
}

ReadingSteps surveyReadingSteps(kit::Api& api, QString investigationUuid, QList<kit::UploadFile> pages)
{
    const QString base = QStringLiteral("/investigations/") + investigationUuid + QStringLiteral("/survey-imports");
    // Counted here because the pages are moved into the start step below.
    const int count = int(pages.size());
    return ReadingSteps {
        .start = [&api, base, pages = std::move(pages)]() { return api.uploadFiles(base, pages); },
        .pathOf = [base](const kit::Json& first) {
            // Without a usable uuid there is nothing to poll, which the empty path expresses.
            const auto uuid = kit::readString(surveyOf(first), "uuid");
            return uuid && !uuid->isEmpty() ? base + QLatin1Char('/') + *uuid : QString();
        },
        .progress = [count](const kit::Json& answer) { return surveyProgress(answer, count); },
    };
}

} // namespace drelk

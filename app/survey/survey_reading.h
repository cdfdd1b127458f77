#pragma once
// Having the server read survey photos: the pages go up as one survey import, which is
// polled until every page is read.

#include "app/reading/server_reading.h"
#include "core/src/api.h"

#include <QList>
#include <QString>

namespace drelk {

inline const QString surveyTitle = QStringLiteral("Survey photos");
inline const QString surveyReadingTitle = QStringLiteral("Reading the survey");
inline const QString surveyLogUnsynced = QStringLiteral(
    "Open the log the holes are in first. A log started on this computer has to reach the server (sync) before "
    "survey photos can be read into it.");

// Done at "completed"; an error at "failed"; "The server is reading 3 photos." meanwhile.
ReadingProgress surveyProgress(const kit::Json& answer, int pages);
// A multipart POST of the pages as "images[]" to "/investigations/<uuid>/survey-imports",
// polled at the "uuid" of its "survey_import".
ReadingSteps surveyReadingSteps(kit::Api& api, QString investigationUuid, QList<kit::UploadFile> pages);

} // namespace drelk

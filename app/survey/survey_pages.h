#pragma once
// The pages of a survey reading: their names, and the most one reading takes.

#include "core/src/api.h"

#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

inline constexpr int maxSurveyPages = 50;

// Page `number` (from 1) of the file: a ".pdf" file's pages are named its name less
// the extension, " p", the number and ".png"; any other file's page keeps its name.
QString surveyPageName(const QString& fileName, int number);
// The refusal of more than 50 pages in all; none for 50 or fewer.
std::optional<QString> surveyPagesRefusal(int pages);

struct SurveyFile {
    QByteArray bytes;
    QString fileName;
};
// The pages of the picked files, in their order, each named as above: a PDF's pages as
// PNGs, an image as itself. Throws `SheetPagesError` for a file that does not decode.
// Renders PDFs where it is called: callers put it on a worker.
QList<kit::UploadFile> surveyUploads(const std::vector<SurveyFile>& files);

} // namespace drelk

/*
 * Splits picked files into page images for upload, naming each page after its file and starting
 * the numbers again at 1 for every file. The check on the page total stands apart: building the
 * uploads does not run it.
 */
#include "app/survey/survey_pages.h"

#include "app/sheet_pages/sheet_pages.h"

namespace drelk {

QString surveyPageName(const QString& fileName, int number)
{
    // The test ignores case, so page 2 of "Plan.PDF" becomes "Plan p2.png"; the 4 characters cut
    // below are the extension.
    if (!fileName.toLower().endsWith(QLatin1String(".pdf")))
        return fileName;
    return fileName.left(fileName.size() - 4) + QStringLiteral(" p") + QString::number(number) + QStringLiteral(".png");
}

std::optional<QString> surveyPagesRefusal(int pages)
{
    if (pages <= maxSurveyPages)
        return std::nullopt;
    return QString::number(pages) + QStringLiteral(" pages is more than the 50 one reading takes. Choose fewer.");
}

QList<kit::UploadFile> surveyUploads(const std::vector<SurveyFile>& files)
{
    QList<kit::UploadFile> uploads;
    for (const SurveyFile& file : files) {
        int number = 0;
        for (PageImage& page : sheetPagesFrom(file.bytes, file.fileName))
            uploads.push_back({ .bytes = std::move(page.bytes), .fileName = surveyPageName(file.fileName, ++number) });
    }
    return uploads;
}

} // namespace drelk

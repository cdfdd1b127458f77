#pragma once
// The pages of a survey reading: their names, and the most one reading takes.

#include <QString>
#include <optional>

namespace drelk {

inline constexpr int maxSurveyPages = 50;

// Page `number` (from 1) of the file: a ".pdf" file's pages are named its name less
// the extension, " p", the number and ".png"; any other file's page keeps its name.
QString surveyPageName(const QString& fileName, int number);
// The refusal of more than 50 pages in all; none for 50 or fewer.
std::optional<QString> surveyPagesRefusal(int pages);

} // namespace drelk

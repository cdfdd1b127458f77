#pragma once
// The logo of the quick section's title block, decoded: the image at the address
// (https only, within 5 s and a size bound), else the built-in brand logo. Only a
// failure of the built-in logo is passed on.

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <optional>

namespace drelk {

QCoro::Task<QImage> loadQuickSectionLogo(std::optional<QString> address);

} // namespace drelk

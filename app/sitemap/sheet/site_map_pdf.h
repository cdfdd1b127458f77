#pragma once
// The site map on the A3 drawing sheet.

#include "app/sitemap/sheet/drawing_sheet_pdf.h"

namespace drelk {

// The drawing sheet titled "SITE MAP", its grid cell the grid's coordinate system name
// or "Local coordinates", showing `subject`, scaled from the map's width in metres.
QCoro::Task<QByteArray> siteMapPdf(QByteArray png, std::optional<QString> gridName,
                                   std::optional<ProjectOnDevice> project, QString subject, double aspect,
                                   double groundWidth, const kit::Clock& clock = kit::Clock::system());

} // namespace drelk

/*
 * Fills in the drawing sheet's fixed texts for a site map and awaits drawingSheetPdf, whose
 * exceptions pass through to the caller.
 */
#include "app/sitemap/sheet/site_map_pdf.h"

namespace drelk {

QCoro::Task<QByteArray> siteMapPdf(QByteArray png, std::optional<QString> gridName,
                                   std::optional<ProjectOnDevice> project, QString subject, double aspect,
                                   double groundWidth, const kit::Clock& clock)
{
    // The scale text stays unset so that the sheet works out its 1:N from the ground width and the
    // picture's printed width.
    QCoro::Task<QByteArray> sheet = drawingSheetPdf(std::move(png), QStringLiteral("SITE MAP"),
                                                    gridName.value_or(QStringLiteral("Local coordinates")),
                                                    std::move(project), std::move(subject), aspect,
                                                    {.groundWidth = groundWidth, .scale = std::nullopt}, clock);
    co_return co_await sheet;
}

} // namespace drelk

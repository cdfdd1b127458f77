/*
 * Passes a finished picture of the map to the save dialog, either unchanged as PNG or first set on
 * a PDF sheet. Both are coroutines; the PDF one suspends twice, once while the sheet is made and
 * once while it is saved.
 */
#include "app/desktop/sitemap/site_map_export.h"

#include "app/desktop/save_bytes.h"
#include "app/sitemap/sheet/site_map_pdf.h"

#include <QPointer>
#include <QWidget>

namespace drelk {

QCoro::Task<bool> exportSiteMapPng(QWidget* context, QByteArray png, QString baseName)
{
    return saveBytes(context, std::move(png), QStringLiteral("png"), QStringLiteral("PNG image"),
                     QStringLiteral("image/png"), baseName + QStringLiteral(".png"));
}

QCoro::Task<> exportSiteMapPdf(QWidget* context, QByteArray png, std::optional<QString> gridName, QString baseName,
                               std::optional<ProjectOnDevice> project, QString subject, double aspect,
                               double groundWidth)
{
    // The widget can be destroyed while the sheet is being made; QPointer then reads null, where
    // the raw pointer would dangle.
    QPointer<QWidget> view(context);
    auto writing = siteMapPdf(std::move(png), std::move(gridName), std::move(project), std::move(subject), aspect,
                              groundWidth);
    QByteArray pdf = co_await std::move(writing);
    if (!view)
        co_return;
    auto saving = saveBytes(view, std::move(pdf), QStringLiteral("pdf"), QStringLiteral("PDF"),
                            QStringLiteral("application/pdf"), baseName + QStringLiteral(".pdf"));
    co_await std::move(saving);
}

} // namespace drelk

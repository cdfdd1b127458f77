/*
 * Names, captions and writes the saved files of a 3D view. `saveView` leads: it awaits the picture
 * from `fencePng`, then either saves those bytes or has `drawingSheetPdf` set them on a sheet and
 * saves that. The page can close during these waits, so it is held by a `QPointer` and tested
 * again after them. The text functions supply the file name and the lines on the sheet.
 */
#include "app/desktop/fence/fence_export.h"

#include "app/desktop/export/log_file_name.h"
#include "app/desktop/fence/fence_panel.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/save_bytes.h"
#include "app/sitemap/sheet/drawing_sheet_pdf.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QtConcurrentRun>
#include <cmath>

namespace drelk {

QString viewFileBase(const std::optional<ProjectOnDevice>& project, const QString& what)
{
    QString label = QStringLiteral("project");
    if (project)
        label = project->project && project->project->serverId ? project->number() : project->name();
    return safeFileName(label + QStringLiteral(" ") + what);
}

QString fenceFileBase(const std::optional<ProjectOnDevice>& project, const QString& fenceName)
{
    return viewFileBase(project, QStringLiteral("fence ") + fenceName);
}

// Hidden units are skipped and the rest keep the order of `units`. A `chosen` of 1 gives "1
// section"; 0 and 2 take the plural.
QString fenceShowsText(const QString& fenceName, int chosen, const QStringList& units, const QStringList& hidden,
                       const Reference* reference)
{
    QStringList names;
    for (const QString& unit : units)
        if (!hidden.contains(unit))
            names << fenceLegendName(unit, reference);
    return fenceName + QStringLiteral(" \u00b7 ") + QString::number(chosen)
           + (chosen == 1 ? QStringLiteral(" section") : QStringLiteral(" sections")) + QStringLiteral(" \u00b7 ")
           + names.join(QStringLiteral(", "));
}

// Halves round away from zero: 2.5 gives "3:1".
QString fenceGridText(double exaggeration)
{
    return QStringLiteral("Vertical exaggeration %1:1").arg(std::llround(exaggeration));
}

QCoro::Task<QByteArray> fencePng(FencePainter painter, QSizeF size)
{
    // The painter came by value, so dropping the highlight here leaves the caller's own as it was.
    painter.highlight.reset();
    QFuture<QByteArray> encoding = QtConcurrent::run([painter = std::move(painter), size] {
        QByteArray bytes;
        {
            // The buffer writes straight into `bytes`; the inner scope ends it before `bytes` is
            // returned.
            const QImage image = painter.render(size, 2);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
        }
        return bytes;
    });
    co_return co_await std::move(encoding);
}

QCoro::Task<> saveView(QPointer<QWidget> page, FencePainter painter, QSizeF size, QString format, QString base,
                       std::optional<ProjectOnDevice> project, ViewSheetText sheet)
{
    auto painting = fencePng(std::move(painter), size);
    const QByteArray png = co_await std::move(painting);
    // A page closed during the painting reads as null here. An empty picture ends the export too,
    // since there is nothing to save.
    if (!page || png.isEmpty())
        co_return;
    if (format == QLatin1String("png")) {
        auto saving = saveBytes(page, png, QStringLiteral("png"), QStringLiteral("PNG image"),
                                QStringLiteral("image/png"), base + QStringLiteral(".png"));
        co_await std::move(saving);
        co_return;
    }
    QByteArray pdf;
    try {
        // The picture's width over its height: 1200 by 800 gives 1.5. The height counts as at
        // least 1, so a canvas of no height does not divide by zero.
        auto making = drawingSheetPdf(png, sheet.title, sheet.grid, project, sheet.shows,
                                      size.width() / std::max(size.height(), 1.0),
                                      DrawingSheetScale{.scale = QStringLiteral("Not to scale (perspective)")});
        pdf = co_await std::move(making);
    } catch (const std::exception& failure) {
        // The failure can arrive after the page has closed, and a page without a message bar host
        // shows nothing.
        if (page)
            if (MessageBarHost* host = MessageBarHost::of(page))
                host->showBar(MessageBar{.text = QStringLiteral("The PDF sheet could not be made: ")
                                                 + QString::fromUtf8(failure.what())});
        co_return;
    }
    // Making the PDF was a further wait, so the page is tested once more before `saveBytes` gets
    // it.
    if (!page)
        co_return;
    auto saving = saveBytes(page, pdf, QStringLiteral("pdf"), QStringLiteral("PDF"), QStringLiteral("application/pdf"),
                            base + QStringLiteral(".pdf"));
    co_await std::move(saving);
}

} // namespace drelk

/*
 * Draws several holes into one shared document. The document is stamped with all the templates and
 * the logo decoded once before the loop, which paints each hole in the given order, bookmarks it
 * and collects its issues; saving comes last. A hole that fails to draw ends the whole run, so no
 * bytes are returned.
 */
#include "app/log/document/sheet/render_logs_pdf.h"

#include "app/log/document/sheet/render_log_pdf.h"
#include "app/log/pdf/pdf_document.h"

namespace drelk {

LogsPdfResult renderLogsPdf(const std::vector<LogsPdfEntry>& holes, const std::optional<QByteArray>& logo)
{
    PdfDocument document;
    std::vector<const LogSnapshot*> snapshots;
    for (const LogsPdfEntry& hole : holes)
        snapshots.push_back(hole.snapshot);
    stamp(document, QStringLiteral("Log sheets"), snapshots);
    QStringList logoIssues;
    const std::optional<PdfImage> image = brand(logo, logoIssues);
    LogsPdfResult result;
    for (const LogsPdfEntry& hole : holes) {
        std::vector<std::vector<LogHitRegion>> regions;
        QStringList issues = hole.snapshot->diagnostics();
        int first = 0;
        try {
            // Each hole starts where the one before ended: holes of 3 and 2 pages get bookmarks at
            // pages 0 and 3.
            first = paintSheets(document, *hole.snapshot, image ? &*image : nullptr, regions, issues);
        } catch (const std::exception& error) {
            // Any standard exception from painting becomes a LogsPdfError, so the caller learns
            // which hole failed.
            throw LogsPdfError(hole.title, error.what());
        }
        if (document.pageCount() > first)
            document.addBookmark(hole.title, first);
        issues.removeDuplicates();
        if (!issues.isEmpty())
            result.issues.push_back({.title = hole.title, .issues = issues});
    }
    result.bytes = document.save();
    return result;
}

} // namespace drelk

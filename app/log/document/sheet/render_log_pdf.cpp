/*
 * Draws logs into a PdfDocument and gathers the issues met on the way. renderLogPdf() stamps the
 * document, decodes the logo, paints and saves, in that order, then builds the geometries from the
 * plan and drops repeated issues. stamp(), brand() and paintSheets() fill objects passed in by the
 * caller, so one document can take several snapshots.
 */
#include "app/log/document/sheet/render_log_pdf.h"

#include "app/log/pdf/pdf_document.h"

#include <QSet>

namespace drelk {

void stamp(PdfDocument& document, const QString& title, const std::vector<const LogSnapshot*>& snapshots)
{
    QStringList templates;
    for (const LogSnapshot* snapshot : snapshots) {
        const LogTemplate& t = *snapshot->logTemplate;
        const QString name = QStringLiteral("%1 (%2 v%3)").arg(t.name, t.key).arg(t.version);
        if (!templates.contains(name))
            templates << name;
    }
    document.setInfo({.title = title,
                      .creator = QStringLiteral("Kelvorand"),
                      .subject = QStringLiteral("Log sheet"),
                      .keywords = QStringLiteral("Template: ") + templates.join(QStringLiteral("; "))});
}

std::optional<PdfImage> brand(const std::optional<QByteArray>& bytes, QStringList& issues)
{
    if (!bytes)
        return std::nullopt;
    std::optional<PdfImage> image = PdfImage::decode(*bytes);
    if (!image)
        issues << QStringLiteral("Logo could not be decoded.");
    return image;
}

int paintSheets(PdfDocument& document, const LogSnapshot& snapshot, const PdfImage* logo,
                std::vector<std::vector<LogHitRegion>>& hitRegions, QStringList& issues)
{
    const LogSheetPlan plan = snapshot.plan();
    const LogPage& page = snapshot.logTemplate->page;
    // Taken before any page is added, so it is the index the next page gets, even in a document
    // that already holds other holes.
    const int first = document.pageCount();
    for (const LogSheet& sheet : plan.sheets()) {
        SheetPage sheetPage(document.addPage(page.width, page.height), snapshot, sheet, logo);
        sheetPage.paint();
        hitRegions.push_back(sheetPage.hits);
        // The number keeps equal issues on different sheets distinct when repeats are dropped
        // later. The issue is appended after arg() has run, so percent signs in it stay as they
        // are.
        for (const QString& issue : sheetPage.issues)
            issues << QStringLiteral("Sheet %1: ").arg(sheet.number) + issue;
    }
    if (snapshot.testPit() && !snapshot.images.empty()) {
        paintImages(document, snapshot, issues);
        // Keeps the list in step with the pages, since a region list is found by its page's
        // position.
        hitRegions.emplace_back();
    }
    return first;
}

LogPdfResult renderLogPdf(const LogSnapshot& snapshot, const std::optional<QByteArray>& logo)
{
    PdfDocument document;
    stamp(document, snapshot.identifier() + QStringLiteral(" log"), {&snapshot});
    QStringList issues = snapshot.diagnostics();
    // Must live until painting ends, since the sheets get only a pointer to it.
    const std::optional<PdfImage> image = brand(logo, issues);
    LogPdfResult result;
    paintSheets(document, snapshot, image ? &*image : nullptr, result.hitRegions, issues);
    result.bytes = document.save();
    result.sheets = snapshot.plan().sheets();
    for (const LogSheet& sheet : result.sheets)
        result.geometries.emplace_back(sheet, snapshot.logTemplate, snapshot.testPit());
    // The set only tells whether an issue was seen, as it has no order of its own; the result list
    // keeps the order.
    QSet<QString> seen;
    for (const QString& issue : issues)
        if (!seen.contains(issue)) {
            seen.insert(issue);
            result.issues << issue;
        }
    return result;
}

} // namespace drelk

/*
 * Turns sheet data into the short texts and the pick list shown around the log sheets. The
 * functions keep no state, so what each returns depends only on its arguments. Depths pass through
 * depthText, which makes a depth read the same in the settings text, the page entries and the
 * record labels.
 */
#include "app/desktop/visual_log/log_toolbar.h"

#include "app/log/document/sheet/log_snapshot.h"

namespace drelk {

QString sheetSettingsText(const LogSnapshot& snapshot)
{
    QString text = depthText(snapshot.metresPerSheet()) + QStringLiteral(" m / sheet");
    if (snapshot.testPit())
        return text;
    const std::optional<double> coring = snapshot.coringDepth();
    return text + QStringLiteral(" · ")
           + (coring ? QStringLiteral("Core from ") + depthText(*coring) + QStringLiteral(" m")
                     : QStringLiteral("Start coring"));
}

QString pageEntryText(const LogSheet& sheet)
{
    return QString::number(sheet.number) + QStringLiteral(" · ")
           + (sheet.family == LogSheetFamily::core ? QStringLiteral("Core ") : QStringLiteral("Soil "))
           + depthText(sheet.top) + QStringLiteral("–") + depthText(sheet.bottom) + QStringLiteral(" m");
}

std::vector<PrintedRecord> printedRecords(const std::vector<LogHitRegion>& regions)
{
    std::vector<PrintedRecord> records;
    for (const LogHitRegion& region : regions) {
        if (region.table == QLatin1String("header"))
            continue;
        // A record can own several regions on a page. Table and id must both match to count as the
        // same record, and the search keeps the order in which the regions came.
        const bool seen = std::any_of(records.begin(), records.end(), [&](const PrintedRecord& r) {
            return r.region.table == region.table && r.region.id == region.id;
        });
        // The underscore is replaced in a copy, so region.table itself keeps "core_runs" while the
        // label reads "core runs · 12.5 m". A region without a depth is labelled with depth 0.
        if (!seen)
            records.push_back({region, QString(region.table).replace(QLatin1Char('_'), QLatin1Char(' '))
                                           + QStringLiteral(" · ") + depthText(region.depth.value_or(0))
                                           + QStringLiteral(" m")});
    }
    return records;
}

QString issuesTitle(qsizetype count)
{
    // Just a count of 1 takes the singular, so 0 gives "0 layout issues".
    return QStringLiteral("%1 layout %2").arg(count).arg(count == 1 ? QStringLiteral("issue") : QStringLiteral("issues"));
}

QString issuesMessage(const QStringList& issues)
{
    return issues.join(QLatin1Char('\n'))
           + QStringLiteral("\n\nFix these to export the sheet. Text that does not fit usually needs a longer "
                            "interval, a shorter description or more metres per sheet.");
}

QString exportTooltip(bool hasIssues)
{
    return hasIssues ? QStringLiteral("Fix the layout issues to export") : QStringLiteral("Save this sheet as a PDF");
}

} // namespace drelk

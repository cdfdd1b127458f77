// The summary PDF of 120 holes: A4 portrait pages, the header and "Page N of M" on each,
// the table header on each page the table reaches; the empty project's one page. Pages
// are rendered to PNGs under artefacts/log_summary to be looked at.
#include "app/log/summary/project_summary_pdf.h"
#include "app/log/summary/summary_content.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// A non-zero exit is recorded as a non-fatal failure naming the program, and the output is still
// returned, so the caller's own checks go on and show what was printed. Only standard output comes
// back, which is why callers pass "-" to the text tool.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The values cycle with i so that the table is varied yet the same on each run: the five types get
// 24 holes each, every fourth hole is in progress and the logger ids run through 0, 1 and 2.
// Depths lie between 5 and 25 m; i = 20 gives 5 + 3 * 1.25 = 8.75.
SummaryContent bigProject()
{
    std::vector<std::pair<Json, QString>> holes;
    Json records = Json::object();
    const char* types[] = {"borehole", "trial_pit", "cpt", "monitoring_well", "auger_hole"};
    for (int i = 1; i <= 120; ++i) {
        const QString uuid = QStringLiteral("h%1").arg(i);
        // Padded to three digits, BH001 to BH120, because the page test counts rows by the pattern
        // BH and exactly three digits.
        holes.push_back({{{"identifier", QStringLiteral("BH%1").arg(i, 3, 10, QChar(u'0')).toStdString()},
                             {"location_type", types[i % 5]}, {"final_depth", 5 + i % 17 * 1.25},
                             {"started_at", "2024-03-05"}, {"logged_by_user_id", i % 3},
                             {"status", i % 4 ? "completed" : "in_progress"}},
            uuid});
        // Keyed by the same uuid that is paired with the hole, which is how records find their
        // hole. The core run gives 1.5 m.
        records[uuid.toStdString()] = {{"samples", {{{"sample_type", "bulk"}}}}, {"tests", {{{"test_type", "SPT"}}}},
            {"core_runs", {{{"top_depth", 1}, {"bottom_depth", 2.5}}}}};
    }
    const auto summary = ProjectSummary::of(holes, {{"h1", 2}}, {{0, "Ana Ruiz"}, {1, "Bo Chen"}, {2, "Cy Diaz-Smythe"}}, records);
    return SummaryContent::of({.number = "P1204", .name = "North pit upgrade", .clientName = "Harbour Co",
                                  .address = "1 Quay St, Port Town"},
        summary, {{"SPT", "SPT"}});
}

} // namespace

// The PDF goes through a real file because the checks read it with external tools that take a
// path. The temporary folder goes when the test ends; the PNGs are written elsewhere and stay.
TEST(ProjectSummaryPdf, PagesOfAHundredAndTwentyHoles)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("summary.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(projectSummaryPdf(bigProject()));
    // Closing flushes the buffered bytes; the tools are other processes and would otherwise see a
    // cut file.
    file.close();

    const QString info = runTool("pdfinfo", {path});
    // 210 x 297 mm at 72 points an inch is 595.28 x 841.89; the width comes first, so this also
    // fixes portrait.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595.28 x 841.89 pts \\(A4\\)"))) << info.toStdString();
    const int pages = QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1).toInt();
    // Fatal on purpose: a page count that can't be read converts to 0, and the loop below would
    // then check nothing.
    ASSERT_GE(pages, 3) << info.toStdString();

    const QString artefacts = QStringLiteral(DRELK_ARTEFACTS "/log_summary/");
    QDir().mkpath(artefacts);
    int holeRows = 0;
    for (int page = 1; page <= pages; ++page) {
        // The same number as first and last page extracts one page at a time, so a header missing
        // from a single page shows up. The layout option keeps the columns of a table row on one
        // line, which the patterns below rely on.
        const QString text = runTool("pdftotext",
            {"-layout", "-f", QString::number(page), "-l", QString::number(page), path, "-"});
        EXPECT_TRUE(text.contains("PROJECT SUMMARY")) << page;
        EXPECT_TRUE(text.contains("P1204 North pit upgrade")) << page;
        EXPECT_TRUE(text.contains(QRegularExpression("Harbour Co +· +1 Quay St, Port Town +· +\\S+"))) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pages))) << page;
        EXPECT_TRUE(QRegularExpression("Hole +Type +Depth \\(m\\) +Cored \\(m\\) +Samples +Tests +Started +Logged by +Status")
                        .match(text)
                        .hasMatch())
            << page << text.toStdString();
        // Summed over the pages, this catches a row lost or repeated at a page break.
        holeRows += int(text.count(QRegularExpression("\\bBH\\d{3}\\b")));
    }
    EXPECT_EQ(holeRows, 120);
    // The last argument is a prefix, to which the tool adds the page number and the extension.
    runTool("pdftoppm", {"-png", "-r", "60", path, artefacts + "summary_120_holes"});
}

TEST(ProjectSummaryPdf, EmptyProjectIsOnePage)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("empty.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(projectSummaryPdf(
        SummaryContent::of({.number = "", .name = "Empty", .clientName = "", .address = ""},
            ProjectSummary::of({}, {}, {}, Json::object()), {})));
    file.close();
    // The line break after the 1 keeps a count such as 12 from matching.
    EXPECT_TRUE(runTool("pdfinfo", {path}).contains(QRegularExpression("Pages:\\s+1\\n")));
    const QString text = runTool("pdftotext", {"-layout", path, "-"});
    // Each tile's value stands above its label.
    EXPECT_TRUE(text.contains(QRegularExpression("0 +0.0 m +0 +0\\n *holes +cored +samples +tests"))) << text.toStdString();
    EXPECT_TRUE(text.contains("Page 1 of 1"));
    EXPECT_EQ(text.count(QRegularExpression("\\bBH")), 0);
    // One "None" for each of the four blocks, which have no rows here.
    EXPECT_EQ(text.count("None"), 4);
    const QString artefacts = QStringLiteral(DRELK_ARTEFACTS "/log_summary/");
    QDir().mkpath(artefacts);
    runTool("pdftoppm", {"-png", "-r", "60", path, artefacts + "summary_empty"});
}

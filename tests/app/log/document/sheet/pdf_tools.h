#pragma once
// The poppler and qpdf command line tools on written PDFs, and the pages of a sheet
// drawn into a one-page document.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace drelk_testing {

// Where the log sheet tests read their fixtures and write their pages.
inline const QString logSheetsData = QStringLiteral(DRELK_TEST_DATA "/log_sheets");
inline const QString logSheetsArtefacts = QStringLiteral(DRELK_ARTEFACTS "/log_sheets");

// Runs a tool on the PDF bytes (written to a temporary file, given as the last
// argument but one when `output` is set); gives its standard output.
inline QString runOnPdf(const QString& tool, QStringList arguments, const QByteArray& pdf, const QString& output = {})
{
    QTemporaryDir folder;
    const QString path = folder.filePath("in.pdf");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();
    arguments << path;
    if (!output.isEmpty())
        arguments << output;
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << tool.toStdString() << ": " << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfWord {
    int page = 0; // from 1
    QString text;
    QRectF box;
};

// Every word with its box, as pdftotext -bbox gives them.
inline std::vector<PdfWord> pdfWords(const QByteArray& pdf)
{
    const QString html = runOnPdf("pdftotext", {"-bbox"}, pdf, "-");
    static const QRegularExpression token(
        "<page |<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
    std::vector<PdfWord> words;
    int page = 0;
    for (const QRegularExpressionMatch& m : token.globalMatch(html)) {
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
        words.push_back({page, text,
                         QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// The text of one page (pdftotext -layout).
inline QString pageText(const QByteArray& pdf, int page)
{
    return runOnPdf("pdftotext", {"-layout", "-f", QString::number(page), "-l", QString::number(page)}, pdf, "-");
}

// Rasterises every page into `folder`/`name`-N.png; gives the files in page order.
inline QStringList rasterise(const QByteArray& pdf, const QString& folder, const QString& name, int dpi)
{
    QDir().mkpath(folder);
    const QString stem = folder + "/" + name;
    runOnPdf("pdftoppm", {"-png", "-r", QString::number(dpi)}, pdf, stem);
    QStringList files = QDir(folder).entryList({name + "-*.png"}, QDir::Files, QDir::Name);
    for (QString& f : files)
        f = folder + "/" + f;
    return files;
}

} // namespace drelk_testing

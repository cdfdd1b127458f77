#pragma once
// A PDF read back with poppler's tools: pdfinfo's lines, pdftotext's text, and the words
// of pdftotext -bbox with their boxes. pdftotext joins words with one space whatever the
// gap, so runs of spaces show as gaps between word boxes.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <vector>

namespace charts_test {

inline QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfWord {
    QString text;
    double xMin = 0, xMax = 0, yMin = 0;
};

inline std::vector<PdfWord> pdfWords(const QString& file)
{
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    std::vector<PdfWord> out;
    auto matches = word.globalMatch(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")}));
    while (matches.hasNext()) {
        const auto m = matches.next();
        out.push_back({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()});
    }
    return out;
}

// The gap between the word `first` and the word after it on the same line; -1 when absent.
inline double gapAfter(const std::vector<PdfWord>& words, const QString& first, const QString& next)
{
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].text == first && words[i + 1].text == next && words[i].yMin == words[i + 1].yMin)
            return words[i + 1].xMin - words[i].xMax;
    return -1;
}

// One page of 841.89 × 595.28 points whose text starts with `title` and whose figure
// cell reads "Figure", two spaces, `figure`.
inline void expectFigurePage(const QString& file, const QString& title, const QString& figure)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {file});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+841\\.89 x 595\\.28 pts"))))
        << info.toStdString();
    const QString text = runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    EXPECT_TRUE(text.startsWith(title + QLatin1Char('\n'))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Figure ") + figure)) << text.toStdString();
    // Two spaces after the label: twice the gap of one space at the same size (9 pt).
    const auto words = pdfWords(file);
    const double one = 9 * 0.27783203125;
    EXPECT_NEAR(gapAfter(words, QStringLiteral("Figure"), figure.section(' ', 0, 0)), 2 * one, 0.05);
}

} // namespace charts_test

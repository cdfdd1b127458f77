/*
 * Fills lines greedily: a word joins the current line while the measured whole still fits,
 * otherwise it starts a new line and is added character by character.
 */
#include "app/log/document/sheet/wrap_log_text.h"

#include <QRegularExpression>
#include <cmath>
#include <stdexcept>

namespace drelk {

QStringList wrapLogText(const QString& text, const std::function<double(const QString&)>& measure, double width)
{
    if (!std::isfinite(width) || width <= 0)
        throw std::invalid_argument("Text width must be positive.");
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList lines;
    const QStringList paragraphs = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        QString line;
        for (const QString& word : paragraph.split(blanks, Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && measure(line + QLatin1Char(' ') + word) <= width) {
                line += QLatin1Char(' ') + word;
                continue;
            }
            if (!line.isEmpty()) {
                lines << line;
                line.clear();
            }
            // A word that fits passes through without a break. The last piece of a broken word
            // stays in `line`, so the next word can still follow it.
            for (qsizetype i = 0; i < word.size();) {
                const qsizetype length = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
                const QString character = word.mid(i, length);
                // An empty line takes its first character even when that is wider than the width,
                // so the loop always moves on.
                if (!line.isEmpty() && measure(line + character) > width) {
                    lines << line;
                    line.clear();
                }
                line += character;
                i += length;
            }
        }
        // Added even when empty, which keeps blank paragraphs as blank lines.
        lines << line;
    }
    return lines;
}

} // namespace drelk

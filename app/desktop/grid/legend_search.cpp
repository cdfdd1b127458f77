/*
 * Finds legends by comparing plain words: the search text and each option's fields go through
 * normaliseLegendText first, so case and punctuation do not count when words are looked for.
 * searchLegends drops the options that lack a word, ranks the rest from 0 to 3 and returns copies
 * in that order.
 */
#include "app/desktop/grid/legend_search.h"

#include <algorithm>

namespace drelk {

QString normaliseLegendText(const QString& text)
{
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    bool gap = false;
    for (QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) {
            // The blank is written only when a further kept character comes, so no run of
            // punctuation leaves one at either end: "(Silty) SAND!" gives "silty sand".
            if (gap && !out.isEmpty())
                out += QLatin1Char(' ');
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    return out;
}

std::vector<LegendOption> searchLegends(const std::vector<LegendOption>& options, const QString& text)
{
    const QString query = normaliseLegendText(text);
    if (query.isEmpty())
        return options;
    const QStringList words = query.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    struct Ranked {
        int rank;
        const LegendOption* option;
    };
    std::vector<Ranked> kept;
    for (const LegendOption& option : options) {
        const QString code = normaliseLegendText(option.code);
        const QString label = normaliseLegendText(option.label);
        const QString classification = option.classification.value_or(QString());
        const QString haystack = code + QLatin1Char(' ') + label + QLatin1Char(' ')
            + normaliseLegendText(classification) + QLatin1Char(' ') + normaliseLegendText(option.pattern);
        if (!std::all_of(words.begin(), words.end(), [&](const QString& w) { return haystack.contains(w); }))
            continue;
        const bool begins = label.startsWith(words.first()) || code.startsWith(words.first());
        const bool exact = code == query || classification.toLower() == query;
        // An equal code or classification outweighs a good beginning. For "cl", an option
        // classified CL whose label and code begin otherwise gets 1, while one that merely has the
        // label "Clay" gets 2.
        kept.push_back({(begins ? 0 : 1) + (exact ? 0 : 2), &option});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    std::vector<LegendOption> result;
    result.reserve(kept.size());
    for (const Ranked& r : kept)
        result.push_back(*r.option);
    return result;
}

} // namespace drelk

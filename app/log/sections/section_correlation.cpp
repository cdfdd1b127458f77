/*
 * Proposes polygons that join the strata of neighbouring sticks. Each stratum is reduced to a text
 * key, the two key lists are matched in order, matched strata become four-cornered fills and the
 * others with a key become three-cornered wedges. Only adjacent sticks are compared, so the result
 * depends on the order in which they are given. Nothing is written to a document here.
 */
#include "app/log/sections/section_correlation.h"

#include <nlohmann/json.hpp>

namespace drelk {

namespace {

QStringList keysOf(const SectionStick& stick)
{
    QStringList keys;
    for (const SectionStratum& stratum : stick.strata)
        keys << unitKey(stratum);
    return keys;
}

// The snap is built from ids alone, so two polygons that touch the same edge carry equal snaps,
// which SectionDocument::addVertex can join into one vertex.
SnappedPoint edgeOf(const SectionStick& stick, const SectionStratum& stratum, bool top)
{
    return {stick.at(top ? stratum.topRl : stratum.baseRl), snapTo(stick.uuid, stratum.uuid, top ? "top" : "base")};
}

} // namespace

// The prefixes keep a unit and a pattern of the same text apart. A stratum with a unit is not
// matched by its pattern, even to one that has only that pattern.
QString unitKey(const SectionStratum& stratum)
{
    if (stratum.geologyUnit)
        return QLatin1String("unit:") + *stratum.geologyUnit;
    if (stratum.graphicPattern)
        return QLatin1String("legend:") + *stratum.graphicPattern;
    return {};
}

bool anyKeyedStratum(const std::vector<SectionStick>& sticks)
{
    for (const SectionStick& stick : sticks)
        for (const SectionStratum& stratum : stick.strata)
            if (!unitKey(stratum).isEmpty())
                return true;
    return false;
}

std::vector<std::pair<int, int>> commonOrder(const QStringList& a, const QStringList& b)
{
    const int n = static_cast<int>(a.size());
    const int m = static_cast<int>(b.size());
    // Cell [i][j] holds the longest match of a from i and b from j. The extra row and column of
    // zeros stand for a used-up list, and filling from the end lets the walk below run forwards.
    std::vector<std::vector<int>> table(n + 1, std::vector<int>(m + 1, 0));
    for (int i = n - 1; i >= 0; --i)
        for (int j = m - 1; j >= 0; --j)
            table[i][j] = a[i] == b[j] && !a[i].isEmpty() ? table[i + 1][j + 1] + 1
                                                          : std::max(table[i + 1][j], table[i][j + 1]);
    std::vector<std::pair<int, int>> pairs;
    int i = 0;
    int j = 0;
    // With a = X, Y and b = Y, X both ways on score 1, so the walk skips X in a and returns the
    // single pair (1, 0).
    while (i < n && j < m) {
        if (a[i] == b[j] && !a[i].isEmpty()) {
            pairs.emplace_back(i++, j++);
        } else if (table[i + 1][j] < table[i][j + 1]) {
            ++j;
        } else {
            ++i;
        }
    }
    return pairs;
}

std::array<SnappedPoint, 4> fillBetween(const SectionStick& stick1, const SectionStratum& stratum1,
                                        const SectionStick& stick2, const SectionStratum& stratum2)
{
    return {edgeOf(stick1, stratum1, true), edgeOf(stick2, stratum2, true), edgeOf(stick2, stratum2, false),
            edgeOf(stick1, stratum1, false)};
}

std::vector<CorrelationProposal> autoCorrelate(const std::vector<SectionStick>& sticks)
{
    std::vector<CorrelationProposal> proposals;
    // Written as k + 1 because size() - 1 would wrap round for an empty list.
    for (size_t k = 0; k + 1 < sticks.size(); ++k) {
        const SectionStick& a = sticks[k];
        const SectionStick& b = sticks[k + 1];
        const QStringList keysA = keysOf(a);
        const QStringList keysB = keysOf(b);
        const std::vector<std::pair<int, int>> pairs = commonOrder(keysA, keysB);
        std::vector<bool> pairedA(a.strata.size(), false);
        std::vector<bool> pairedB(b.strata.size(), false);
        for (const auto& [i, j] : pairs) {
            pairedA[i] = true;
            pairedB[j] = true;
            if (keysA[i].isEmpty())
                continue;
            const auto ring = fillBetween(a, a.strata[i], b, b.strata[j]);
            proposals.push_back({a.strata[i], {ring.begin(), ring.end()}});
        }
        // A wedge ends midway between the sticks at the middle of its own stratum: chainages 10
        // and 30 with levels 8 and 6 put the tip at (20, 7). The tip lies on no hole, so it has no
        // snap.
        const double mid = (a.chainage + b.chainage) / 2;
        const auto pinch = [mid](const SectionStratum& s) {
            return SnappedPoint{{mid, (s.topRl + s.baseRl) / 2}, std::nullopt};
        };
        for (size_t i = 0; i < a.strata.size(); ++i)
            if (!pairedA[i] && !keysA[i].isEmpty()) {
                const SectionStratum& s = a.strata[i];
                proposals.push_back({s, {edgeOf(a, s, true), pinch(s), edgeOf(a, s, false)}});
            }
        for (size_t j = 0; j < b.strata.size(); ++j)
            if (!pairedB[j] && !keysB[j].isEmpty()) {
                const SectionStratum& s = b.strata[j];
                // Starting at the tip keeps the ring turning the same way as the fills when b has
                // the greater chainage.
                proposals.push_back({s, {pinch(s), edgeOf(b, s, true), edgeOf(b, s, false)}});
            }
    }
    return proposals;
}

} // namespace drelk

/*
 * Holds the two fixed column tables, soil and rock, and turns them into pixel edges for a given
 * width. A column stores only where it starts; its right edge is the start of the next entry, so
 * the order of the entries and the closing "end" carry meaning. Painting and hit testing both go
 * through these tables, which keeps what is drawn and what is clicked in step.
 */
#include "app/log/strip/strip_layout.h"

#include <QHash>

namespace drelk {

// Built on the first call and kept until the program ends, so painters and geometries can hold on
// to it without owning it. The starts must rise from entry to entry. At width 1000, samples run
// from 720 to 840.
const StripLayout& StripLayout::soil()
{
    static const StripLayout layout({{"method", 0.0},
                                     {"water", 0.045},
                                     {"depth", 0.08},
                                     {"graphic", 0.155},
                                     {"class", 0.235},
                                     {"description", 0.32},
                                     {"samples", 0.72},
                                     {"moisture", 0.84},
                                     {"consistency", 0.905},
                                     {"end", 1.0}});
    return layout;
}

// The first seven columns keep their keys and order but are pressed together, which frees the
// strip from 0.58 on for the rock columns.
const StripLayout& StripLayout::rock()
{
    static const StripLayout layout({{"method", 0.0},
                                     {"water", 0.04},
                                     {"depth", 0.07},
                                     {"graphic", 0.13},
                                     {"class", 0.195},
                                     {"description", 0.26},
                                     {"samples", 0.5},
                                     {"core", 0.58},
                                     {"defects", 0.66},
                                     {"strength", 0.76},
                                     {"weathering", 0.85},
                                     {"spacing", 0.92},
                                     {"end", 1.0}});
    return layout;
}

std::optional<std::size_t> StripLayout::index(QStringView key) const
{
    for (std::size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].key == key)
            return i;
    return std::nullopt;
}

double StripLayout::x(QStringView key, double width) const
{
    const auto i = index(key);
    // For a missing key both x and right give the full width, so a box made from them has no
    // width.
    return width * (i ? columns_[*i].start : 1.0);
}

double StripLayout::right(QStringView key, double width) const
{
    const auto i = index(key);
    // The "end" entry has no follower to read a start from, so it takes the same way out as an
    // unknown key.
    if (!i || *i + 1 >= columns_.size())
        return width;
    return width * columns_[*i + 1].start;
}

std::optional<QString> StripLayout::columnAt(double x, double width) const
{
    // Stops one short of the end, so "end" is never returned as a column. At width 1000 on the
    // soil layout, x 800 gives samples, as 720 <= 800 < 840.
    for (std::size_t i = 0; i + 1 < columns_.size(); ++i)
        if (width * columns_[i].start <= x && x < width * columns_[i + 1].start)
            return columns_[i].key;
    return std::nullopt;
}

QString StripLayout::title(QStringView key, bool narrow)
{
    struct Titles {
        QString wide;
        QString narrow;
    };
    static const QHash<QString, Titles> titles{
        {"method", {"M", "M"}},
        {"water", {"W", "W"}},
        {"depth", {"Depth", "m"}},
        {"graphic", {"Graphic", "Log"}},
        {"class", {"Class", "Class"}},
        {"description", {"Material description", "Material description"}},
        {"samples", {"Samples / tests", "Samples"}},
        {"moisture", {"Moist", "Mst"}},
        {"consistency", {"Cons", "Cons"}},
        {"core", {"Core TCR/RQD", "Core"}},
        {"defects", {"Defects", "Defects"}},
        {"strength", {"Strength", "Str"}},
        {"weathering", {"Weathering", "Wth"}},
        {"spacing", {"Spacing", "Sp"}},
    };
    // One table serves both layouts. A key without a title, such as "end", gives an empty string.
    const auto found = titles.constFind(key.toString());
    if (found == titles.constEnd())
        return {};
    return narrow ? found->narrow : found->wide;
}

} // namespace drelk

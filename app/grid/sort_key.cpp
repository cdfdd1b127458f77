/*
 * Compares rows by keys prepared beforehand. NaturalText does the splitting and number parsing in
 * its constructor, so that compare only walks finished runs, and compareKeys applies the
 * comparison that fits each field's type.
 */
#include "app/grid/sort_key.h"

#include <algorithm>

namespace drelk {

namespace {

// QString::compare promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
int sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

NaturalText::NaturalText(const QString& text)
{
    const QString lower = text.toLower();
    qsizetype start = 0;
    while (start < lower.size()) {
        const bool digits = lower[start].isDigit();
        qsizetype end = start + 1;
        // Extends the run while the characters stay of one kind: "BH10a" is split into "bh", "10"
        // and "a".
        while (end < lower.size() && lower[end].isDigit() == digits)
            ++end;
        Run run{.text = lower.mid(start, end - start), .digits = digits};
        if (digits)
            run.value = run.text.toLongLong(&run.fits);
        runs_.push_back(std::move(run));
        start = end;
    }
}

int NaturalText::compare(const NaturalText& a, const NaturalText& b)
{
    const size_t shared = std::min(a.runs_.size(), b.runs_.size());
    for (size_t i = 0; i < shared; ++i) {
        const Run& x = a.runs_[i];
        const Run& y = b.runs_[i];
        // Numbers are used only when both runs have one. "BH2" sorts before "BH10" since 2 < 10,
        // and "BH02" equals "BH2" because leading zeros do not change the value.
        const int order = x.fits && y.fits ? (x.value < y.value ? -1 : x.value > y.value ? 1 : 0)
                                           : sign(x.text.compare(y.text));
        if (order != 0)
            return order;
    }
    return a.runs_.size() < b.runs_.size() ? -1 : a.runs_.size() > b.runs_.size() ? 1 : 0;
}

int compareKeys(const SortKey& a, const SortKey& b)
{
    const size_t shared = std::min(a.size(), b.size());
    for (size_t i = 0; i < shared; ++i) {
        int order = 0;
        if (const auto* x = std::get_if<double>(&a[i])) {
            // std::get throws std::bad_variant_access if b holds another alternative here, so keys
            // being compared must be built the same way.
            const double y = std::get<double>(b[i]);
            order = *x < y ? -1 : *x > y ? 1 : 0;
        } else if (const auto* text = std::get_if<QString>(&a[i])) {
            order = sign(text->compare(std::get<QString>(b[i])));
        } else {
            order = NaturalText::compare(std::get<NaturalText>(a[i]), std::get<NaturalText>(b[i]));
        }
        if (order != 0)
            return order;
    }
    // Only the shared fields count: a key that is the beginning of a longer one compares as equal
    // to it.
    return 0;
}

} // namespace drelk

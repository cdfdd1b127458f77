#pragma once
// The order of stored rows as a key worked out once per row: a table whose order needs
// costly reads of a row's map (a hole identifier split into runs, a depth parsed from
// text) gives a key, and a sort of thousands of rows compares keys instead of maps.

#include <QString>
#include <variant>
#include <vector>

namespace drelk {

// A text in natural order, split once: lower-cased runs of digits and of other
// characters; two digit runs compare as whole numbers, other runs as text; when the
// shared runs are equal, fewer runs come first.
class NaturalText {
public:
    explicit NaturalText(const QString& text);
    static int compare(const NaturalText& a, const NaturalText& b);

private:
    struct Run {
        QString text;
        bool digits = false;
        // Set for a digit run that fits in 64 bits; longer runs compare as text.
        bool fits = false;
        long long value = 0;
    };
    std::vector<Run> runs_;
};

using SortField = std::variant<double, QString, NaturalText>;
// Fields compared in order; the first difference decides.
using SortKey = std::vector<SortField>;

// Negative, zero or positive. Fields of the same place have the same alternative.
int compareKeys(const SortKey& a, const SortKey& b);

} // namespace drelk

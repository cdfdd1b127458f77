/*
 * Checks a hole's depths and scale, then cuts the hole into soil and core sheets. The constructor
 * lists one depth span per family, steps through each in multiples of the metres per sheet, and
 * numbers the sheets last, since the total is known only then. intersects() and holds() afterwards
 * tell which data belongs on a sheet.
 */
#include "app/log/document/sheet/log_sheet_plan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace drelk {

bool LogSheet::intersects(double from, double to) const { return to > start && from < end; }

bool LogSheet::holds(double depth) const
{
    if (start <= depth && depth < end)
        return true;
    // The tolerance lets a depth that differs from the end only by rounding still count as the
    // end.
    return last && std::abs(depth - end) < 1e-9;
}

LogSheetPlan::LogSheetPlan(std::optional<double> coring, double final, double metres)
    : coringDepth(coring), finalDepth(final), metresPerSheet(metres)
{
    if (!std::isfinite(final) || final < 0)
        throw std::invalid_argument("Final depth must be a finite non-negative number.");
    if (!std::isfinite(metres) || metres <= 0 || metres > 5000)
        throw std::invalid_argument("Metres per sheet must be greater than zero and at most 5000.");
    if (coring && (!std::isfinite(*coring) || *coring < 0 || *coring > final))
        throw std::invalid_argument("Coring must start between zero and the final depth.");
    if (final / metres > 500)
        throw std::invalid_argument("This scale needs more than 500 sheets. Increase metres per sheet.");

    struct Span {
        LogSheetFamily family;
        double from;
        double to;
    };
    std::vector<Span> spans;
    // Coring from 0 leaves no soil span, so the log starts with core sheets.
    if (!coring || *coring != 0)
        spans.push_back({LogSheetFamily::soil, 0, coring.value_or(final)});
    if (coring)
        spans.push_back({LogSheetFamily::core, *coring, final});

    for (const Span& span : spans) {
        const double first = std::floor(span.from / metres);
        // At 10 m per sheet, a span from 12 to 25 gives k from 1 to 2, with data from 12 to 20 and
        // from 20 to 25. The max keeps one sheet for an empty span such as final depth 0, where
        // ceil - 1 would give -1.
        const double lastIndex = std::max(first, std::ceil(span.to / metres) - 1);
        for (double k = first; k <= lastIndex; ++k) {
            LogSheet sheet;
            sheet.family = span.family;
            sheet.top = k * metres;
            sheet.bottom = k * metres + metres;
            sheet.start = std::max(span.from, k * metres);
            sheet.end = std::min(span.to, (k + 1) * metres);
            sheets_.push_back(sheet);
        }
    }
    const int total = int(sheets_.size());
    for (int i = 0; i < total; ++i) {
        LogSheet& sheet = sheets_[size_t(i)];
        sheet.number = i + 1;
        sheet.total = total;
        // Exact comparison works because the first core sheet's start is a copy of the coring
        // depth, not a computed value.
        sheet.coringStartsHere = coring && sheet.family == LogSheetFamily::core && sheet.start == *coring;
        sheet.continuesAsCored = coring && sheet.family == LogSheetFamily::soil && sheet.end == *coring;
        sheet.last = i == total - 1;
    }
}

} // namespace drelk

#pragma once
// The sheets of a hole's log. Every sheet shows the same metres of depth; soil sheets run
// from the surface down to where coring starts, core sheets from there to the final
// depth. A sheet's scale always runs from `top` to `bottom`; its data from `start` to
// `end`. When coring starts inside a sheet's range, that range is printed twice: the
// soil sheet down to the coring depth and the core sheet from it.

#include <optional>
#include <vector>

namespace drelk {

enum class LogSheetFamily { soil, core };

struct LogSheet {
    LogSheetFamily family = LogSheetFamily::soil;
    double top = 0;
    double bottom = 0;
    double start = 0;
    double end = 0;
    int number = 0; // from 1, across both families
    int total = 0;
    bool coringStartsHere = false; // the core sheet that starts at the coring depth
    bool continuesAsCored = false; // the soil sheet that ends at the coring depth
    bool last = false;

    // The interval overlaps the sheet's data; touching at one depth does not.
    bool intersects(double top, double bottom) const;
    // start <= depth < end; the last sheet also holds its own end (the final depth).
    bool holds(double depth) const;

    bool operator==(const LogSheet&) const = default;
};

class LogSheetPlan {
public:
    // Throws std::invalid_argument with the message for the user when the depths or the
    // scale cannot be planned.
    LogSheetPlan(std::optional<double> coringDepth, double finalDepth, double metresPerSheet);

    const std::optional<double> coringDepth;
    const double finalDepth;
    const double metresPerSheet;
    const std::vector<LogSheet>& sheets() const { return sheets_; }

private:
    std::vector<LogSheet> sheets_;
};

} // namespace drelk

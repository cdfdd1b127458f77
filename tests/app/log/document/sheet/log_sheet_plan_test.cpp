/*
 * Checks how LogSheetPlan divides a hole into numbered sheets of equal scale, with soil sheets
 * down to the coring depth and core sheets below it. One table covers the sheets and their flags,
 * another the inputs that the constructor refuses, and the last test covers which depths and
 * ranges a sheet takes in.
 */
#include "app/log/document/sheet/log_sheet_plan.h"

#include <gtest/gtest.h>
#include <stdexcept>

using drelk::LogSheet;
using drelk::LogSheetFamily;
using drelk::LogSheetPlan;

namespace {

constexpr auto soil = LogSheetFamily::soil;
constexpr auto core = LogSheetFamily::core;

// The bottom, number and total of a sheet are not listed, because the test derives them from the
// top, the scale and the position in the list.
struct PlanCase {
    const char* name;
    std::optional<double> coring;
    double finalDepth;
    double metres;
    // family, top, start, end, coringStartsHere, continuesAsCored, last
    std::vector<std::tuple<LogSheetFamily, double, double, double, bool, bool, bool>> sheets;
};

// Coring at 12.5 m prints the interval from 10 to 20 twice, as soil to 12.5 and as core from
// there, so 25 m takes four sheets instead of three. Coring on a break at 10 needs no such double.
// Coring at the final depth still adds a core sheet of no length, and an empty hole still gets one
// sheet.
const std::vector<PlanCase> planCases{
    {"empty hole", std::nullopt, 0, 10, {{soil, 0, 0, 0, false, false, true}}},
    {"two full sheets", std::nullopt, 20, 10, {{soil, 0, 0, 10, false, false, false}, {soil, 10, 10, 20, false, false, true}}},
    {"coring inside a sheet",
     12.5,
     25,
     10,
     {{soil, 0, 0, 10, false, false, false},
      {soil, 10, 10, 12.5, false, true, false},
      {core, 10, 12.5, 20, true, false, false},
      {core, 20, 20, 25, false, false, true}}},
    {"coring on a sheet break", 10, 20, 10, {{soil, 0, 0, 10, false, true, false}, {core, 10, 10, 20, true, false, true}}},
    {"coring from the surface", 0, 15, 10, {{core, 0, 0, 10, true, false, false}, {core, 10, 10, 15, false, false, true}}},
    {"coring at the final depth",
     15,
     15,
     10,
     {{soil, 0, 0, 10, false, false, false}, {soil, 10, 10, 15, false, true, false}, {core, 10, 15, 15, true, false, true}}},
};

TEST(LogSheetPlan, SheetsAndFlags)
{
    for (const PlanCase& c : planCases) {
        SCOPED_TRACE(c.name);
        const LogSheetPlan plan(c.coring, c.finalDepth, c.metres);
        // Must be an assertion, since the loop indexes the plan by the expected count and would
        // run past the end of a shorter one.
        ASSERT_EQ(plan.sheets().size(), c.sheets.size());
        for (size_t i = 0; i < c.sheets.size(); ++i) {
            const LogSheet& s = plan.sheets()[i];
            const auto& [family, top, start, end, coringStarts, continues, last] = c.sheets[i];
            EXPECT_EQ(s.family, family) << i;
            EXPECT_DOUBLE_EQ(s.top, top) << i;
            // The bottom follows the scale and not the end of the hole: the sheet that ends at 25
            // has its bottom at 30.
            EXPECT_DOUBLE_EQ(s.bottom, top + c.metres) << i;
            EXPECT_DOUBLE_EQ(s.start, start) << i;
            EXPECT_DOUBLE_EQ(s.end, end) << i;
            // Numbering runs on from soil to core sheets without starting again.
            EXPECT_EQ(s.number, int(i) + 1);
            EXPECT_EQ(s.total, int(c.sheets.size()));
            EXPECT_EQ(s.coringStartsHere, coringStarts) << i;
            EXPECT_EQ(s.continuesAsCored, continues) << i;
            EXPECT_EQ(s.last, last) << i;
        }
    }
}

TEST(LogSheetPlan, RefusedInputs)
{
    // NaN compares false with every number, so a bare check for a negative depth would let it
    // through.
    const double nan = std::nan("");
    const struct {
        std::optional<double> coring;
        double finalDepth;
        double metres;
        const char* message;
    } cases[]{
        {std::nullopt, -1, 10, "Final depth must be a finite non-negative number."},
        {std::nullopt, nan, 10, "Final depth must be a finite non-negative number."},
        {std::nullopt, 10, 0, "Metres per sheet must be greater than zero and at most 5000."},
        {std::nullopt, 10, 5000.5, "Metres per sheet must be greater than zero and at most 5000."},
        {std::nullopt, 10, nan, "Metres per sheet must be greater than zero and at most 5000."},
        {12, 10, 10, "Coring must start between zero and the final depth."},
        {-0.5, 10, 10, "Coring must start between zero and the final depth."},
        {std::nullopt, 5000.1, 10, "This scale needs more than 500 sheets. Increase metres per sheet."},
    };
    for (const auto& c : cases) {
        try {
            LogSheetPlan(c.coring, c.finalDepth, c.metres);
            // Reached only when the constructor accepted the input.
            ADD_FAILURE() << "accepted " << c.finalDepth << " at " << c.metres;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // The limits themselves are allowed: 5000 m at 10 m a sheet makes exactly 500 sheets, while
    // 5000.1 would need one more.
    EXPECT_EQ(LogSheetPlan(std::nullopt, 5000, 10).sheets().size(), 500u);
    EXPECT_EQ(LogSheetPlan(std::nullopt, 10, 5000).sheets().size(), 1u);
}

// A depth on a break belongs to the lower sheet, so 10 is on the second sheet alone. The last
// sheet also holds its own end, or the final depth of 20 would be on no sheet. Ranges that merely
// touch a sheet at 10 do not intersect it.
TEST(LogSheet, HoldsAndIntersects)
{
    const LogSheetPlan plan(std::nullopt, 20, 10);
    const LogSheet& first = plan.sheets()[0];
    const LogSheet& last = plan.sheets()[1];
    EXPECT_FALSE(first.holds(10));
    EXPECT_TRUE(last.holds(10));
    EXPECT_TRUE(last.holds(20));
    EXPECT_FALSE(last.holds(20.001));
    EXPECT_TRUE(first.intersects(9, 11));
    EXPECT_FALSE(first.intersects(10, 12));
    EXPECT_FALSE(last.intersects(5, 10));
}

} // namespace

// The number rules of the entry sheets: reading typed text and writing numbers.

#include "app/log/format_number.h"
#include "app/log/parse_number.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using kit::Json;

namespace {

// Pins down, in tables of text and expected result, how typed text becomes a number and how a
// number is written back.
TEST(NumberText, ParseNumberReadsACommaAsAPointAndNothingElse)
{
    const std::vector<std::pair<QString, std::optional<double>>> cases{
        {" 1,5 ", 1.5},  {"-0,25", -0.25},    {"1e3", 1000.0},   {"", std::nullopt},
        {"abc", std::nullopt}, {"1 000", std::nullopt}, {"1,234.5", std::nullopt},
        // Not a finite number, so no number at all.
        {"NaN", std::nullopt}, {"-Infinity", std::nullopt}, {"1e999", std::nullopt},
        {".5", 0.5},     {"5.", 5.0},         {".", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseNumber(text), expected) << text.toStdString();
}

TEST(NumberText, FormatNumberDropsTrailingZeros)
{
    struct Case {
        Json value;
        int decimals;
        QString expected;
    };
    // The decimals are an upper limit: 12.5 stays 12.5 and 0.001 at two decimals shrinks to 0.
    // Text that reads as a number is formatted like one, so 2.50 becomes 2.5. Other text passes
    // through unchanged, and that includes 2,5, because the comma is accepted by parseNumber but
    // not here.
    const std::vector<Case> cases{
        {nullptr, 2, ""},     {12.5, 2, "12.5"},   {12, 2, "12"},     {3.14159, 3, "3.142"},
        {100, 0, "100"},      {0.001, 2, "0"},     {"2.50", 2, "2.5"}, {"abc", 2, "abc"},
        {"2,5", 2, "2,5"},    {0.125, 3, "0.125"}, {2.0, 3, "2"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.decimals), c.expected) << c.value.dump();
}

} // namespace

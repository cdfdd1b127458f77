/*
 * Checks how a JSON value becomes display text: numbers and numeric text are rounded to a count of
 * decimals and lose their trailing zeros, while other values pass through as plain text.
 */
#include "app/log/format_number.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>

using drelk::formatNumber;
using kit::Json;

TEST(FormatNumber, TrimsTrailingZerosOfTheFixedText)
{
    struct Case {
        Json value;
        int decimals;
        const char* text;
    };
    // 1.25 is exact in binary, so 1.3 pins a tie rounding away from zero.
    const Case cases[] = {
        {1.5, 2, "1.5"},      {2, 2, "2"},           {0, 2, "0"},          {100, 0, "100"},
        {1.25, 1, "1.3"},     {3.456, 2, "3.46"},    {" 7.10 ", 2, "7.1"}, {"12", 2, "12"},
        {10.0, 2, "10"},      {-0.5, 2, "-0.5"},     {1500, 2, "1500"},    {0.004, 2, "0"},
        {45.6, 0, "46"},      {"abc", 2, "abc"},     {"", 2, ""},          {true, 2, "true"},
        {nullptr, 2, ""},     {Json::array({1}), 2, "[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump() + " " + std::to_string(c.decimals));
        EXPECT_EQ(formatNumber(c.value, c.decimals), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(formatNumber(2.345), "2.35");
}

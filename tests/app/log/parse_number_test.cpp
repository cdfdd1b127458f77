/*
 * Runs parseNumber over a table of typed texts and compares each result with the expected double,
 * or with nullopt where the text must be refused as a whole, as with digit grouping or trailing
 * letters.
 */
#include "app/log/parse_number.h"

#include <gtest/gtest.h>

#include <optional>

using drelk::parseNumber;

TEST(ParseNumber, ReadsTypedNumbersWithADecimalCommaOrPoint)
{
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {" 1,5 ", 1.5},    {"-0,25", -0.25},    {"12,5", 12.5},       {"12.5", 12.5},
        {"1e3", 1000},     {"2,5E-2", 0.025},   {"+3", 3},            {",5", 0.5},
        {"5,", 5},         {"\t7\n", 7},        {"-0", 0},            {"1.5e-7", 1.5e-7},
        {"", std::nullopt},        {"   ", std::nullopt},     {"abc", std::nullopt},
        {"1 000", std::nullopt},   {"1,234.5", std::nullopt}, {"1,2,3", std::nullopt},
        {"1..2", std::nullopt},    {",", std::nullopt},       {"-", std::nullopt},
        {"12abc", std::nullopt},   {"0x10", std::nullopt},    {"1e", std::nullopt},
        {"NaN", std::nullopt},     {"-Infinity", std::nullopt}, {"inf", std::nullopt},
        {"1e999", std::nullopt},   {"3-5", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The comparison is exact, and an optional equals nullopt only when it is empty, so a
        // refused text cannot pass as 0.
        EXPECT_EQ(parseNumber(QString::fromUtf8(c.text)), c.number);
    }
}

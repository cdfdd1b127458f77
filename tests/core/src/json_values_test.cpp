/*
 * Runs the JSON helpers on small literal documents and compares the result with exact text or
 * values. Most tests parse a document, then pass it to a reader or a text writer. The lookups come
 * in two kinds: strict ones throw on a wrong type, lenient ones fall back to an empty or default
 * value.
 */
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

using namespace kit;

TEST(JsonValues, KeepsKeyOrderAndIntegersApartFromReals)
{
    const Json doc = parseJson(R"({"z":1,"a":1.0,"m":[2,2.5]})");
    EXPECT_EQ(dumpJson(doc), R"({"z":1,"a":1.0,"m":[2,2.5]})");
    EXPECT_TRUE(doc["z"].is_number_integer());
    EXPECT_TRUE(doc["a"].is_number_float());
    // Equal in value, yet the texts differ: the integer gives "1" and the real "1.0".
    EXPECT_NE(jsonText(doc["z"]), jsonText(doc["a"]));
}

TEST(JsonValues, NumberReader)
{
    struct Case {
        const char* json;
        std::optional<double> expected;
    };
    // Text counts as a number once outer spaces are dropped, and a bare ".5" or "7." is enough.
    // Words such as NaN, hex, a decimal comma and a value beyond double's range such as 1e400 give
    // no number.
    const Case cases[] = {
        {"12", 12.0},         {"2.5", 2.5},       {R"(" 3.45 ")", 3.45}, {R"("-1e3")", -1000.0},
        {R"("+.5")", 0.5},    {R"("7.")", 7.0},   {R"("")", std::nullopt}, {"null", std::nullopt},
        {"true", std::nullopt}, {R"("abc")", std::nullopt}, {R"("1,5")", std::nullopt},
        {R"("NaN")", std::nullopt}, {R"("Infinity")", std::nullopt}, {R"("0x10")", std::nullopt},
        {R"("1e400")", std::nullopt}, {"[1]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(readNumber(parseJson(c.json)), c.expected);
    }
    EXPECT_EQ(readNumber(parseJson(R"({"d":"4"})"), "d"), 4.0);
    EXPECT_EQ(readNumber(parseJson(R"({"d":"4"})"), "x"), std::nullopt);
}

TEST(JsonValues, FormatDoubleIsShortestRoundTripWithFraction)
{
    struct Case {
        double value;
        const char* text;
    };
    // Plain digits run up to 1e20 and down to 0.000001; 1e21 and 1e-7 switch to an exponent, which
    // needs no ".0".
    const Case cases[] = {
        {1.0, "1.0"},       {0.45, "0.45"},        {-0.0, "-0.0"},     {0.0, "0.0"},
        {1e21, "1e+21"},    {1.5e-7, "1.5e-7"},    {1e-7, "1e-7"},     {1e20, "100000000000000000000.0"},
        {0.000001, "0.000001"}, {123.456, "123.456"}, {-2.5, "-2.5"}, {0.1 + 0.2, "0.30000000000000004"},
        {2.0500000000000003, "2.0500000000000003"}, {1.2345e22, "1.2345e+22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatDouble(c.value), QString::fromLatin1(c.text));
        // Since -0.0 == 0.0, this check can't see a lost sign; the text check above does.
        EXPECT_EQ(parseDecimal(formatDouble(c.value)), c.value);
    }
}

TEST(JsonValues, StandardTextForm)
{
    const Json v = parseJson(R"({"s":"x","n":null,"b":true,"i":12,"r":1.0,"l":[1,"a",0.5],"m":{"k":2}})");
    EXPECT_EQ(jsonText(v), "{s: x, n: null, b: true, i: 12, r: 1.0, l: [1, a, 0.5], m: {k: 2}}");
}

TEST(JsonValues, RoundHalfAwayFromZero)
{
    EXPECT_EQ(roundHalfAway(2.5), 3.0);
    EXPECT_EQ(roundHalfAway(-2.5), -3.0);
    // 31.85 is 318.5 tenths, which goes to 319 and so 31.9; -0.125 is -12.5 hundredths, which goes
    // to -13.
    EXPECT_EQ(roundHalfAway(31.85, 1), 31.9);
    EXPECT_EQ(roundHalfAway(-0.125, 2), -0.13);
    EXPECT_EQ(roundHalfAway(12.344, 2), 12.34);
}

TEST(JsonValues, StrictScalarsAndLenientLists)
{
    const Json doc = parseJson(R"({"name":"A","count":3,"ratio":0.5,"on":false,"bad":7,"list":"x","items":[1,{"a":1},"s",{"b":2}]})");
    EXPECT_EQ(strictString(doc, "name"), QString("A"));
    EXPECT_EQ(strictString(doc, "absent"), std::nullopt);
    EXPECT_EQ(strictInteger(doc, "count"), 3);
    EXPECT_EQ(strictNumber(doc, "count"), 3.0);
    EXPECT_EQ(strictBool(doc, "on"), false);
    try {
        strictString(doc, "bad");
        FAIL() << "expected JsonFormatError";
    } catch (const JsonFormatError& e) {
        EXPECT_EQ(e.key(), "bad");
    }
    // An integer passes as a number, but 0.5 does not pass as an integer.
    EXPECT_THROW(strictInteger(doc, "ratio"), JsonFormatError);
    EXPECT_THROW(strictBool(doc, "name"), JsonFormatError);
    EXPECT_TRUE(listAt(doc, "list").empty());
    // Of the four items the two maps are kept here and the one string below; the number 1 is in
    // neither list.
    EXPECT_EQ(objectsIn(listAt(doc, "items")).size(), 2u);
    EXPECT_EQ(stringsIn(listAt(doc, "items")), QStringList{"s"});
    EXPECT_TRUE(mapAt(doc, "name").is_object());
}

TEST(JsonValues, TextsAreUtf8AtTheBoundary)
{
    const Json doc = parseJson("{\"t\":\"M\xE2\x89\x88PL 5\xC2\xB0\"}");
    EXPECT_EQ(textOr(doc, "t"), QString::fromUtf8("M≈PL 5°"));
    EXPECT_EQ(jsonOf(QString::fromUtf8("³")).get<std::string>(), "\xC2\xB3");
    EXPECT_EQ(textOr(doc, "none", "fallback"), "fallback");
    EXPECT_FALSE(flag(doc, "t"));
}

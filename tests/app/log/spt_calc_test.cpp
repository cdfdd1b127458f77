/*
 * Checks the numbers and text derived from a penetration test: the reported result line, the
 * energy-corrected N60, the stress-corrected N160 and the rounding they are shown with. Reported
 * results are read from data that Spt::derive has usually completed first, while the other
 * calculations take plain numbers and a map of recorded test details. Expected values are compared
 * exactly, not within a tolerance, so the rounding is part of what is tested.
 */
#include "app/log/spt_calc.h"

#include "app/log/spt.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>

using drelk::Spt;
using drelk::SptCalc;
using kit::Json;
using kit::parseJson;

TEST(SptCalc, ReportedResultInEveryRefusalStyle)
{
    // The order here is the order of the five results in each row below; index i ties them
    // together.
    const char* styles[] = {"mm", "R", ">50", ">100", "none"};
    struct Case {
        const char* resultData;
        bool derived;
        const char* results[5];
    };
    // The first drive is left out of N: 10,25,30 with a last drive of 100 mm gives 25+30=55 over
    // 150+100=250 mm. A single drive of 50 has nothing after the first to count, so even the mm
    // style falls back to N=R. A final drive with no blows and no penetration is dropped from the
    // list, giving "10,20".
    const Case cases[] = {
        {R"({"blows":[4,6,8]})", true, {"4,6,8 N=14", "4,6,8 N=14", "4,6,8 N=14", "4,6,8 N=14", "4,6,8 N=14"}},
        {R"({"blows":[10,25,30],"penetrations_mm":[150,150,100]})", true,
         {"10,25,30/100mm N=55/250mm", "10,25,30/100mm N=R", "10,25,30/100mm N>50", "10,25,30/100mm N>100",
          "10,25,30/100mm"}},
        {R"({"blows":[10,25,30],"penetrations_mm":[150,150,100],"hammer_bouncing":true})", true,
         {"10,25,30/100mm HB N=55/250mm", "10,25,30/100mm HB N=R", "10,25,30/100mm HB N>50",
          "10,25,30/100mm HB N>100", "10,25,30/100mm HB"}},
        {R"({"blows":[50],"penetrations_mm":[80]})", true,
         {"50/80mm N=R", "50/80mm N=R", "50/80mm N>50", "50/80mm N>100", "50/80mm"}},
        {R"({"blows":[10,20,0],"penetrations_mm":[150,150,0],"observations":["normal","normal","refusal"]})", true,
         {"10,20 N=20/150mm", "10,20 N=R", "10,20 N>50", "10,20 N>100", "10,20"}},
        {R"({"blows":[10,20,0],"penetrations_mm":[150,150,0]})", false,
         {"10,20 N=20", "10,20 N=20", "10,20 N=20", "10,20 N=20", "10,20 N=20"}},
        {R"({"blows":[0,0,0]})", true, {"0,0,0 N=0", "0,0,0 N=0", "0,0,0 N=0", "0,0,0 N=0", "0,0,0 N=0"}},
        {R"({"blows":[0,0,0],"rod_weight_mm":150,"hammer_weight_mm":"92.5"})", true,
         {"RW/150mm,HW/92.5mm,0,0,0 N=0", "RW/150mm,HW/92.5mm,0,0,0 N=0", "RW/150mm,HW/92.5mm,0,0,0 N=0",
          "RW/150mm,HW/92.5mm,0,0,0 N=0", "RW/150mm,HW/92.5mm,0,0,0 N=0"}},
        {R"({"blows":[6,9,12],"penetrations_mm":[150,150]})", false,
         {"6,9,12 N=21", "6,9,12 N=21", "6,9,12 N=21", "6,9,12 N=21", "6,9,12 N=21"}},
        {R"({"blows":[6,9]})", false, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resultData);
        const Json given = parseJson(c.resultData);
        // Underived rows show what happens without the refusal flag: 10,20,0 then reads as a plain
        // N=20 in every style. Two blows alone give an empty result.
        const Json data = c.derived ? Spt::derive(given) : given;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(styles[i]);
            EXPECT_EQ(SptCalc::reportedResult(data, QString::fromLatin1(styles[i])), QString::fromLatin1(c.results[i]));
        }
    }
    // With no style passed, the result matches the mm column.
    EXPECT_EQ(SptCalc::reportedResult(Spt::derive(parseJson(R"({"blows":[10,25,30],"penetrations_mm":[150,150,100]})"))),
              "10,25,30/100mm N=55/250mm");
}

TEST(SptCalc, N60Factors)
{
    // With nothing recorded, 14 x 60/60 x 1.0 x 1.0 x 0.75 gives 10.5. The test depth of 3 m
    // stands in for the rods, and each default taken is named under assumed.
    const auto nothingRecorded = SptCalc::n60(14, Json::object(), 3.0);
    EXPECT_EQ(nothingRecorded.n60, 10.5);
    EXPECT_EQ(kit::dumpJson(nothingRecorded.factors),
              R"({"energy_ratio_percent":60.0,"cb":1.0,"cs":1.0,"cr":0.75,"rod_length_m":3.0,)"
              R"("assumed":["energy_ratio","borehole_diameter","rod_length"]})");

    // 20 x 80/60 x 1.05 x 1.2 x 0.95 is 31.92, rounded to 31.9. The recorded rod length of 7.5
    // wins over the depth of 3, even though it is typed as text.
    const auto recorded = SptCalc::n60(
        20,
        parseJson(R"({"energy_ratio_percent":80,"borehole_diameter_mm":120,"sampler_liner":"without_liner",
                     "rod_length_m":"7.5"})"),
        3.0);
    EXPECT_EQ(recorded.n60, 31.9);
    EXPECT_EQ(kit::dumpJson(recorded.factors),
              R"({"energy_ratio_percent":80.0,"cb":1.05,"cs":1.2,"cr":0.95,"rod_length_m":7.5,"assumed":[]})");

    struct Case {
        double value;
        const char* key;
        const char* factor;
        double expected;
    };
    // Values sit on and just past the limits. A diameter of exactly 115 or 150 stays in the lower
    // class, as do rods of exactly 6 or 10 m.
    const Case cases[] = {
        {115, "borehole_diameter_mm", "cb", 1.0}, {115.01, "borehole_diameter_mm", "cb", 1.05},
        {150, "borehole_diameter_mm", "cb", 1.05}, {151, "borehole_diameter_mm", "cb", 1.15},
        {4, "rod_length_m", "cr", 0.75},   {4.5, "rod_length_m", "cr", 0.85}, {6, "rod_length_m", "cr", 0.85},
        {6.1, "rod_length_m", "cr", 0.95}, {10, "rod_length_m", "cr", 0.95}, {10.2, "rod_length_m", "cr", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        EXPECT_EQ(SptCalc::n60(10, Json{{c.key, c.value}}, 20).factors[c.factor], c.expected);
    }
    // Without recorded rods the test depth is the rod length.
    EXPECT_EQ(SptCalc::n60(10, Json::object(), 12.345).factors["rod_length_m"], 12.35);
    // The depth is rounded to two decimals in the factors, 12.345 becoming 12.35, and being over
    // 10 m it takes the full rod factor.
    EXPECT_EQ(SptCalc::n60(10, Json::object(), 12.345).factors["cr"], 1.0);
}

TEST(SptCalc, N160)
{
    struct Case {
        std::optional<double> water, gammaSat, gamma;
        double n60, depth;
        double cn, stress, n160;
    };
    // The first row has 18 x 3 = 54 kPa, sqrt(100/54) = 1.36 and 10.5 x 1.36 = 14.3. Below water
    // the buoyant weight counts: 2 x 18 + 5.5 x (20 - 9.81) is about 92.0. At 1 m the root would
    // be 2.36, but the factor is capped at 2.0.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 18, 10.5, 3.0, 1.36, 54.0, 14.3},
        {2.0, 20, 18, 31.9, 7.5, 1.04, 92.0, 33.2},
        {std::nullopt, std::nullopt, 18, 10, 1.0, 2.0, 18.0, 20.0},
        {5.0, 20, 18, 10, 3.0, 1.36, 54.0, 13.6}, // above the water table
        {2.0, std::nullopt, 18, 10, 4.0, 1.38, 52.4, 13.8}, // saturated weight defaults to the unit weight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const auto r = SptCalc::n160(c.water, c.gammaSat, c.gamma, c.n60, c.depth);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->cn, c.cn);
        EXPECT_EQ(r->effectiveStress, c.stress);
        EXPECT_EQ(r->n160, c.n160);
    }
    // The result is optional because the correction divides by the effective stress. A missing or
    // zero unit weight, or a zero depth, leaves no positive stress to divide by.
    EXPECT_FALSE(SptCalc::n160(std::nullopt, std::nullopt, std::nullopt, 10, 3));
    EXPECT_FALSE(SptCalc::n160(std::nullopt, std::nullopt, 0, 10, 3));
    EXPECT_FALSE(SptCalc::n160(std::nullopt, std::nullopt, 18, 10, 0));
    EXPECT_FALSE(SptCalc::n160(0.0, 5, 18, 10, 3)); // buoyant weight below zero
}

TEST(SptCalc, RoundingNudgesHalvesAwayFromZero)
{
    EXPECT_EQ(SptCalc::round(1.005, 2), 1.01); // 1.00499999999999989... as a double
    EXPECT_EQ(SptCalc::round(-1.005, 2), -1.01);
    EXPECT_EQ(SptCalc::round(0.25, 1), 0.3);
    EXPECT_EQ(SptCalc::round(-0.25, 1), -0.3);
    // The nudge has to stay far smaller than the last digit kept, or a value just under a half
    // such as 2.449 would round up.
    EXPECT_EQ(SptCalc::round(2.449, 1), 2.4);
    EXPECT_EQ(SptCalc::round(0.0, 1), 0.0);
}

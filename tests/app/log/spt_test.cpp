/*
 * Checks how typed blow counts become a complete test record, and how a stored record becomes a
 * reading with N, refusal and N60. Spt::derive fills in three drives with penetrations and
 * observations and then works out the totals and the notation. SptReading::of reports the same
 * kind of values from a whole record, and falls back on a stored result value when there are no
 * blows. Input that cannot be completed is handed back unchanged by the first and gives no reading
 * from the second.
 */
#include "app/log/spt.h"

#include "core/src/json_values.h"

#include <gtest/gtest.h>

using drelk::Spt;
using drelk::SptReading;
using kit::Json;
using kit::parseJson;

TEST(Spt, DeriveCompletesTypedDrives)
{
    struct Case {
        const char* resultData;
        const char* blows;
        const char* penetrations;
        const char* observations;
        int n;
        double testPenetration;
        bool refusal;
        bool valid;
        const char* notation;
    };
    // The first drive is seating and stays out of N and the test penetration: 10,25,30 gives 55
    // over 250 mm. A last drive under 150 mm marks a stop, named refusal unless a stop reason is
    // given. Fewer than three drives are padded with zeros and the stop goes on the last typed
    // one. A stop marked on a drive with no penetration is reported by depth instead, 150+150
    // giving "Refusal at 300 mm". Fractional blows are cut, so 7.9 counts as 7.
    const Case cases[] = {
        {R"({"blows":[4,6,8]})", "[4,6,8]", "[150.0,150.0,150.0]", R"(["normal","normal","normal"])", 14, 300,
         false, true, "N=14"},
        {R"({"blows":[10,25,30],"penetrations_mm":[150,150,100]})", "[10,25,30]", "[150.0,150.0,100.0]",
         R"(["normal","normal","refusal"])", 55, 250, true, false, "30/100 mm refusal"},
        {R"({"blows":[10,25,30],"penetrations_mm":[150,150,100],"stop_reason":"obstruction"})", "[10,25,30]",
         "[150.0,150.0,100.0]", R"(["normal","normal","obstruction"])", 55, 250, true, false,
         "30/100 mm obstruction"},
        {R"({"blows":[50],"penetrations_mm":[80]})", "[50,0,0]", "[80.0,0.0,0.0]",
         R"(["refusal","normal","normal"])", 0, 0, true, false, "50/80 mm refusal"},
        {R"({"blows":[10,20],"penetrations_mm":[150,150]})", "[10,20,0]", "[150.0,150.0,0.0]",
         R"(["normal","refusal","normal"])", 20, 150, true, false, "20/150 mm refusal"},
        {R"({"blows":[10,20,0],"penetrations_mm":[150,150,0],"observations":["normal","normal","refusal"]})",
         "[10,20,0]", "[150.0,150.0,0.0]", R"(["normal","normal","refusal"])", 20, 150, true, false,
         "Refusal at 300 mm"},
        {R"({"blows":[3,0,0],"penetrations_mm":[150,0,0],"observations":["normal","obstruction","normal"]})",
         "[3,0,0]", "[150.0,0.0,0.0]", R"(["normal","obstruction","normal"])", 0, 0, true, false,
         "Obstruction at 150 mm"},
        {R"({"blows":[0,0,0]})", "[0,0,0]", "[150.0,150.0,150.0]", R"(["normal","normal","normal"])", 0, 300, false,
         false, "N=0 (see note)"},
        {R"({"blows":["5", 7.9, " 9 "],"penetrations_mm":[150,"150",150]})", "[5,7,9]", "[150.0,150.0,150.0]",
         R"(["normal","normal","normal"])", 16, 300, false, true, "N=16"},
        {R"({"blows":[12,20,31],"penetrations_mm":[150,150,92.5]})", "[12,20,31]", "[150.0,150.0,92.5]",
         R"(["normal","normal","refusal"])", 51, 242.5, true, false, "31/93 mm refusal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resultData);
        const Json d = Spt::derive(parseJson(c.resultData));
        // The lists are compared as dumped text because Json equality treats 150 and 150.0 as
        // equal, and the text also fixes which numbers are whole.
        EXPECT_EQ(kit::dumpJson(d["blows"]), c.blows);
        EXPECT_EQ(kit::dumpJson(d["penetrations_mm"]), c.penetrations);
        EXPECT_EQ(kit::dumpJson(d["observations"]), c.observations);
        EXPECT_EQ(d["raw_n_value"], c.n);
        // The comparison above would pass for 14.0 too, so the integer type is checked on its own.
        EXPECT_TRUE(d["raw_n_value"].is_number_integer());
        EXPECT_EQ(d["test_penetration_mm"], c.testPenetration);
        EXPECT_EQ(d["refusal"], c.refusal);
        EXPECT_EQ(d["valid_n_value"], c.valid);
        EXPECT_EQ(d["field_notation"], c.notation);
    }
}

TEST(Spt, MapsThatCannotBeCompletedStayAsTheyAre)
{
    // An empty list, a fourth drive, a null among the blows, blows given as text and no blows at
    // all each leave the map untouched, with no derived keys added.
    for (const char* text : {R"({"blows":[]})", R"({"blows":[1,2,3,4]})", R"({"blows":[5,null,12]})",
                             R"({"blows":"4,6,8","note":"x"})", R"({})"}) {
        SCOPED_TRACE(text);
        const Json m = parseJson(text);
        EXPECT_EQ(Spt::typedStop(m), m);
        EXPECT_EQ(Spt::derive(m), m);
    }
    // A stop marked by hand keeps the typed penetrations.
    const Json marked = parseJson(R"({"blows":[10,20],"observations":["normal","refusal","normal"]})");
    EXPECT_EQ(Spt::typedStop(marked), marked);
}

TEST(Spt, DeriveKeepsOtherKeysInPlace)
{
    const Json d = Spt::derive(parseJson(R"({"energy_ratio_percent":80,"blows":[1,2,3],"note":"wet"})"));
    std::vector<std::string> keys;
    for (const auto& item : d.items())
        keys.push_back(item.key());
    // Existing keys keep their place, blows included, and the derived ones follow in a fixed
    // order. This needs a Json type that keeps insertion order; a sorted map would put blows
    // first.
    EXPECT_EQ(keys, (std::vector<std::string>{"energy_ratio_percent", "blows", "note", "penetrations_mm",
                                              "observations", "raw_n_value", "test_penetration_mm", "refusal",
                                              "valid_n_value", "field_notation"}));
}

TEST(SptReading, FromBlows)
{
    const auto r = SptReading::of(parseJson(R"({"uuid":"t1","test_type":"SPT","depth":"3.0",
        "result_data":{"blows":[10,25,30],"penetrations_mm":[150,150,100]}})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->uuid, "t1");
    EXPECT_EQ(r->depth, 3.0);
    // The end depth counts the seating drive as well: 3.0 + (150+150+100)/1000 = 3.4 m.
    EXPECT_DOUBLE_EQ(r->endDepth, 3.4);
    EXPECT_EQ(r->blows, (std::vector<int>{10, 25, 30}));
    EXPECT_EQ(r->penetrationsMm, (std::vector<double>{150, 150, 100}));
    EXPECT_EQ(r->observations, (QStringList{"normal", "normal", "refusal"}));
    EXPECT_EQ(r->rawN, 55);
    EXPECT_TRUE(r->refusal);
    // The index counts from zero, so 2 is the third drive.
    EXPECT_EQ(r->stopIndex, 2);
    EXPECT_EQ(r->label, "30/100 mm refusal");
    EXPECT_FALSE(r->validN);
    EXPECT_FALSE(r->onlyN());
    EXPECT_EQ(r->n60, 41.3); // 55 x 0.75
    EXPECT_EQ(r->n60Factors["cr"], 0.75);

    const auto withEnd = SptReading::of(parseJson(R"({"test_type":"SPT","depth":3,"end_depth":3.5,
        "result_data":{"blows":[4,6,8]}})"));
    ASSERT_TRUE(withEnd);
    // A recorded end depth wins over the 3.45 m that three full drives would give.
    EXPECT_EQ(withEnd->endDepth, 3.5);
    EXPECT_EQ(withEnd->stopIndex, std::nullopt);
    EXPECT_EQ(withEnd->uuid, std::nullopt);
}

TEST(SptReading, FromResultValueOnly)
{
    // With no blows, N comes from the result value, 22.5 rounding up to 23, and the end depth
    // assumes a full 450 mm test. Energy, diameter and rods are all recorded, each with a factor
    // of 1, so N60 equals N and nothing is listed as assumed.
    const auto r = SptReading::of(parseJson(R"({"test_type":"SPT","depth":6.0,"result_value":"22.5",
        "result_data":{"energy_ratio_percent":60,"borehole_diameter_mm":100,"rod_length_m":12}})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rawN, 23);
    EXPECT_EQ(r->label, "N=23");
    EXPECT_DOUBLE_EQ(r->endDepth, 6.45);
    EXPECT_TRUE(r->onlyN());
    EXPECT_TRUE(r->validN);
    EXPECT_FALSE(r->refusal);
    EXPECT_TRUE(r->observations.isEmpty());
    EXPECT_EQ(r->n60, 23.0);
    EXPECT_EQ(r->n60Factors["assumed"], Json::array());
}

TEST(SptReading, NothingForOtherRecords)
{
    // Each record lacks one thing a reading needs: the right test type, a depth, a depth that is a
    // number, any result, or blows that can be read.
    for (const char* text : {R"({"test_type":"DCP","depth":1,"result_value":5})",
                             R"({"test_type":"SPT","result_value":5})",
                             R"({"test_type":"SPT","depth":"x","result_value":5})",
                             R"({"test_type":"SPT","depth":1})",
                             R"({"test_type":"SPT","depth":1,"result_data":{"blows":[1,"a",3]}})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SptReading::of(parseJson(text)));
    }
}

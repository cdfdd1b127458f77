/*
 * Checks how prepareRecord cleans a record and fills in the values that follow from others, table
 * by table: SPT and vane results, core percentages, the composed stratum description and
 * weathering codes. Values typed by the user and values that cannot be derived are the delicate
 * cases, so each group tests both. The last tests cover changedAttributes, which finds what
 * differs between two versions of a record, and the rounding helper.
 */
#include "app/log/record_preparation.h"

#include "app/log/log_rules.h"
#include "app/log/reference_store.h"
#include "core/src/json_values.h"

#include <QString>
#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using kit::parseJson;

namespace {
Json prepare(const char* table, const char* record) { return prepareRecord(QString::fromLatin1(table), parseJson(record)); }
} // namespace

TEST(RecordPreparation, DropsNullAndLocalKeysWithoutTouchingTheInput)
{
    // Null values and keys starting with an underscore are to go, while the nested object stays as
    // it is. The check on input at the end shows that the work is done on a copy.
    const Json input = parseJson(R"({"remarks":null,"_dirty":true,"comment":"x","result_data":{"a":1}})");
    const Json prepared = prepareRecord(QStringLiteral("comments"), input);
    EXPECT_EQ(kit::dumpJson(prepared), R"({"comment":"x","result_data":{"a":1}})");
    EXPECT_TRUE(input.contains("_dirty"));
}

TEST(RecordPreparation, SptIsDerived)
{
    // The first of the three increments only seats the sampler, so N is 6 + 8 = 14, without the 4.
    // The test drives 0.45 m, so it ends at 3.45 m.
    const Json p = prepare("tests", R"({"test_type":"SPT","depth":3.0,"result_data":{"blows":[4,6,8]}})");
    EXPECT_EQ(p["result_value"], 14);
    EXPECT_EQ(p["result_unit"], "blows");
    EXPECT_EQ(p["end_depth"], 3.45);
    const Json& data = p["result_data"];
    EXPECT_EQ(data["raw_n_value"], 14);
    EXPECT_TRUE(data["n60_value"].is_number());
    EXPECT_TRUE(data["n60_factors"].is_object());
    EXPECT_EQ(data["reported_result"], "4,6,8 N=14");

    // A depth held as text must give the very same derived data as the number.
    const Json textDepth = prepare("tests", R"({"test_type":"SPT","depth":"3","result_data":{"blows":[4,6,8]}})");
    EXPECT_EQ(textDepth["result_data"], data);
    EXPECT_EQ(textDepth["end_depth"], 3.45);

    // N needs only the blows. The corrected value, the reported text and the end depth need a
    // depth, so their keys are left out rather than filled with a guess.
    const Json noDepth = prepare("tests", R"({"test_type":"SPT","result_data":{"blows":[4,6,8]}})");
    EXPECT_EQ(noDepth["result_data"]["raw_n_value"], 14);
    for (const char* key : {"n60_value", "n60_factors", "reported_result"})
        EXPECT_FALSE(noDepth["result_data"].contains(key)) << key;
    EXPECT_FALSE(noDepth.contains("end_depth"));

    // With no blows to count, the entered N of 23 stays and only the unit is added. A result_data
    // that is not an object must not break this.
    const Json onlyN = prepare("tests", R"({"test_type":"SPT","depth":2,"result_value":23,"result_data":"x"})");
    EXPECT_EQ(onlyN["result_value"], 23);
    EXPECT_EQ(onlyN["result_unit"], "blows");
}

TEST(RecordPreparation, SptEndDepthMeetsTheFinalDepthExactly)
{
    // 1.6 + 0.45 is 2.0500000000000003 in doubles; the derived end depth is rounded.
    const Json p = prepare("tests", R"({"test_type":"SPT","depth":1.6,"result_data":{"blows":[3,4,5]}})");
    EXPECT_EQ(p["end_depth"].get<double>(), 2.05);
    // The last argument is the final depth; an empty result means the test is accepted as ending
    // exactly there.
    EXPECT_TRUE(LogRules::context(std::nullopt, p, QStringLiteral("tests"), Json::array(), 2.05).empty());
}

TEST(RecordPreparation, VaneTest)
{
    const Json p = prepare("tests", R"({"test_type":"VST","result_data":{"peak_strength_kpa":45}})");
    EXPECT_EQ(p["result_value"], 45);
    EXPECT_EQ(p["result_unit"], "kPa");
    // Without a peak strength there is no result, not a result of zero.
    EXPECT_TRUE(prepare("tests", R"({"test_type":"VST"})")["result_value"].is_null());
}

TEST(RecordPreparation, CorePercentages)
{
    // 1.2 m recovered from a run of 1.5 m is 80 percent.
    EXPECT_EQ(prepare("core_runs", R"({"top_depth":10.0,"bottom_depth":11.5,"recovered_length":1.2})")["tcr_percent"], 80.0);
    // An entered percentage wins over the 80 that could be calculated, and is only rounded to two
    // decimals.
    const Json typed = prepare("core_runs", R"({"top_depth":10.0,"bottom_depth":11.5,"recovered_length":1.2,"tcr_percent":85.456})");
    EXPECT_EQ(typed["tcr_percent"], 85.46);
    // A run of zero length has nothing to divide by, so no percentage is derived. The entered one
    // is still rounded, and turned from text into a number.
    const Json flat = prepare("core_runs", R"({"top_depth":10,"bottom_depth":10,"recovered_length":1,"rqd_percent":"50.004"})");
    EXPECT_FALSE(flat.contains("tcr_percent"));
    EXPECT_EQ(flat["rqd_percent"], 50.0);
    EXPECT_EQ(prepare("core_runs", R"({"top_depth":0,"bottom_depth":3,"solid_core_length":1})")["scr_percent"], 33.33);

    const Json derived = CoreMetrics::derive(parseJson(R"({"top_depth":0,"bottom_depth":1.5})"));
    EXPECT_TRUE(derived["tcr_percent"].is_null());
    // Without a bottom depth there is no run length, and derive hands the record back unchanged,
    // entered percentage included.
    const Json noBottom = parseJson(R"({"top_depth":0,"tcr_percent":90})");
    EXPECT_EQ(CoreMetrics::derive(noBottom), noBottom);
}

TEST(RecordPreparation, StratumDescriptionAndWeathering)
{
    ReferenceStore store;
    store.replace(Json());
    // The parts replace the old description, and the colour and moisture are also copied to keys
    // of their own on the record.
    const Json composed = prepare("strata", R"({"classification_code":"CH","description":"old",
        "description_parts":{"soil":"clay","colour_main":"brown","moisture":"moist"}})");
    EXPECT_EQ(composed["description"], "CLAY (CH): brown; moist");
    EXPECT_EQ(composed["colour"], "brown");
    EXPECT_EQ(composed["moisture_condition"], "moist");

    // The override flag protects the typed text even though there are parts to compose from.
    const Json kept = prepare("strata", R"({"description":"typed","description_overridden":true,
        "description_parts":{"soil":"clay"}})");
    EXPECT_EQ(kept["description"], "typed");
    // Parts holding only spaces count as empty, so they must not wipe out a typed description.
    EXPECT_EQ(prepare("strata", R"({"description":"typed","description_parts":{"soil":"  "}})")["description"], "typed");

    // Both sides of the slash are handled separately: put in capitals, and EW turned into XW. A
    // value that is not text passes through untouched.
    EXPECT_EQ(prepare("weathering_bands", R"({"weathering":"mw/ew"})")["weathering"], "MW/XW");
    EXPECT_EQ(prepare("weathering_bands", R"({"weathering":3})")["weathering"], 3);
}

TEST(ChangedAttributes, ComparesByTextForm)
{
    // Returns dumped text, so the order of keys and the written form of numbers, such as 1.0
    // against 1, are part of the comparison.
    const auto changed = [](const char* before, const char* after) {
        return kit::dumpJson(changedAttributes(parseJson(before), parseJson(after)));
    };
    // The number 12 and the text "12" read the same, so this is no change; uuid is never reported.
    EXPECT_EQ(changed(R"({"a":12,"uuid":"x"})", R"({"a":"12","uuid":"y"})"), "{}");
    EXPECT_EQ(changed(R"({"a":1})", R"({"a":1.0})"), R"({"a":1.0})");
    // A key that has gone is reported as null, so the removal is not lost.
    EXPECT_EQ(changed(R"({"x":5})", "{}"), R"({"x":null})");
    // Nested objects are compared by their dumped text, so a different key order alone counts as a
    // change.
    EXPECT_EQ(changed(R"({"m":{"a":1,"b":2}})", R"({"m":{"b":2,"a":1}})"), R"({"m":{"b":2,"a":1}})");
    // Changed keys come in the order of the old record, b then a, and new ones such as c after
    // them. The local flag, updated_at and sort_order are left out.
    EXPECT_EQ(changed(R"({"b":1,"a":1,"_dirty":true,"updated_at":"t"})", R"({"c":3,"a":2,"b":2,"_dirty":false,"sort_order":4})"),
              R"({"b":2,"a":2,"c":3})");
    EXPECT_EQ(changed(R"({"l":[1,2]})", R"({"l":[1,2]})"), "{}");
}

TEST(RecordPreparation, RoundByText)
{
    EXPECT_EQ(roundByText(2.0500000000000003, 6), 2.05);
    // 85.455 has no exact double, so the expected value is worked out through Qt's own formatting
    // instead of being written down as 85.45 or 85.46.
    EXPECT_EQ(roundByText(85.455, 2), QString::number(85.455, 'f', 2).toDouble());
    // A large whole number has nothing to round and must come back exactly.
    EXPECT_EQ(roundByText(1e22, 2), 1e22);
}

/*
 * Checks how a test's N60 is compared with the density a person logged at the same depth. A depth
 * lookup finds the covering record, the logged wording becomes a list of density codes, and N60
 * suggests a code of its own. A message comes out only when the ground is coarse and the suggested
 * code is not among the logged ones. The early tests cover these steps one by one, and the last
 * one runs them together.
 */
#include "app/log/spt_density.h"

#include "app/log/spt.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>

using drelk::SptDensity;
using drelk::SptReading;
using kit::Json;
using kit::parseJson;

namespace {

// Sets just what the comparison tests vary; the other fields keep the defaults of SptReading.
SptReading readingAt(double depth, double n60, bool refusal = false)
{
    SptReading r;
    r.depth = depth;
    r.n60 = n60;
    r.refusal = refusal;
    return r;
}

// Coarse ground from 0 to 10 m, so that a missing message in the comparison test is not caused by
// the soil type.
const Json sandStratum = parseJson(R"([{"top_depth":0,"bottom_depth":10,"description":"Dense SAND"}])");

} // namespace

TEST(SptDensity, IntervalLookupSkipsUnreadableRecordsAndExcludesTheBottom)
{
    // The first two entries cannot be read as intervals and must be skipped without ending the
    // search. Text such as "2.5" is still a usable depth. The last record overlaps both good ones
    // but comes later, so it is not expected at any depth.
    const Json records = parseJson(R"([{"top_depth":"x","bottom_depth":5,"n":0}, 7,
        {"top_depth":0,"bottom_depth":"2.5","n":1}, {"top_depth":2.5,"bottom_depth":5,"n":2},
        {"top_depth":0,"bottom_depth":5,"n":3}])");
    struct Case {
        double depth;
        int n;
    };
    // The top belongs to a record and the bottom does not: 2.5 gives record 2, not 1, and 5 gives
    // nothing. Here -1 stands for no record found.
    for (const Case c : {Case{0, 1}, Case{2.4, 1}, Case{2.5, 2}, Case{4.99, 2}, Case{5, -1}, Case{-1, -1}}) {
        SCOPED_TRACE(c.depth);
        const Json* found = SptDensity::at(records, c.depth);
        EXPECT_EQ(found ? (*found)["n"].get<int>() : -1, c.n);
    }
    EXPECT_EQ(SptDensity::at(Json("not a list"), 1), nullptr);
}

TEST(SptDensity, AnIndexOfOverlappingRecordsGivesTheFirstInListOrder)
{
    const Json records = parseJson(R"([{"top_depth":2,"bottom_depth":8,"n":0}, {"top_depth":0,"bottom_depth":10,"n":1},
        {"top_depth":3,"bottom_depth":4,"n":2}, {"top_depth":12,"bottom_depth":13,"n":3}])");
    const drelk::DepthIndex index(records);
    struct Case {
        double depth;
        int n;
    };
    // The index must agree with a plain walk through the list. At 3.5 three records cover the
    // depth and the first listed wins, though it is neither the shallowest nor the narrowest. At 8
    // that record has ended, so the longer one takes over; 10 and 11 fall in a gap.
    for (const Case c : {Case{1, 1}, Case{2, 0}, Case{3.5, 0}, Case{8, 1}, Case{9.9, 1}, Case{10, -1}, Case{11, -1},
                         Case{12.5, 3}, Case{13, -1}}) {
        SCOPED_TRACE(c.depth);
        const Json* found = index.at(c.depth);
        EXPECT_EQ(found ? (*found)["n"].get<int>() : -1, c.n);
    }
}

TEST(SptDensity, SuggestedClassesAndLabels)
{
    struct Case {
        double n60;
        std::optional<QString> code;
    };
    // Each class starts at its lower limit, so 4 is already L and 50 already VD. A negative N60
    // has no class rather than the lowest one.
    for (const Case& c : {Case{0, "VL"}, Case{3.9, "VL"}, Case{4, "L"}, Case{9.9, "L"}, Case{10, "MD"},
                          Case{29.9, "MD"}, Case{30, "D"}, Case{50, "VD"}, Case{120, "VD"},
                          Case{-1, std::nullopt}}) {
        SCOPED_TRACE(c.n60);
        EXPECT_EQ(SptDensity::suggested(c.n60), c.code);
    }
    EXPECT_EQ(SptDensity::label("MD"), "medium dense");
    EXPECT_EQ(SptDensity::label("VL"), "very loose");
}

TEST(SptDensity, LoggedClasses)
{
    struct Case {
        const char* bands;
        const char* strata;
        QStringList codes;
    };
    // A range includes the classes between its ends, so loose to dense gives L, MD and D. The
    // codes come out from loose to dense even when typed the other way round, as in "D / vl". A
    // band covering the depth decides alone, even when its text is blank. A band ending at 3 does
    // not cover 3, so the stratum is used.
    const Case cases[] = {
        {R"([{"top_depth":0,"bottom_depth":5,"consistency":"loose","consistency_to":"dense"}])", "[]",
         {"L", "MD", "D"}},
        {R"([{"top_depth":0,"bottom_depth":5,"consistency":"MD-D"}])", "[]", {"MD", "D"}},
        {R"([{"top_depth":0,"bottom_depth":5,"consistency":"D / vl"}])", "[]", {"VL", "L", "MD", "D"}},
        {R"([{"top_depth":0,"bottom_depth":5,"consistency":" Medium Dense "}])", "[]", {"MD"}},
        {R"([{"top_depth":0,"bottom_depth":5,"consistency":"firm"}])", "[]", {}},
        {R"([{"top_depth":0,"bottom_depth":5,"consistency":"  "}])",
         R"([{"top_depth":0,"bottom_depth":5,"consistency_density":"dense"}])", {}},
        {"[]", R"([{"top_depth":0,"bottom_depth":5,"consistency_density":"very loose to loose"}])", {"VL", "L"}},
        {R"([{"top_depth":0,"bottom_depth":3,"consistency":"loose"}])",
         R"([{"top_depth":0,"bottom_depth":5,"consistency_density":"vd"}])", {"VD"}},
        {"[]", "[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bands) + c.strata);
        EXPECT_EQ(SptDensity::loggedAt(parseJson(c.bands), parseJson(c.strata), 3.0), c.codes);
    }
}

TEST(SptDensity, CoarseGround)
{
    struct Case {
        const char* stratum;
        bool coarse;
    };
    // A classification code settles the matter before any text is read: CL is fine ground even
    // beside "Dense SAND". Next come the description parts, where SILT outweighs a SAND in the
    // text. Plain text needs SAND or GRAVEL as a whole word in capitals, which rules out SANDSTONE
    // and "Sandy gravel", and a CLAY beside SAND also makes it false.
    const Case cases[] = {
        {R"({"classification_code":"CL","description":"Dense SAND"})", false},
        {R"({"classification_code":" sp ","description":"CLAY"})", true},
        {R"({"classification_code":"GW"})", true},
        {R"({"description":"Dense SAND"})", true},
        {R"({"description":"SAND and CLAY"})", false},
        {R"({"description":"Sandy gravel"})", false},
        {R"({"description":"SANDSTONE"})", false},
        {R"({"description_parts":{"soil":"GRAVEL"},"description":"medium dense"})", true},
        {R"({"description_parts":{"soil":"SILT"},"description":"with some SAND"})", false},
        {R"({})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stratum);
        Json stratum = parseJson(c.stratum);
        // The depths are added here so that each row covers the 3 m asked for below.
        stratum["top_depth"] = 0;
        stratum["bottom_depth"] = 5;
        EXPECT_EQ(SptDensity::coarseAt(Json::array({stratum}), 3.0), c.coarse);
    }
    // At 11 m no stratum is found, and unknown ground is not taken as coarse.
    EXPECT_FALSE(SptDensity::coarseAt(sandStratum, 11));
}

TEST(SptDensity, Disagreement)
{
    // Builds one band from 0 to 5 m, which covers the 3 m test depth used throughout.
    const auto band = [](const char* logged) {
        return Json::array({{{"top_depth", 0}, {"bottom_depth", 5}, {"consistency", logged}}});
    };
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 30), band("dense"), sandStratum), std::nullopt);
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 30), band("medium dense"), sandStratum),
              "N60 30 suggests dense; the log says medium dense.");
    // N60 is written without needless decimals: 30 above, but 12.6 here.
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 12.6), band("loose"), sandStratum),
              "N60 12.6 suggests medium dense; the log says loose.");
    // 35 suggests D, just outside the logged range, and the message spells out each class in that
    // range.
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 35), band("very loose to medium dense"), sandStratum),
              "N60 35 suggests dense; the log says very loose to loose to medium dense.");
    // The same reading without refusal would disagree with loose, so it is the refusal that
    // silences it.
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 30, true), band("loose"), sandStratum), std::nullopt);
    // Firm is not a density term, so there is nothing logged to disagree with.
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 30), band("firm"), sandStratum), std::nullopt);
    const Json clay = parseJson(R"([{"top_depth":0,"bottom_depth":10,"classification_code":"CL"}])");
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 30), band("loose"), clay), std::nullopt);

    // The band wins over the stratum; a band ending at the test's depth does not cover it.
    const Json stratum = parseJson(R"([{"top_depth":0,"bottom_depth":10,"description":"SAND",
        "consistency_density":"loose"}])");
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 30), band("dense"), stratum), std::nullopt);
    const Json endsAtTest = parseJson(R"([{"top_depth":0,"bottom_depth":3,"consistency":"dense"}])");
    EXPECT_EQ(SptDensity::disagreement(readingAt(3, 30), endsAtTest, stratum),
              "N60 30 suggests dense; the log says loose.");
}

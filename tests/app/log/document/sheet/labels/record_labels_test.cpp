/*
 * Turns JSON records into the short labels printed on a log and compares the exact text. A defect
 * label is made from the record, the code tables and a style read from JSON options; a test label
 * needs just the record and the way pocket penetrometer values are to be shown.
 */
#include "app/log/document/sheet/labels/log_defect_label.h"
#include "app/log/document/sheet/labels/log_test_label.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::DefectLabelStyle;
using drelk::logDefectLabel;
using drelk::logTestLabel;
using kit::Json;

namespace {

// "seam" and "rough" have no entry, so labels show them as they were given, apart from trimmed
// spaces.
const std::vector<drelk::LogCodeTable> codes{
    {.name = "defect", .entries = {{"joint", "JT"}}},
    {.name = "descriptor", .entries = {{"clean", "CN"}, {"clay", "CY"}}},
};

Json options(const char* text) { return Json::parse(text); }

} // namespace

// " Clean " finds the code CN, so spaces and capitals do not matter in the lookup.
TEST(DefectLabel, ThreeStylesOfTheSameJoint)
{
    const Json joint{{"depth", 2.78}, {"defect_type", "joint"}, {"angle_deg", 70}, {"coating", " Clean "}};
    EXPECT_EQ(logDefectLabel(joint, codes, DefectLabelStyle::of(Json::object())), "2.78: JT, 70°, CN");
    EXPECT_EQ(logDefectLabel(joint, codes, DefectLabelStyle::of(options(R"({"label":"codes"})"))), "JT 70° CN");
    // Plain depth drops the padding (3, not 3.00), the joined dip follows the code directly as
    // JT70°, and the joiner stands before the coating. With no dip or coating, no joiner is left
    // over.
    const auto custom = DefectLabelStyle::of(
        options(R"({"label":"custom","depth":"plain","unit":" m","separator":" - ","joiner":"/","dip":"joined"})"));
    EXPECT_EQ(logDefectLabel(joint, codes, custom), "2.78 m - JT70°/CN");
    EXPECT_EQ(logDefectLabel(Json{{"depth", 3}, {"defect_type", "joint"}}, codes, custom), "3 m - JT");
}

TEST(DefectLabel, DepthRangeDipThicknessAndDescriptors)
{
    // An end depth equal to the start gives no range. A missing defect type keeps its empty place,
    // hence ": , CY", and an empty record still prints depth 0.00.
    const auto plain = DefectLabelStyle::of(Json::object());
    const struct {
        Json record;
        const char* label;
    } cases[] = {
        {{{"depth", 3.2}, {"end_depth", 3.2}, {"defect_type", "joint"}}, "3.20: JT"},
        {{{"depth", 3.2}, {"end_depth", 3.45}, {"defect_type", "seam"}}, "3.20-3.45: seam"},
        {{{"depth", 1}, {"defect_type", "joint"}, {"angle_deg", 37.5}, {"thickness_mm", 2.5}}, "1.00: JT, 37.5°, 2.5 mm"},
        {{{"depth", 1}, {"infill", "Clay"}, {"remarks", " rough "}, {"thickness_mm", 2}}, "1.00: , CY, 2 mm, rough"},
        {Json::object(), "0.00: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logDefectLabel(c.record, codes, plain), c.label) << c.record.dump();
}

// N adds the last two blow counts: 6 + 8 = 14, leaving out the first 4. In su mode a PP reading is
// halved, so 150 gives 75 and the text "145" gives 72.5, with kPa when no unit is set; ucs mode
// prints it unchanged. A result that is no number leaves the test type alone.
TEST(TestLabel, SptPocketPenetrometerAndOtherTests)
{
    const struct {
        Json record;
        const char* pp;
        const char* label;
    } cases[] = {
        {{{"test_type", "SPT"}, {"result_data", {{"blows", {4, 6, 8}}}}}, "su", "SPT 4,6,8 N=14"},
        {{{"test_type", "SPT"}, {"result_data", {{"field_notation", "HW"}}}}, "su", "SPT HW"},
        {{{"test_type", "PP"}, {"result_value", 150}}, "su", "PP Su 75 kPa"},
        {{{"test_type", "PP"}, {"result_value", "145"}, {"result_unit", "kPa"}}, "su", "PP Su 72.5 kPa"},
        {{{"test_type", "PP"}, {"result_value", 150}, {"result_unit", "kPa"}}, "ucs", "PP 150 kPa"},
        {{{"test_type", "IS50"}, {"result_value", 1.25}, {"result_unit", "MPa"}}, "su", "IS50 1.25 MPa"},
        {{{"test_type", "VANE"}, {"result_value", "soft"}}, "su", "VANE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logTestLabel(c.record, c.pp), c.label) << c.record.dump();
}

/*
 * Checks the rules that validate one log record and report a Problems list of field key and
 * message, where an empty list means the record passes. In the table tests, run parses each
 * record, calls the validator of that row and compares the complete result, so an unexpected
 * problem fails a row just as a missing one does. The context tests cover what a record cannot
 * show alone: the final depth of the hole, overlaps with sibling records and numbers already in
 * use. Records are written as raw JSON so that absent keys, nulls, empty texts and wrong types
 * stay distinct.
 */
#include "app/log/log_rules.h"

#include "core/src/json_values.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using kit::parseJson;

namespace {

using Validator = std::function<Problems(const Json&)>;

// One row of a table test. The expected pairs must name every problem the record raises; an empty
// list states that the record is valid.
struct Case {
    const char* name;
    Validator validate;
    // Owns its text because some rows build their JSON at run time, such as the one with 5001
    // characters of remarks. A plain pointer would dangle once that temporary string was gone.
    std::string record;
    std::vector<std::pair<const char*, const char*>> expected;
};

// Prints the problems in stored order, one to a line, for the failure message. A valid record
// gives an empty text, so a bare "got" heading in the output means that the rule raised nothing.
std::string describe(const Problems& p)
{
    std::string out;
    for (const auto& [key, message] : p.entries())
        out += key.toStdString() + " → " + message.toStdString() + "\n";
    return out;
}

void run(const std::vector<Case>& cases)
{
    for (const auto& c : cases) {
        const Problems got = c.validate(parseJson(c.record));
        Problems want;
        // Some messages contain characters outside ASCII, such as the ellipsis in the run number
        // hint and the dash in the weathering text, so they must be decoded as UTF-8 to compare
        // equal.
        for (const auto& [key, message] : c.expected)
            want.set(QString::fromUtf8(key), QString::fromUtf8(message));
        // EXPECT instead of ASSERT lets the remaining rows run after a failure, and the row name
        // tells which record it was.
        EXPECT_EQ(got, want) << c.name << "\n got:\n" << describe(got) << " want:\n" << describe(want);
    }
}

// The rules receive the permitted choices as arguments, so the tests supply short lists. The
// sample list is not the whole truth: u75 is missing here and still passes in the sample test
// below.
const QStringList kSampleTypes = {"disturbed", "bulk", "split_spoon"};
const QStringList kDefectTypes = {"joint", "bedding", "dyke"};
const QStringList kStrength = {"VL", "L", "M", "H", "VH", "EH"};

Validator stratum = &LogRules::stratum;
// run calls a validator with the record alone. Rules that need a list as well are wrapped in a
// lambda that supplies it; the lists have static storage, so no capture is needed and they outlive
// the validators' use in the tests.
Validator sample = [](const Json& r) { return LogRules::sample(r, kSampleTypes); };
Validator test = &LogRules::test;
Validator groundwater = &LogRules::groundwater;
Validator boring = &LogRules::boringMethod;
Validator comment = &LogRules::comment;
Validator coreRun = &LogRules::coreRun;
Validator defect = [](const Json& r) { return LogRules::discontinuity(r, kDefectTypes); };
Validator strength = [](const Json& r) { return LogRules::strengthBand(r, kStrength); };
Validator weathering = &LogRules::weatheringBand;
Validator moisture = &LogRules::moistureBand;
Validator progress = &LogRules::progress;
Validator consistency = &LogRules::consistencyBand;
Validator resistance = &LogRules::resistanceBand;
Validator returnBand = &LogRules::returnBand;
Validator spacing = &LogRules::defectSpacing;
Validator installation = &LogRules::installation;

// Messages that several rows share. They are compared in full, so a change of wording in the rules
// has to be made here too.
const char* kBottom = "The bottom depth must be below the top depth.";
const char* kTop = "Enter the top depth.";
const char* kSptIncrements = "Record exactly three SPT increments: seating, test 1 and test 2.";
const char* kZeroBlows = "Add the special field comment before saving an SPT with zero blows.";
const char* kAfterRefusal = "No penetration may be recorded after refusal or obstruction.";

// n must not be negative: the cast to size_t would turn it into an enormous length.
std::string longText(int n) { return std::string(size_t(n), 'x'); }

} // namespace

// Bands need a bottom strictly below the top, so 2 to 2 fails for moisture, while samples and
// tests accept equal depths. A missing, negative or unreadable top gets one and the same message.
// The two depths are judged separately, which is why a record with neither raises two problems.
// Depths typed as text count after trimming: " 1.5 " with "2" passes.
TEST(LogRules, SharedRules)
{
    // With two blanks before and one behind, the raw text is 5003 characters long. That it passes
    // shows that the limit of 5000 applies to the trimmed text.
    const std::string remarks5000 = "  " + longText(5000) + " ";
    const std::string remarks5001 = longText(5001);
    // A text of 4999 UTF-16 units plus one character outside the basic plane is 5001 units long.
    std::string astral = longText(4999);
    // The four bytes are one UTF-8 character that QString stores as a surrogate pair. Counting
    // characters instead of units would give 5000 and let the text through.
    astral.append("\xF0\x9F\x98\x80");
    // Empty text does not mean the same in every field: an empty sample bottom is a problem
    // although a missing one is fine, whereas an empty casing_depth passes. Ranges include their
    // upper end, so a dip direction of 360 passes and 360.5 does not. Text that is not a number
    // gets the same message as a number below the minimum.
    run({
        {"equal band depths", moisture, R"({"top_depth":2,"bottom_depth":2,"moisture":"M"})", {{"bottom_depth", kBottom}}},
        {"missing bottom", moisture, R"({"top_depth":2,"moisture":"M"})", {{"bottom_depth", kBottom}}},
        {"missing top only", moisture, R"({"bottom_depth":2,"moisture":"M"})", {{"top_depth", kTop}}},
        {"both missing", moisture, R"({"moisture":"M"})", {{"top_depth", kTop}, {"bottom_depth", kBottom}}},
        {"negative top", moisture, R"({"top_depth":-1,"bottom_depth":2,"moisture":"M"})", {{"top_depth", kTop}}},
        {"depth as text", moisture, R"({"top_depth":" 1.5 ","bottom_depth":"2","moisture":"M"})", {}},
        {"depth as bad text", moisture, R"({"top_depth":"abc","bottom_depth":2,"moisture":"M"})", {{"top_depth", kTop}}},
        {"depth as list", moisture, R"({"top_depth":[1],"bottom_depth":2,"moisture":"M"})", {{"top_depth", kTop}}},
        {"sample equal depths", sample, R"({"sample_number":"D1","sample_type":"bulk","top_depth":1,"bottom_depth":1})", {}},
        {"sample empty bottom", sample, R"({"sample_number":"D1","sample_type":"bulk","top_depth":1,"bottom_depth":""})",
         {{"bottom_depth", "The bottom must not be above the top."}}},
        {"sample no bottom", sample, R"({"sample_number":"D1","sample_type":"bulk","top_depth":1})", {}},
        {"test equal end", test, R"({"test_type":"PP","depth":1,"end_depth":1})", {}},
        {"test end above", test, R"({"test_type":"PP","depth":1,"end_depth":0.5})",
         {{"end_depth", "The end must not be above the start."}}},
        {"min negative", groundwater, R"({"depth":1,"observation_type":"standing","casing_depth":-1})",
         {{"casing_depth", "At least 0.0."}}},
        {"min empty text", groundwater, R"({"depth":1,"observation_type":"standing","casing_depth":""})", {}},
        {"min not a number", groundwater, R"({"depth":1,"observation_type":"standing","rose_to_depth":"x"})",
         {{"rose_to_depth", "At least 0.0."}}},
        {"range high", groundwater, R"({"depth":1,"observation_type":"seepage","minutes_after":100001})",
         {{"minutes_after", "Between 0.0 and 100000.0."}}},
        {"dip 360", defect, R"({"depth":1,"defect_type":"joint","dip_direction_deg":360})", {}},
        {"dip 360.5", defect, R"({"depth":1,"defect_type":"joint","dip_direction_deg":360.5})",
         {{"dip_direction_deg", "Between 0.0 and 360.0."}}},
        {"angle low", defect, R"({"depth":1,"defect_type":"joint","angle_deg":-91})",
         {{"angle_deg", "Between -90.0 and 90.0."}}},
        {"remarks 5000", moisture, (R"({"top_depth":0,"bottom_depth":1,"moisture":"M","remarks":")" + remarks5000 + "\"}"), {}},
        {"remarks 5001", moisture, (R"({"top_depth":0,"bottom_depth":1,"moisture":"M","remarks":")" + remarks5001 + "\"}"),
         {{"remarks", "At most 5000 characters."}}},
        {"utf16 length", moisture, (R"({"top_depth":0,"bottom_depth":1,"moisture":"M","remarks":")" + astral + "\"}"),
         {{"remarks", "At most 5000 characters."}}},
    });
}

TEST(LogRules, Stratum)
{
    // Choices match exactly, so Soil with a capital fails, and the absent boundary type is
    // reported in the same pass. The colour is optional and may be empty; otherwise it needs the
    // hash and six hex digits in either case, so #12ab9F passes and #12ab9 is one digit short.
    // Problems inside a nested object carry a dotted key, as in description_parts.colour_link, and
    // the limit there is 20 characters against 30 for the classification code.
    run({
        {"minimal", stratum, R"({"top_depth":0,"bottom_depth":1,"material_type":"soil","boundary_type":"solid"})", {}},
        {"choices", stratum, R"({"top_depth":0,"bottom_depth":1,"material_type":"Soil"})",
         {{"material_type", "Choose a material type."}, {"boundary_type", "Choose a boundary type."}}},
        {"colour ok", stratum,
         R"({"top_depth":0,"bottom_depth":1,"material_type":"soil","boundary_type":"solid","display_colour":"#12ab9F"})", {}},
        {"colour no hash", stratum,
         R"({"top_depth":0,"bottom_depth":1,"material_type":"soil","boundary_type":"solid","display_colour":"12ab9F"})",
         {{"display_colour", "A colour is #RRGGBB."}}},
        {"colour short", stratum,
         R"({"top_depth":0,"bottom_depth":1,"material_type":"soil","boundary_type":"solid","display_colour":"#12ab9"})",
         {{"display_colour", "A colour is #RRGGBB."}}},
        {"colour empty", stratum,
         R"({"top_depth":0,"bottom_depth":1,"material_type":"soil","boundary_type":"solid","display_colour":""})", {}},
        {"parts and codes", stratum,
         (R"({"top_depth":0,"bottom_depth":1,"material_type":"soil","boundary_type":"solid","classification_code":")" +
          longText(31) + R"(","description_parts":{"colour_link":")" + longText(21) + R"(","soil":"clay"}})"),
         {{"classification_code", "At most 30 characters."}, {"description_parts.colour_link", "At most 20 characters."}}},
    });
}

TEST(LogRules, SampleAndComment)
{
    // Bulk fails because the comparison respects case. A sample number made of one blank counts as
    // missing. The bad sample shows that checking goes on after the first problem: it raises four
    // in one pass, including the absent depth.
    run({
        {"sample ok", sample, R"({"sample_number":"D1","sample_type":"split_spoon","top_depth":1,"recovery_percent":100})", {}},
        {"older type", sample, R"({"sample_number":"D1","sample_type":"u75","top_depth":1})", {}},
        {"sample everything wrong", sample, R"({"sample_number":" ","sample_type":"Bulk","recovery_percent":101})",
         {{"sample_number", "Give the sample a number."},
          {"sample_type", "Choose a sample type."},
          {"top_depth", "Enter the depth."},
          {"recovery_percent", "Between 0.0 and 100.0."}}},
        {"comment ok", comment, R"({"top_depth":1,"category":"general","comment":"Rig moved"})", {}},
        {"comment empty", comment, R"({"category":"misc"})",
         {{"top_depth", "Enter the depth."}, {"category", "Choose a category."}, {"comment", "Write the comment."}}},
    });
}

// SPT and vane rules look into result_data and report under dotted keys. An empty list of blows
// passes, but once there are entries exactly three are needed, and a null or a count above 1000
// gets the same message as a wrong number of entries. Counts typed as text are read as numbers,
// blanks included. Three zero counts are accepted only together with a note.
TEST(LogRules, TestsWithSptAndVaneRules)
{
    // The increment that meets refusal may keep its own penetration; those after it must be zero.
    // So 150, 60, 0 with refusal on the second passes, and 150, 60, 10 fails. Refusal on the third
    // has no later increment to check. For the vane, a remoulded strength equal to the peak is
    // allowed, 45 against 45, and 46 is not. When the peak is missing, that alone is reported.
    run({
        {"bad type", test, R"({"test_type":"spt","depth":1})", {{"test_type", "Choose a test type."}}},
        {"zero blows no note", test, R"({"test_type":"SPT","depth":1,"result_data":{"blows":[0,0,0]}})",
         {{"result_data.note", kZeroBlows}}},
        {"zero blows with note", test,
         R"({"test_type":"SPT","depth":1,"result_data":{"blows":[0,0,0],"note":"rods sank"}})", {}},
        {"two blows", test, R"({"test_type":"SPT","depth":1,"result_data":{"blows":[5,10]}})",
         {{"result_data.blows", kSptIncrements}}},
        {"blow above 1000", test, R"({"test_type":"SPT","depth":1,"result_data":{"blows":[5,10,1001]}})",
         {{"result_data.blows", kSptIncrements}}},
        {"null blow", test, R"({"test_type":"SPT","depth":1,"result_data":{"blows":[5,null,12]}})",
         {{"result_data.blows", kSptIncrements}}},
        {"empty blows", test, R"({"test_type":"SPT","depth":1,"result_data":{"blows":[]}})", {}},
        {"blows as texts", test, R"({"test_type":"SPT","depth":1,"result_data":{"blows":["3"," 4","5"]}})", {}},
        {"penetration too long", test,
         R"({"test_type":"SPT","depth":1,"result_data":{"blows":[3,4,5],"penetrations_mm":[150,160,150]}})",
         {{"result_data.penetrations_mm", "Each increment is 0 to 150 mm."}}},
        {"refusal on test 1 ok", test,
         R"({"test_type":"SPT","depth":1,"result_data":{"blows":[3,50,0],"penetrations_mm":[150,60,0],
             "observations":["normal","refusal","normal"]}})",
         {}},
        {"penetration after refusal", test,
         R"({"test_type":"SPT","depth":1,"result_data":{"blows":[3,50,0],"penetrations_mm":[150,60,10],
             "observations":["normal","refusal","normal"]}})",
         {{"result_data.observations", kAfterRefusal}}},
        {"refusal on third drive", test,
         R"({"test_type":"SPT","depth":1,"result_data":{"blows":[3,5,9],"observations":["normal","normal","refusal"]}})", {}},
        {"vane ok", test, R"({"test_type":"VST","depth":1,"result_data":{"peak_strength_kpa":45,"remoulded_strength_kpa":45}})", {}},
        {"vane missing peak", test, R"({"test_type":"VST","depth":1})",
         {{"result_data.peak_strength_kpa", "Enter the peak strength (0 to 5000 kPa)."}}},
        {"vane remoulded above", test,
         R"({"test_type":"VST","depth":1,"result_data":{"peak_strength_kpa":45,"remoulded_strength_kpa":46}})",
         {{"result_data.remoulded_strength_kpa", "Remoulded strength cannot exceed the peak."}}},
        {"vane remoulded without peak", test,
         R"({"test_type":"VST","depth":1,"result_data":{"remoulded_strength_kpa":0}})",
         {{"result_data.peak_strength_kpa", "Enter the peak strength (0 to 5000 kPa)."}}},
    });
}

TEST(LogRules, CoreRunLengths)
{
    // The run in these rows is 11.5 - 10.0 = 1.5 m, and the message prints it with two decimals.
    const char* drilled = "Recovered, solid-core and RQD lengths cannot exceed the drilled run length of 1.50 m.";
    // An excess of 0.0000005 m is tolerated as rounding noise, while 1.6 m is refused. An RQD
    // length above the recovered length is reported under solid_core_length, even when the record
    // has no such field. A recovered length of -1 would earn the minimum message, but the RQD of 2
    // exceeds the run and its message is filed under the same key, so the later one replaces it.
    run({
        {"just inside tolerance", coreRun,
         R"({"run_number":"R1","top_depth":10.0,"bottom_depth":11.5,"boundary_type":"solid","recovered_length":1.5000005})", {}},
        {"longer than run", coreRun,
         R"({"run_number":"R1","top_depth":10.0,"bottom_depth":11.5,"boundary_type":"solid","recovered_length":1.6})",
         {{"recovered_length", drilled}}},
        {"rqd above recovered", coreRun,
         R"({"run_number":"R1","top_depth":10.0,"bottom_depth":11.5,"boundary_type":"solid","recovered_length":1.2,"rqd_length":1.3})",
         {{"solid_core_length", "Solid-core and RQD lengths cannot exceed the recovered core length."}}},
        {"replaces min message", coreRun,
         R"({"run_number":"R1","top_depth":10.0,"bottom_depth":11.5,"boundary_type":"solid","recovered_length":-1,"rqd_length":2})",
         {{"recovered_length", drilled}}},
        {"missing number", coreRun, R"({"top_depth":1,"bottom_depth":2,"boundary_type":"none","tcr_percent":120})",
         {{"run_number", "Number the run (R1, R2…)."}, {"tcr_percent", "Between 0.0 and 100.0."}}},
    });
}

TEST(LogRules, DefectsBandsAndInstallations)
{
    // The slash is the single accepted separator, and the rows below try a dash, a third code and
    // blanks around the slash against it.
    const char* weatheringMessage =
        "Enter a weathering code, or two joined by a slash for a range — for example MW/HW.";
    // Strength classes respect case, so m fails where M passes, but weathering codes do not, so
    // mw/hw is valid. A return band needs a percentage or a note, and either one is enough.
    // Spacing may use the same figure twice, 60 and 60, and the average may be absent; once given
    // it must be at least 1, so 0 is refused. The return of "120" shows that text is read as a
    // number before the range is checked.
    run({
        {"workspace defect type", defect, R"({"depth":1,"defect_type":"dyke"})", {}},
        {"unknown defect", defect, R"({"depth":1,"defect_type":"Joint","aperture_mm":-2})",
         {{"defect_type", "Choose a defect type."}, {"aperture_mm", "At least 0.0."}}},
        {"strength upper", strength, R"({"top_depth":0,"bottom_depth":1,"strength_min":"M","strength_max":"H"})", {}},
        {"strength lower case", strength, R"({"top_depth":0,"bottom_depth":1,"strength_min":"m","strength_max":"M"})",
         {{"strength_min", "Choose a strength class from the log axis."}}},
        {"weathering range any case", weathering, R"({"top_depth":0,"bottom_depth":1,"weathering":"mw/hw"})", {}},
        {"weathering dash", weathering, R"({"top_depth":0,"bottom_depth":1,"weathering":"MW-HW"})",
         {{"weathering", weatheringMessage}}},
        {"weathering three", weathering, R"({"top_depth":0,"bottom_depth":1,"weathering":"MW/HW/SW"})",
         {{"weathering", weatheringMessage}}},
        {"weathering blanks", weathering, R"({"top_depth":0,"bottom_depth":1,"weathering":"MW / HW"})",
         {{"weathering", weatheringMessage}}},
        {"consistency", consistency, R"({"top_depth":0,"bottom_depth":1})",
         {{"consistency", "Enter the consistency or density."}}},
        {"resistance", resistance, R"({"top_depth":0,"bottom_depth":1})",
         {{"resistance", "Enter the resistance, such as L, M-H or \"-\"."}}},
        {"return note only", returnBand, R"({"top_depth":0,"bottom_depth":1,"note":"total loss"})", {}},
        {"return neither", returnBand, R"({"top_depth":0,"bottom_depth":1})",
         {{"return_percent", "Enter the return in %, or a note such as total loss."}}},
        {"return too high", returnBand, R"({"top_depth":0,"bottom_depth":1,"return_percent":"120"})",
         {{"return_percent", "Enter the return as 0 to 100 %."}}},
        {"spacing ok", spacing, R"({"top_depth":0,"bottom_depth":1,"spacing_min_mm":60,"spacing_max_mm":60})", {}},
        {"spacing reversed", spacing, R"({"top_depth":0,"bottom_depth":1,"spacing_min_mm":60,"spacing_max_mm":20})",
         {{"spacing_max_mm",
           "The widest spacing must not be below the closest. Enter the same figure twice to log a single average."}}},
        {"spacing missing", spacing, R"({"top_depth":0,"bottom_depth":1,"spacing_avg_mm":0,"fracture_frequency":1001})",
         {{"spacing_min_mm", "Enter the closest spacing in mm (1 to 100000)."},
          {"spacing_max_mm", "Enter the widest spacing in mm (1 to 100000)."},
          {"spacing_avg_mm", "Enter the average spacing in mm (1 to 100000)."},
          {"fracture_frequency", "Enter fractures per metre (0 to 1000)."}}},
        {"installation", installation, R"({"component_type":"pipe","top_depth":0,"bottom_depth":1})",
         {{"component_type", "Choose a component."}, {"graphic_pattern", "Choose a graphic."}}},
        {"boring method", boring, R"({"top_depth":0,"bottom_depth":1,"diameter_mm":-5})",
         {{"method_code", "Choose a method."}, {"diameter_mm", "At least 0.0."}}},
    });
}

TEST(LogRules, Progress)
{
    const char* when = "Enter the date and time, such as 05/10/2026 07:00.";
    // The rule expects the date with the year first, with a time after a T or a blank, or with no
    // time. The slash form that the message suggests to the user is refused here, so typed text
    // has to be converted before it is validated. The shift may be left out, but not the time of
    // observation.
    run({
        {"utc time", progress, R"({"observed_at":"2026-10-05T07:00:00.000Z","shift":"start"})", {}},
        {"blank separator", progress, R"({"observed_at":"2026-10-05 07:00"})", {}},
        {"date alone", progress, R"({"observed_at":"2026-10-05"})", {}},
        {"typed text", progress, R"({"observed_at":"5/10/2026 7:00","shift":"noon","water_depth":-1})",
         {{"observed_at", when}, {"shift", "Start or end of the shift."}, {"water_depth", "At least 0.0."}}},
        {"absent", progress, R"({})", {{"observed_at", when}}},
    });
}

TEST(LogRules, NormaliseWeathering)
{
    // Codes are trimmed and put in upper case, then EW becomes XW and FS becomes FR. A range whose
    // ends become equal shrinks to one code: EW/XW turns into XW/XW and then XW. With blanks
    // around the slash the text comes back unchanged, which leaves it for the weathering rule to
    // refuse.
    const std::pair<const char*, const char*> cases[] = {
        {"mw/ew", "MW/XW"}, {"FS", "FR"}, {"EW/XW", "XW"}, {" hw ", "HW"}, {"MW / HW", "MW / HW"}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(LogRules::normaliseWeathering(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // Comparing addresses shows that one shared pattern object is returned each time, not a fresh
    // one for each call.
    EXPECT_EQ(&LogRules::weatheringPattern(), &LogRules::weatheringPattern());
}

TEST(LogRules, ProblemsReplaceInPlace)
{
    Problems p;
    p.set("a", "1");
    p.set("b", "2");
    // Setting a key again replaces its message and keeps its place, so a stays ahead of b and the
    // size remains 2.
    p.set("a", "3");
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p.entries()[0], (Problems::Entry{"a", "3"}));
    Problems q;
    q.set("c", "4");
    q.set("b", "5");
    // merge treats each incoming entry as set does: b takes the new message in its old position,
    // and c is appended at the end.
    p.merge(q);
    EXPECT_EQ(p.entries()[1], (Problems::Entry{"b", "5"}));
    EXPECT_EQ(p.entries()[2], (Problems::Entry{"c", "4"}));
}

namespace {

// Shortens the context checks to literals. The default final depth of 0 switches the depth limit
// off, and the default uuid stands for a record that has not been stored yet.
Problems context(const char* table, const char* record, const char* siblings, double finalDepth = 0,
                 std::optional<QString> uuid = std::nullopt)
{
    return LogRules::context(uuid, parseJson(record), QString::fromLatin1(table), parseJson(siblings), finalDepth);
}

} // namespace

TEST(LogRules, ContextFinalDepth)
{
    const char* beyond = "The entry extends beyond the final depth of 10.00 m.";
    // A bottom exactly at the final depth is allowed.
    EXPECT_TRUE(context("strata", R"({"top_depth":8,"bottom_depth":10})", "[]", 10).empty());
    // The excess of 4 mm counts although the message would print both depths as 10.00, so the
    // comparison uses the unrounded values.
    EXPECT_EQ(context("strata", R"({"top_depth":8,"bottom_depth":10.004})", "[]", 10).value("bottom_depth"),
              QString::fromUtf8(beyond));
    // A final depth of 0 means that none is known, so a bottom of 50 passes.
    EXPECT_TRUE(context("strata", R"({"top_depth":8,"bottom_depth":50})", "[]", 0).empty());
    // The problem is filed under the field that holds the deepest point: end_depth for a test with
    // an end, and depth for a groundwater record that has no other.
    EXPECT_EQ(context("tests", R"({"depth":9.5,"end_depth":10.45})", "[]", 10).value("end_depth"), QString::fromUtf8(beyond));
    EXPECT_EQ(context("groundwater", R"({"depth":12})", "[]", 10).value("depth"), QString::fromUtf8(beyond));
    // An empty bottom leaves the top as the deepest depth given, so the message moves to
    // top_depth.
    EXPECT_EQ(context("strata", R"({"top_depth":11,"bottom_depth":""})", "[]", 10).value("top_depth"),
              QString::fromUtf8(beyond));
    // An SPT whose derived end depth is rounded ends exactly at the final depth.
    EXPECT_TRUE(context("tests", R"({"depth":1.6,"end_depth":2.05})", "[]", 2.05).empty());
}

TEST(LogRules, ContextOverlapsAndNumbers)
{
    const char* lithology = "Lithology intervals cannot overlap. Adjust the top or bottom depth.";
    // Intervals that share a boundary do not overlap: one ends at 1.2 and the next begins there.
    EXPECT_TRUE(context("strata", R"({"uuid":"b","top_depth":1.2,"bottom_depth":3})",
                        R"([{"uuid":"a","top_depth":0,"bottom_depth":1.2}])")
                    .empty());
    // Starting at 1.1 takes 0.1 m from the stored layer that ends at 1.2, and the problem is filed
    // under top_depth.
    EXPECT_EQ(context("strata", R"({"top_depth":1.1,"bottom_depth":3})", R"([{"uuid":"a","top_depth":0,"bottom_depth":1.2}])")
                  .value("top_depth"),
              QString::fromUtf8(lithology));
    // The record's own stored copy never clashes, nor do unsaved siblings with an unsaved record.
    EXPECT_TRUE(context("strata", R"({"top_depth":0,"bottom_depth":1.2})", R"([{"uuid":"a","top_depth":0,"bottom_depth":1.2}])",
                        0, QStringLiteral("a"))
                    .empty());
    EXPECT_TRUE(context("strata", R"({"top_depth":0,"bottom_depth":1.2})", R"([{"top_depth":0,"bottom_depth":1.2}])").empty());
    // Weathering bands may cover each other, so 2 to 6 over a stored 0 to 5 raises nothing. The
    // same depths in return_bands are refused just below, which shows that the overlap rule
    // depends on the table.
    EXPECT_TRUE(context("weathering_bands", R"({"top_depth":2,"bottom_depth":6})", R"([{"uuid":"a","top_depth":0,"bottom_depth":5}])")
                    .empty());
    EXPECT_EQ(context("return_bands", R"({"top_depth":2,"bottom_depth":6})", R"([{"uuid":"a","top_depth":0,"bottom_depth":5}])")
                  .value("top_depth"),
              QStringLiteral("Water return intervals cannot overlap. Adjust the top or bottom depth."));
    // An overlap replaces a final-depth message on the top depth.
    EXPECT_EQ(context("strata", R"({"top_depth":12})", R"([{"uuid":"a","top_depth":0,"bottom_depth":0}])", 10).size(), 1u);

    // Run numbers are compared without outer blanks and without regard to case, so R1 clashes with
    // " r1 ". The depths clash as well, from 11 to 11.5, and both problems are reported together.
    const Problems runs = context("core_runs", R"({"run_number":"R1","top_depth":10,"bottom_depth":11.5})",
                                  R"([{"uuid":"a","run_number":" r1 ","top_depth":11,"bottom_depth":13}])");
    EXPECT_EQ(runs.value("run_number"), QStringLiteral("Run numbers must be unique within this location."));
    EXPECT_EQ(runs.value("top_depth"), QStringLiteral("Rock core runs cannot overlap. Adjust the top or bottom depth."));
    EXPECT_TRUE(context("core_runs", R"({"run_number":"R2","top_depth":11.5,"bottom_depth":13})",
                        R"([{"uuid":"a","run_number":"R1","top_depth":10,"bottom_depth":11.5}])")
                    .empty());

    // The message quotes the number as typed, trailing blank included, hence the double space in
    // the expected text. The comparison itself ignores that blank and the case.
    EXPECT_EQ(context("samples", R"({"sample_number":"d1 ","top_depth":1})", R"([{"uuid":"a","sample_number":"D1"}])")
                  .value("sample_number"),
              QStringLiteral("d1  is already used on this hole."));
    // Two samples without a number do not count as duplicates of each other.
    EXPECT_TRUE(context("samples", R"({"sample_number":"","top_depth":1})", R"([{"uuid":"a","sample_number":""}])").empty());
}

// One ContextSiblings object is built from the whole table and then asked on behalf of different
// records. Each question names the record's own uuid, whose entries must be left out of the
// answer.
TEST(LogRules, ContextSiblingsAnswerForEveryOtherRecordWhateverTheirOrder)
{
    // Unsorted, with the record's own stored copies among them.
    const Json strata = parseJson(R"([{"uuid":"c","top_depth":5,"bottom_depth":9},
        {"uuid":"a","top_depth":0,"bottom_depth":20}, {"uuid":"b","top_depth":2,"bottom_depth":3},
        {"uuid":"a","top_depth":0,"bottom_depth":20}])");
    // The record a is stored twice and spans 0 to 20, so leaving out just one of its copies would
    // make a clash with itself.
    const ContextSiblings siblings(QStringLiteral("strata"), strata);
    // Hides the table row type of the same name for the rest of this test.
    struct Case {
        // Empty for a record that has no uuid yet; the stored siblings here all have one, so none
        // is left out.
        std::optional<std::string> own;
        double top;
        double bottom;
        bool overlaps;
    };
    // For a, 10 to 12 is free because both of its copies are left out, but the same depths asked
    // for c run into a. From 3 to 5 a fits exactly between b and c, and from 8.9 it meets c, which
    // ends at 9. For x, 20 to 22 only touches the end of a, and -2 to 0 only touches its top.
    for (const Case& c : {Case{"a", 10, 12, false}, Case{"a", 2.5, 4, true}, Case{"a", 3, 5, false},
                          Case{"a", 8.9, 9.5, true}, Case{"c", 10, 12, true}, Case{"x", 20, 22, false},
                          Case{"x", 19, 22, true}, Case{std::nullopt, -2, 0, false}}) {
        SCOPED_TRACE(c.own.value_or("none") + " " + std::to_string(c.top));
        EXPECT_EQ(siblings.overlaps(c.own, c.top, c.bottom), c.overlaps);
    }

    // The stored numbers are in mixed case while the questions use lower case, so the stored side
    // has to be folded for these to match.
    const ContextSiblings samples(QStringLiteral("samples"),
                                  parseJson(R"([{"uuid":"a","sample_number":"D1"}, {"uuid":"a","sample_number":"d1"},
                                      {"uuid":"b","sample_number":"U2"}, {"sample_number":"U2"}])"));
    // Both spellings of D1 belong to a, so for a itself the number is still free.
    EXPECT_FALSE(samples.numberTaken("a", "d1"));
    EXPECT_TRUE(samples.numberTaken("b", "d1"));
    EXPECT_TRUE(samples.numberTaken(std::nullopt, "d1"));
    // U2 is also held by an entry without a uuid, so it stays taken even when b's own entry is
    // left out.
    EXPECT_TRUE(samples.numberTaken("b", "u2"));
    EXPECT_TRUE(samples.numberTaken(std::nullopt, "u2"));
    EXPECT_FALSE(samples.numberTaken("a", "u3"));
    // An empty number is free for everyone, in line with the samples check in the previous test.
    EXPECT_FALSE(samples.numberTaken("a", ""));
}

TEST(LogRules, Location)
{
    const auto location = [](const char* hole, bool isNew) { return LogRules::location(parseJson(hole), isNew); };
    // For a new hole, absent keys are problems; for an existing one they are not, so an edit can
    // carry just the fields it changes.
    const Problems fresh = location("{}", true);
    EXPECT_EQ(fresh.value("identifier"), QStringLiteral("Give the hole an identifier, such as BH01."));
    EXPECT_EQ(fresh.value("final_depth"), QStringLiteral("Enter the final depth in metres (0 to 5000)."));
    EXPECT_TRUE(location("{}", false).empty());
    // A key that is present with null is not the same as an absent one: it tries to clear the
    // depth and fails even on an existing hole.
    EXPECT_FALSE(location(R"({"final_depth":null})", false).empty());
    // 5000 itself passes and 5000.01 does not. The last depth brings its own quotes, so the JSON
    // holds the text "12", which is read as a number.
    const std::pair<const char*, bool> depths[] = {{"5000", true}, {"5000.01", false}, {"-0.5", false}, {"\"12\"", true}};
    // The assembled JSON is a temporary that lives until the statement ends; the lambda parses it
    // within the call, so the pointer from c_str stays valid long enough.
    for (const auto& [depth, passes] : depths)
        EXPECT_EQ(location((std::string(R"({"identifier":"BH1","final_depth":)") + depth + "}").c_str(), true).empty(), passes)
            << depth;
    // The outermost coordinates are included in the ranges.
    EXPECT_TRUE(location(R"({"latitude":90,"longitude":-180})", false).empty());
    EXPECT_EQ(location(R"({"latitude":91})", false).value("latitude"), QStringLiteral("Between -90.0 and 90.0."));
    EXPECT_EQ(location(R"({"location_type":"test_pit"})", false).value("location_type"), QStringLiteral("Choose a type."));
    // Null is refused like an unknown type, even on an existing hole where leaving the key out
    // would pass.
    EXPECT_EQ(location(R"({"location_type":null})", false).value("location_type"), QStringLiteral("Choose a type."));
    EXPECT_EQ(location(R"({"status":"done"})", false).value("status"), QStringLiteral("Choose a status."));
    EXPECT_TRUE(location(R"({"location_type":"trial_pit","status":"in_progress"})", false).empty());
    // 81 characters are one more than the limit, and the length is checked on existing holes too.
    EXPECT_EQ(location((R"({"identifier":")" + std::string(81, 'B') + "\"}").c_str(), false).value("identifier"),
              QStringLiteral("At most 80 characters."));
}

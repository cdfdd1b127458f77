/*
 * Feeds small JSON holes, samples and strata to checkProjectHoles and labChecks and compares the
 * findings that come back. Most tests join the finding texts with messages, so one comparison
 * fixes wording, order and number together; level, table, uuid and field are then checked on
 * single findings. The rows from hole are complete on purpose, because a missing RL or position
 * would add findings of its own.
 */
#include "app/log/project_checks.h"

#include "app/log/lab_results.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using kit::parseJson;

namespace {

// Each text ends with a line break, so an expected string needs one after its last finding too,
// and no findings give an empty string.
std::string messages(const std::vector<HoleCheck>& checks)
{
    std::string out;
    for (const auto& c : checks)
        out += c.message.toStdString() + "\n";
    return out;
}

// A hole with RL and position, so only the finding under test shows.
Json hole(const char* uuid, const char* identifier, double easting, double northing, const char* log = "i1")
{
    return {{"uuid", uuid}, {"identifier", identifier}, {"investigation_uuid", log}, {"easting", easting},
            {"northing", northing}, {"ground_level", 10}, {"final_depth", 10}};
}

} // namespace

TEST(ProjectChecks, SharedIdentifiersAcrossLogs)
{
    // "BH1" and "bh1 " count as one name: case and outer spaces are ignored. The message uses the
    // first hole's spelling, while the finding points at the second hole, b.
    const Json holes = {hole("a", "BH1", 0, 0, "i1"), hole("b", "bh1 ", 5, 5, "i2")};
    const auto found = checkProjectHoles(holes, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], (HoleCheck{CheckLevel::warning, "BH1 is the name of 2 holes in different logs of this project.",
                                   QStringLiteral("locations"), QStringLiteral("b"), QStringLiteral("identifier")}));
    // The same pair inside one log, i1, gives nothing, since this check only covers names shared
    // between logs.
    EXPECT_TRUE(checkProjectHoles(Json{hole("a", "BH1", 0, 0), hole("b", "bh1", 5, 5)}, {}).empty());
    Json noLog = hole("c", "BH1", 1, 1);
    // A hole without an investigation_uuid counts as being in another log than i1, so the shared
    // name is still reported.
    noLog.erase("investigation_uuid");
    EXPECT_EQ(checkProjectHoles(Json{hole("a", "BH1", 0, 0), noLog}, {}).size(), 1u);
}

TEST(ProjectChecks, PositionOutliers)
{
    Json holes = Json::array();
    // The five holes lie within 40 m by 45 m, so none of them stands out.
    const double base[][2] = {{500000, 6900000}, {500020, 6900010}, {500040, 6900030}, {500010, 6900045}, {500030, 6900020}};
    for (const auto& p : base) {
        const std::string n = std::to_string(holes.size() + 1);
        // The number is taken from the size before the push, giving h1 to h5. The strings behind
        // c_str live until the whole statement ends, after hole has built its row.
        holes.push_back(hole(("h" + n).c_str(), ("BH" + n).c_str(), p[0], p[1]));
    }
    Json far = holes;
    // 505200 is 5180 m east of the cluster's middle easting, 500020, which prints as 5.2 km.
    far.push_back(hole("far", "BH9", 505200, 6900020));
    EXPECT_EQ(messages(checkProjectHoles(far, {})), "BH9 is 5.2 km from the other holes: check its coordinates and zone.\n");
    // With two holes neither can be called the outlier, so even 100 km between them gives no
    // finding.
    const Json twoOnly = {hole("a", "A", 0, 0), hole("b", "B", 100000, 0)};
    EXPECT_TRUE(checkProjectHoles(twoOnly, {}).empty());
}

TEST(ProjectChecks, SwappedCoordinates)
{
    const Json holes = {hole("a", "A", 6000, 6010), hole("b", "B", 6020, 6000), hole("c", "C", 6010, 6030),
                        hole("d", "D", 6100, 26000)};
    // 1.4 km out, beyond the 1000 m floor of the limit.
    const Json near = {hole("a", "A", 6000, 6010), hole("b", "B", 6020, 6000), hole("c", "C", 6010, 6030),
                       hole("d", "D", 6010, 7420)};
    EXPECT_EQ(messages(checkProjectHoles(near, {})), "D is 1.4 km from the other holes: check its coordinates and zone.\n");
    // Exchanging D's values gives 26000, 6100, still about 20 km from the others, so the message
    // must not suggest a swap.
    const auto found = checkProjectHoles(holes, {});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, QStringLiteral("D is 20 km from the other holes: check its coordinates and zone."));
    // Here D exchanged is 6010, 26000, right among the others, so the swap is named. As it stands
    // D is about 19990 m and 20000 m off on the two axes, which makes 28 km.
    const Json swapped = {hole("a", "A", 6000, 26010), hole("b", "B", 6020, 26000), hole("c", "C", 6010, 26030),
                          hole("d", "D", 26000, 6010)};
    EXPECT_EQ(messages(checkProjectHoles(swapped, {})), "D is 28 km from the other holes: its easting and northing look swapped.\n");
}

TEST(ProjectChecks, DepthsRlAndCoordinates)
{
    // An easting that is not a number counts as no coordinates.
    Json noPosition = {{"uuid", "c"}, {"identifier", "BH3"}, {"easting", "abc"}, {"ground_level", 1}};
    // Latitude and longitude are enough for a position, so BH4 must give no finding.
    Json latOnly = {{"uuid", "d"}, {"identifier", "BH4"}, {"latitude", -27.5}, {"longitude", 153}, {"ground_level", 1}};
    const Json holes = {hole("a", "BH1", 0, 0), hole("b", "BH2", 5, 5), noPosition, latOnly,
                        {{"uuid", "e"}, {"identifier", "BH5"}, {"easting", 1}}};
    // Hole a is over its final depth of 10 m by less than a millionth of a metre, which is
    // tolerated; b is over by 0.5 m and is reported.
    const QHash<QString, double> deepest = {{"a", 10.0000005}, {"b", 10.5}};
    const auto found = checkProjectHoles(holes, deepest);
    EXPECT_EQ(messages(found), "BH2 is logged to 10.50 m but its final depth is 10.00 m.\n"
                               "BH3 has no coordinates; it cannot go on the site map.\n"
                               "BH5 has no RL; its log and any section need one.\n");
    EXPECT_EQ(found[0].level, CheckLevel::error);
    EXPECT_EQ(found[0].field, QStringLiteral("final_depth"));
    EXPECT_EQ(found[1].uuid, QStringLiteral("c"));
}

TEST(ProjectChecks, SameSymbol)
{
    // Combined symbols agree when they share a whole part, in either order and with "-" or "/"
    // between. GW-GM and SW-SM share only letters, not a part, so they differ.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"SC-SM", "SM", true}, {"CL/ML", "ML-CL", true}, {"CH", "CL", false}, {" ch ", "CH", true},
        {"SM", "SC-SM", true}, {"GW-GM", "SW-SM", false},
    };
    for (const auto& [a, b, agree] : cases)
        EXPECT_EQ(sameSymbol(QString::fromLatin1(a), QString::fromLatin1(b)), agree) << a << " " << b;
}

TEST(ProjectChecks, LabChecks)
{
    // Only s3 has its outcome marked as recorded, so its message lacks the "not yet evaluated by
    // the lab" ending that s2 gets. The spaces around s1's code must not reach the message.
    const auto results = LabResults::fromJson(parseJson(R"({"samples":{
        "s1":[{"test":"Atterberg","classification_code":" CH "}],
        "s2":[{"test":"PSD","classification_code":"SM","specification":{"name":"Grading","outcome":"non_compliant",
               "failing":["fines","PI"]}}],
        "s3":[{"test":"CBR","classification_code":"CL","specification":{"name":"Subgrade","outcome":"non_compliant","recorded":true}}],
        "s4":[{"test":"MC","classification_code":"CH"}]}})"));
    const Json strata = parseJson(R"([{"uuid":"st1","top_depth":0,"bottom_depth":2,"classification_code":"CL"},
                                      {"uuid":"st2","top_depth":2,"bottom_depth":4}])");
    // s1 falls in st1 and s2, with its depth as text, in st2. s3 has neither number nor depth, so
    // it gets no comparison of symbols, only its failed specification. s4 at 9 m is below the last
    // stratum, which ends at 4 m, so its finding carries no uuid.
    const Json samples = parseJson(R"([{"uuid":"s1","sample_number":"D3","top_depth":1.5},
        {"uuid":"s2","sample_number":"D4","top_depth":"2.5"},{"uuid":"s3"},{"uuid":"s4","sample_number":"D6","top_depth":9}])");
    const auto found = labChecks(results, samples, strata);
    EXPECT_EQ(messages(found), "Sample D3 at 1.50 m — field CL, lab CH.\n"
                               "Sample D4 at 2.50 m — lab classifies it SM; the stratum has no group symbol.\n"
                               "Sample D4 at 2.50 m — PSD fails Grading (fines, PI), not yet evaluated by the lab.\n"
                               "Sample — CBR fails Subgrade.\n"
                               "Sample D6 at 9.00 m — lab classifies it CH; the stratum has no group symbol.\n");
    // The message is compared with itself because its text was checked above; this line is about
    // the level and the place the finding points to.
    EXPECT_EQ(found[0], (HoleCheck{CheckLevel::warning, found[0].message, QStringLiteral("strata"), QStringLiteral("st1"),
                                   QStringLiteral("classification_code")}));
    EXPECT_EQ(found[1].uuid, QStringLiteral("st2"));
    // A failed specification points at the sample, not at the stratum, and names no field.
    EXPECT_EQ(found[2].table, QStringLiteral("samples"));
    EXPECT_EQ(found[2].uuid, QStringLiteral("s2"));
    EXPECT_FALSE(found[2].field);
    EXPECT_FALSE(found[4].uuid);
    // Only s1 is in the sample list here, so the results held for s2 to s4 must stay silent.
    const Json matching = parseJson(R"([{"uuid":"st1","top_depth":0,"bottom_depth":2,"classification_code":"CH"}])");
    EXPECT_TRUE(labChecks(results, parseJson(R"([{"uuid":"s1","top_depth":1}])"), matching).empty());
}

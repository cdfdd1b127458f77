// The local server's AGS export: an investigation's holes written as AGS 4 with their
// strata, samples and SPT tests, listed holes only when asked, refusals, and the file
// passing the server's own check.
#include "server/ags_check.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using testing_support::clientOf;
using Json = nlohmann::json;

// Fills a test server with rows through its sync push, asks for an investigation as an AGS file
// and searches the returned text for the rows it should and should not hold. The fixture signs in
// a device and pushes a standard project with two holes before each test; tests that need other
// data push a second project of their own. Text goes one way only, from pushed attributes to
// exported rows, and the full exports are then handed to the same checker the server uses, which
// must find nothing. These identifiers are fixed so that parents, children and request paths can
// refer to the same rows.
const std::string project = "7a000000-0000-4000-8000-000000000001";
const std::string investigation = "7a000000-0000-4000-8000-000000000002";
const std::string bh1 = "7a000000-0000-4000-8000-000000000003";
const std::string bh2 = "7a000000-0000-4000-8000-000000000004";

// Builds one create operation in the shape the push endpoint takes. The operation id is derived
// from the row's uuid, so it is unique as long as the uuid is. A row with no parent, such as a
// project, is passed an empty string and gets no "parent_uuid" key at all, rather than an empty
// one.
Json create(const std::string& subject, const std::string& uuid, const std::string& parent, Json attributes)
{
    Json op{{"client_operation_id", "op-" + uuid}, {"subject_type", subject}, {"operation", "create"},
            {"uuid", uuid}, {"attributes", std::move(attributes)}};
    if (!parent.empty())
        op["parent_uuid"] = parent;
    return op;
}

// Each test gets a fresh object of this class and with it a server and token of its own, so rows
// pushed or access revoked in one test do not reach the next.
class AgsExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the push, which sends this token in its header.
        token = testing_support::signInDevice(server, "a@example.com", "1a2b3c4d-0000-4000-8000-00000000000a", "Laptop");
        // Several values are chosen to be awkward: quotes in the project name, a line break in a
        // description, a coordinate with three decimals, a second hole with no depth, position or
        // date, and a penetrometer test of a kind the export does not write. Parents stand before
        // their children in the array.
        const Json operations = Json::array({
            create("projects", project, "", {{"name", "Bridge \"North\""}, {"number", "P-12"}, {"client_name", "Roads"}}),
            create("geo_subsurface_investigations", investigation, project, {{"number", "J1234"}, {"title", "Stage 1"}}),
            create("geo_subsurface_locations", bh1, investigation,
                {{"identifier", "BH01"}, {"location_type", "borehole"}, {"easting", 330512.456}, {"northing", 6250100.0},
                 {"ground_level", 12.3}, {"final_depth", 8}, {"started_at", "2026-03-02T09:00:00Z"}}),
            create("geo_subsurface_locations", bh2, investigation, {{"identifier", "TP02"}, {"location_type", "trial_pit"}}),
            create("geo_subsurface_strata", "7a000000-0000-4000-8000-000000000010", bh1,
                {{"top_depth", 0}, {"bottom_depth", 1.5}, {"description", "Silty CLAY, firm,\nbrown"}}),
            create("geo_subsurface_samples", "7a000000-0000-4000-8000-000000000011", bh1,
                {{"top_depth", 1}, {"bottom_depth", 1.45}, {"sample_number", "D1"}, {"sample_type", "disturbed"}}),
            create("geo_subsurface_tests", "7a000000-0000-4000-8000-000000000012", bh1,
                {{"test_type", "SPT"}, {"depth", 1.5}, {"result_value", 14},
                 {"result_data", {{"field_notation", "4,6,8 N=14"}}}}),
            create("geo_subsurface_tests", "7a000000-0000-4000-8000-000000000013", bh1,
                {{"test_type", "hand_penetrometer"}, {"depth", 0.5}}),
            create("geo_subsurface_strata", "7a000000-0000-4000-8000-000000000014", bh2,
                {{"top_depth", 0}, {"bottom_depth", 0.3}, {"description", "TOPSOIL"}}),
        });
        push(operations);
    }

    // Pushes the rows, each of which the server applies.
    void push(const Json& operations) const
    {
        // The whole batch goes in one request under the signed-in device's token.
        const auto res = clientOf(server)->Post("/api/v1/sync/push", {{"Authorization", "Bearer " + token}},
            Json{{"operations", operations}}.dump(), "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        const Json answer = Json::parse(res->body);
        // Status 200 only says that the batch was handled; each row has its own verdict. Without
        // this loop a refused row would show up later as a puzzling gap in the exported text. A
        // verdict without a status reads as "" and fails too.
        for (const Json& verdict : answer.at("results"))
            ASSERT_EQ(verdict.value("status", ""), "applied") << verdict.dump();
    }

    // Sends the fixture's token with every call, so requests meant to be anonymous cannot use it.
    // The result may be empty when no response arrived, which callers must assert first.
    httplib::Result get(const std::string& path) const
    {
        return clientOf(server)->Get(path.c_str(), {{"Authorization", "Bearer " + token}});
    }

    testing_support::LocalServer server;
    std::string token;
};

// Follows the standard data into the file row by row, then uses the checker in both directions:
// the export passes, and the same export with one row removed does not.
TEST_F(AgsExportTest, WritesTheInvestigationsHolesAndPassesTheCheck)
{
    const auto res = get("/api/v1/investigations/" + investigation + "/ags");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string& text = res->body;
    std::vector<std::string> groups;
    // The searched text "GROUP"," is 9 characters long with its quotes and comma, so the group
    // name starts at at + 9, and four characters are taken. Searching on from at + 1 moves past
    // the match just found. The list is compared in order, so a group out of place fails as well
    // as a missing one.
    for (size_t at = text.find("\"GROUP\",\""); at != std::string::npos; at = text.find("\"GROUP\",\"", at + 1))
        groups.push_back(text.substr(at + 9, 4));
    EXPECT_EQ(groups, (std::vector<std::string>{"PROJ", "TRAN", "UNIT", "TYPE", "ABBR", "LOCA", "GEOL", "SAMP", "ISPT"}));
    // The codes written under the pick-list headings are the ABBR group's rows.
    for (const char* row : {"\"DATA\",\"LOCA_TYPE\",\"BH\",\"Borehole\"", "\"DATA\",\"LOCA_TYPE\",\"TP\",\"Trial pit/trench\"",
                            "\"DATA\",\"SAMP_TYPE\",\"D\",\"Small disturbed sample\""})
        EXPECT_NE(text.find(row), std::string::npos) << row;
    EXPECT_NE(text.find("\"LOCA_TYPE\""), std::string::npos);
    // A hole without a final depth is written without one, not with 0.00.
    EXPECT_NE(text.find("\"DATA\",\"TP02\",\"TP\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n"), std::string::npos);
    // The quotes inside the name are doubled, as AGS fields require, so Bridge "North" ends in
    // three quotes: two for the one in the name and one that closes the field. The first field is
    // the investigation's number J1234, not the project's P-12.
    EXPECT_NE(text.find("\"DATA\",\"J1234\",\"Bridge \"\"North\"\"\",\"\",\"Roads\",\"\",\"\",\"\"\r\n"), std::string::npos);
    // Numbers are written with two decimals whatever was entered: 330512.456 is rounded to
    // 330512.46 and a depth of 8 becomes 8.00. The start time keeps its date only.
    EXPECT_NE(text.find("\"DATA\",\"BH01\",\"BH\",\"330512.46\",\"6250100.00\",\"12.30\",\"\",\"8.00\",\"2026-03-02\""),
              std::string::npos);
    EXPECT_NE(text.find("\"DATA\",\"TP02\",\"TP\""), std::string::npos);
    // The line break in the description comes out as a space, since a row of the file must stay on
    // one line.
    EXPECT_NE(text.find("\"DATA\",\"BH01\",\"0.00\",\"1.50\",\"Silty CLAY, firm, brown\""), std::string::npos);
    // "disturbed" is written as its code D, and as the sample has no ID of its own, one is made
    // from hole and number: BH01-D1.
    EXPECT_NE(text.find("\"DATA\",\"BH01\",\"1.00\",\"D1\",\"D\",\"BH01-D1\",\"1.45\""), std::string::npos);
    EXPECT_NE(text.find("\"DRAFT\",\"4.1.1\""), std::string::npos) << "the version the project's options default to";
    EXPECT_NE(text.find("\"DATA\",\"BH01\",\"1.50\",\"14\",\"4,6,8 N=14\""), std::string::npos);
    // The penetrometer test at 0.5 m is the only value pushed that would be written as 0.50, so
    // its absence shows the test was left out. Another depth ending that way, even 10.50, would
    // break this search.
    EXPECT_EQ(text.find("0.50"), std::string::npos) << "only SPT tests are written";
    // and the answer says what is not in the file.
    EXPECT_EQ(res->get_header_value("Ags-Left-Out"), "Not in the file: 1 test of type hand_penetrometer.");
    const auto report = server::checkAgsText(text);
    EXPECT_EQ(report["count"], 0) << report.dump(2) << "\n" << text;
    // Had a code gone out without its ABBR row, the check would say so.
    std::string without = text;
    const std::string pitRow = "\"DATA\",\"LOCA_TYPE\",\"TP\",\"Trial pit/trench\"\r\n";
    // Guards the next line, where erase would throw if the position were npos. The row is taken
    // out together with its line end so that no blank line is left in the group.
    ASSERT_NE(without.find(pitRow), std::string::npos);
    without.erase(without.find(pitRow), pitRow.size());
    const std::string broken = server::checkAgsText(without).dump();
    // The answer is searched as dumped JSON, in which quotes inside a message are escaped, so the
    // expected text needs a backslash before each of them.
    EXPECT_NE(broken.find("The abbreviation \\\"TP\\\" under \\\"LOCA_TYPE\\\" is not in the ABBR group."), std::string::npos)
        << broken;
}

// Holes as an AGS file brought them in: what the file left out stays out, what it gave
// goes back as it gave it.
TEST_F(AgsExportTest, WritesNothingTheRowsDoNotHold)
{
    const std::string nz = "7a000000-0000-4000-8000-000000000021", log = "7a000000-0000-4000-8000-000000000022";
    const std::string bare = "7a000000-0000-4000-8000-000000000023", sampled = "7a000000-0000-4000-8000-000000000024";
    // The first hole has no type and the second one came with the code WS, which must win over the
    // code for a plain borehole. The samples go through the possible sources in turn: a code from
    // the file, no type at all, a type whose file gave no code, and two samples alike in depth and
    // number.
    const Json operations = Json::array({
        create("projects", nz, "", {{"name", "Rail"}, {"log_options", {{"ags_edition", "nz"}}}}),
        create("geo_subsurface_investigations", log, nz, {{"title", "Upload"}}),
        create("geo_subsurface_locations", bare, log, {{"identifier", "R0001"}, {"ags_project_id", "20150810t"}}),
        create("geo_subsurface_locations", sampled, log,
            {{"identifier", "R0002"}, {"location_type", "borehole"}, {"ags_project_id", "20150810t"},
             {"ags_type", {{"code", "WS"}, {"type", "borehole"}, {"description", "Window sample"}}}}),
        create("geo_subsurface_samples", "7a000000-0000-4000-8000-000000000025", sampled,
            {{"top_depth", 1}, {"sample_number", "EW1"}, {"sample_type", "environmental"},
             {"ags_type", {{"code", "EW"}, {"type", "environmental"}}}}),
        create("geo_subsurface_samples", "7a000000-0000-4000-8000-000000000026", sampled,
            {{"top_depth", 2}, {"sample_number", "S2"}}),
        create("geo_subsurface_samples", "7a000000-0000-4000-8000-000000000027", sampled,
            {{"top_depth", 3}, {"sample_number", "S3"}, {"sample_type", "disturbed"}, {"ags_type", {{"type", "disturbed"}}}}),
        create("geo_subsurface_samples", "7a000000-0000-4000-8000-000000000028", sampled, {{"top_depth", 4}, {"sample_number", "S4"}}),
        create("geo_subsurface_samples", "7a000000-0000-4000-8000-000000000029", sampled, {{"top_depth", 4}, {"sample_number", "S4"}}),
    });
    // A failed ASSERT inside push() only leaves push(), so the test has to stop here itself;
    // otherwise it would go on with rows the server never took.
    ASSERT_NO_FATAL_FAILURE(push(operations));
    const auto res = get("/api/v1/investigations/" + log + "/ags");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string& text = res->body;
    // Fragments of the file and whether they must appear. The last three are codes in their quotes
    // that could come only from translating a stored type: the hole typed as a borehole has its
    // own WS, and the disturbed sample whose file gave no code stays empty instead of getting D.
    // Both S4 samples would be called R0002-S4, so the ID falls back to the sample's uuid to keep
    // it unique.
    const struct {
        const char* row;
        bool written;
    } cases[] = {
        {R"("DATA","20150810t","Rail")", true},                 // the file's PROJ_ID, over the number the server gave
        {R"("DRAFT","4.0.4")", true},                           // the version of AGS4 NZ
        {R"("DATA","R0001","","")", true},                      // no type was ever given
        {R"("DATA","R0002","WS")", true},                       // the file's code
        {R"("DATA","LOCA_TYPE","WS","Window sample")", true},   // the file's own description
        {R"("DATA","SAMP_TYPE","EW","Water sample for environmental testing")", true}, // the standard's
        {R"("DATA","R0002","2.00","S2","","R0002-S2")", true},  // a sample of no type, its SAMP_ID made of hole and number
        {R"("DATA","R0002","3.00","S3","","R0002-S3")", true},  // one its file gave none
        {R"("DATA","R0002","4.00","S4","","7a000000-0000-4000-8000-000000000028")", true}, // keys that repeat
        {R"("BH")", false},
        {R"("D")", false},
        {R"("ES")", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text.find(c.row) != std::string::npos, c.written) << c.row << "\n" << text;
    // Rows with empty types and made-up IDs must still form a valid file, so the checker has the
    // last word here too.
    const auto report = server::checkAgsText(text);
    EXPECT_EQ(report["count"], 0) << report.dump(2) << "\n" << text;
}

// Covers the choice of holes in the query and the ways a request is turned down. The order matters
// at the end: access is revoked last, because the token is of no use to this test afterwards.
TEST_F(AgsExportTest, ListedHolesOnlyAndRefusals)
{
    const auto one = get("/api/v1/investigations/" + investigation + "/ags?locations=" + bh2);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->status, 200);
    EXPECT_EQ(one->body.find("BH01"), std::string::npos);
    EXPECT_NE(one->body.find("\"DATA\",\"TP02\""), std::string::npos);
    // %2C is an encoded comma: the uuids travel as one comma-separated value, which the server has
    // to decode before it splits them.
    const auto both = get("/api/v1/investigations/" + investigation + "/ags?locations=" + bh1 + "%2C" + bh2);
    ASSERT_TRUE(both);
    EXPECT_NE(both->body.find("\"DATA\",\"BH01\""), std::string::npos);
    EXPECT_NE(both->body.find("\"DATA\",\"TP02\""), std::string::npos);

    // A hole is no investigation; an unknown uuid neither.
    for (const std::string& uuid : {bh1, std::string("7a000000-0000-4000-8000-0000000000ff")}) {
        const auto missing = get("/api/v1/investigations/" + uuid + "/ags");
        ASSERT_TRUE(missing);
        // The hole's uuid does exist on the server, but as another kind of row, and it gets the
        // same 404 and message as one that was never pushed.
        EXPECT_EQ(missing->status, 404);
        EXPECT_EQ(Json::parse(missing->body)["message"], "The server holds no such investigation.");
    }
    const auto anonymous = clientOf(server)->Get(("/api/v1/investigations/" + investigation + "/ags").c_str());
    ASSERT_TRUE(anonymous);
    // No token gives 401, while the once valid token of a caller whose access was taken away gives
    // 403 below.
    EXPECT_EQ(anonymous->status, 401);
    ASSERT_TRUE(server.revokeAccess("a@example.com"));
    const auto revoked = get("/api/v1/investigations/" + investigation + "/ags");
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->status, 403);
}

} // namespace

namespace {

// What a user entered or a file brought comes out again: positions in latitude and
// longitude, the file's PROJ fields where the project has none of its own, the file's
// SAMP_ID, vane and pocket penetrometer tests; and the records of no group written are
// named beside the file.
TEST_F(AgsExportTest, WhatWasEnteredOrImportedComesOutAgain)
{
    // Uses a project that has a name but no number or client, so that some fields come from the
    // project and others from what the imported file had left on the hole.
    const std::string bare = "7a000000-0000-4000-8000-000000000031", log = "7a000000-0000-4000-8000-000000000032";
    const std::string hole = "7a000000-0000-4000-8000-000000000033";
    const Json operations = Json::array({
        create("projects", bare, "", {{"name", "Rail corridor"}}),
        create("geo_subsurface_investigations", log, bare, {{"title", "Upload"}}),
        create("geo_subsurface_locations", hole, log,
            {{"identifier", "BH1"}, {"latitude", -27.4678123}, {"longitude", 153.0251389}, {"ags_project_id", "R-77"},
             {"ags_project", {{"PROJ_NAME", "From the file"}, {"PROJ_CLNT", "Transport Authority"}, {"PROJ_ENG", "Coast"}}}}),
        create("geo_subsurface_samples", "7a000000-0000-4000-8000-000000000034", hole,
            {{"top_depth", 0.5}, {"sample_number", "D1"}, {"ags_sample_id", "R77-BH1-D1"}}),
        create("geo_subsurface_tests", "7a000000-0000-4000-8000-000000000037", hole,
            {{"test_type", "VST"}, {"depth", 2}, {"result_value", 45.5}, {"result_data", {{"remoulded_strength_kpa", 20}}}}),
        create("geo_subsurface_tests", "7a000000-0000-4000-8000-000000000038", hole,
            {{"test_type", "PP"}, {"depth", 0.5}, {"result_value", 150}, {"remarks", "dry"}}),
        create("geo_subsurface_core_runs", "7a000000-0000-4000-8000-000000000035", hole, {{"top_depth", 5}, {"bottom_depth", 6}}),
        create("geo_subsurface_core_runs", "7a000000-0000-4000-8000-000000000036", hole, {{"top_depth", 6}, {"bottom_depth", 7}}),
    });
    ASSERT_NO_FATAL_FAILURE(push(operations));
    const auto res = get("/api/v1/investigations/" + log + "/ags");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const std::string& text = res->body;
    // Latitude -27.4678123 becomes degrees, minutes and seconds: 0.4678123 x 60 = 28.068738
    // minutes, and 0.068738 x 60 = 4.1243 seconds, so -27:28:04.1243. In the PROJ row the
    // project's own name stands over "From the file", while client and engineer are filled from
    // the file; the client also appears as the receiver in TRAN. The sample keeps R77-BH1-D1
    // instead of a made-up BH1-D1.
    for (const char* row : {R"("LOCA_LAT","LOCA_LON")", R"("","","-27:28:04.1243","153:01:30.5000")",
                            R"("DATA","R-77","Rail corridor","","Transport Authority","","Coast","")",
                            R"("TRAN_RECV","TRAN_DLIM")", R"("Transport Authority","|","+")",
                            R"("DATA","BH1","0.50","D1","","R77-BH1-D1")", R"("DATA","BH1","2.00","1","45.5","20","")",
                            R"("DATA","BH1","0.50","1","150","dry")"})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    // The two core runs are summed up by kind in the header, so the caller learns of records that
    // have no place in the file; the file itself does not mention them.
    EXPECT_EQ(res->get_header_value("Ags-Left-Out"), "Not in the file: 2 rows of core runs.");
    const auto report = server::checkAgsText(text);
    EXPECT_EQ(report["count"], 0) << report.dump(2) << "\n" << text;
}

} // namespace

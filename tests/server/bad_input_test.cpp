// Input the program never writes: bodies nested past the server's bound, pushed
// operations without their id or their hole, of a kind the server does not know or with a
// version that is not a whole number, members of the wrong type, uuids that are not, administrator
// texts past their length and page names that are not UTF-8. Each gets its answer and
// leaves nothing stored.
#include "server/input_limits.h"
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <set>
#include <httplib.h>
#include <nlohmann/json.hpp>

namespace {

using testing_support::clientOf;
using Json = nlohmann::json;

// Shared by every test here through SetUp. The investigation the hole belongs to goes by the same
// id with "-i" after it, which the tests below use as a parent that is not a hole and in the
// survey-import paths.
const std::string inputHole = "7e3a9b21-0000-4000-8000-00000000d001";

// `depth` arrays, one inside the other.
std::string nestedArrays(int depth)
{
    // Built as text, so a depth in the tens of thousands needs no nested Json value in the test
    // itself. A depth of 3 gives "[[[]]]".
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

// A JSON object nesting `depth` levels (the object itself is the first), as a pushed
// attribute map does.
Json nestedObjects(int depth)
{
    // Works from the inside out: each pass wraps the value so far in one more object. A depth of 2
    // gives {"v":{"v":1}}; the innermost number is not a level, and a depth of 0 gives the bare 1.
    Json value = 1;
    for (int i = 0; i < depth; ++i)
        value = Json { { "v", value } };
    return value;
}

// googletest builds a new fixture object for each test, so what one test stores is not there for
// the next. The helpers put every request through send() and read results back either through the
// API or straight from the server's database.
class BadInputTest : public ::testing::Test {
protected:
    // The hole is pushed with the admin's token, so the sign-in has to come first. A failed ASSERT
    // here keeps the test's body from running.
    void SetUp() override
    {
        ASSERT_TRUE(server.grantAdmin("office@example.com"));
        admin = testing_support::signInDevice(server, "office@example.com", "7e3a9b21-0000-4000-8000-0000000000a1", "Office");
        field = testing_support::signInDevice(server, "field@example.com", "7e3a9b21-0000-4000-8000-0000000000b2", "Phone");
        ASSERT_TRUE(testing_support::pushHole(server, admin, inputHole));
    }

    // A method other than PUT, DELETE or GET goes out as POST, and the body is dropped for DELETE
    // and GET. An empty token sends no Authorization header at all, which is how the tests make a
    // request that is not signed in. The result is empty when no answer came, so check it before
    // reading its status or body.
    httplib::Result send(const std::string& method, const std::string& path, const std::string& body,
        const std::string& token = {}) const
    {
        auto client = clientOf(server);
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        if (method == "PUT")
            return client->Put(path.c_str(), headers, body, "application/json");
        if (method == "DELETE")
            return client->Delete(path.c_str(), headers);
        if (method == "GET")
            return client->Get(path.c_str(), headers);
        return client->Post(path.c_str(), headers, body, "application/json");
    }

    // Needs a result that holds an answer. Parsing with exceptions off turns a body that is not
    // JSON into a discarded value, which is no object and so gives the empty string, as does an
    // answer without an "error" member.
    static std::string errorOf(const httplib::Result& res)
    {
        const Json body = Json::parse(res->body, nullptr, false);
        return body.is_object() ? body.value("error", std::string()) : std::string();
    }

    // The 422 answer names `field` among its errors.
    static void expectFieldError(const httplib::Result& res, const std::string& field)
    {
        // A fatal failure leaves only this helper; the calling test goes on with its next step.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 422) << res->body;
        const Json body = Json::parse(res->body, nullptr, false);
        // The order of the conditions matters: indexing a const Json by a key it lacks is
        // undefined, so "errors" is looked for before it is read.
        EXPECT_TRUE(body.is_object() && body.contains("errors") && body["errors"].contains(field)) << res->body;
    }

    // Pushes as the administrator and returns the verdicts in the order the server lists them.
    // ASSERT cannot be used in a function that returns a value, so with no answer this gives an
    // empty array, and the callers' check of the size stops them.
    Json pushAll(const Json& operations) const
    {
        const auto res = send("POST", "/api/v1/sync/push", Json { { "operations", operations } }.dump(), admin);
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
        return res ? Json::parse(res->body).at("results") : Json::array();
    }

    // Pulls afresh on each call, so it shows what the server holds now. Gives a null value when
    // the hole is not in the answer; callers check is_object() before they index it.
    Json pulledHole() const
    {
        const auto res = send("GET", "/api/v1/sync/pull", "", admin);
        const Json pulled = Json::parse(res->body);
        for (const Json& location : pulled.at("locations"))
            if (location.value("uuid", "") == inputHole)
                return location;
        return Json();
    }

    // Counts in the database file itself, opened read-only while the server runs, so rows that no
    // route would list are counted too. A table name cannot be bound as a parameter, so it is
    // joined into the statement; pass only literal names.
    int storedRows(const std::string& table) const
    {
        SQLite::Database db(server.dataFolder().toStdString() + "/server.sqlite", SQLite::OPEN_READONLY);
        SQLite::Statement count(db, "SELECT COUNT(*) FROM " + table);
        count.executeStep();
        return count.getColumn(0).getInt();
    }

    testing_support::LocalServer server;
    // The bearer tokens of the two devices. The field account is not granted administrator rights,
    // which the 403 checks rely on.
    std::string admin, field;
};

TEST_F(BadInputTest, BodiesNestedPastTheBoundAreRefusedOnEveryRouteAndTheServerKeepsServing)
{
    // 50,000 levels (100 KB), then further members.
    const std::string deep = R"({"email": "a@example.com", "x": )" + nestedArrays(50'000) + R"(, "app": "drelk"})";
    // Where signedIn is set the request carries the admin's token, so that the answer is about the
    // body and not about a missing token.
    struct Route {
        const char* method;
        std::string path;
        bool signedIn;
    };
    const std::vector<Route> routes {
        { "POST", "/api/v1/auth/email/start", false },
        { "POST", "/api/v1/auth/email/verify", false },
        { "POST", "/api/v1/auth/exchange", false },
        { "POST", "/api/v1/sync/push", true },
        { "POST", "/api/v1/media/uploads", true },
        { "POST", "/api/v1/locations/" + inputHole + "/ai-imports", true },
        { "POST", "/api/v1/ags/check", true },
        { "POST", "/api/v1/log-templates", true },
        { "PUT", "/api/v1/log-sheet-settings", true },
        { "POST", "/api/v1/material-symbols", true },
        { "PUT", "/api/v1/ground-log/project-types", true },
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(std::string(route.method) + " " + route.path);
        const auto res = send(route.method, route.path, deep, route.signedIn ? admin : std::string());
        // An empty result would mean the connection ended without an answer, as it would if the
        // deep body had brought the server down.
        ASSERT_TRUE(res) << "the server answers";
        EXPECT_EQ(res->status, 400);
        EXPECT_EQ(errorOf(res), "invalid_json");
    }

    // The bound itself: 64 levels are read, 65 are not; brackets inside texts do not count.
    struct Depth {
        std::string body;
        bool refused;
    };
    // The outer object is the first level, so maxJsonDepth - 1 arrays inside it make 64 levels and
    // maxJsonDepth arrays make 65. In the last body the escaped quote does not end the text. A
    // count that took it for the end would read the four brackets as levels, then take the quote
    // after "y" as opening a text and miss the 64 arrays behind it.
    const std::vector<Depth> depths {
        { R"({"x": )" + nestedArrays(server::maxJsonDepth - 1) + "}", false },
        { R"({"x": )" + nestedArrays(server::maxJsonDepth) + "}", true },
        { R"({"x": ")" + std::string(1000, '[') + R"("})", false },
        { R"({"x": "\"[[[[", "y": )" + nestedArrays(server::maxJsonDepth) + "}", true },
    };
    for (const Depth& d : depths) {
        const auto res = send("POST", "/api/v1/auth/email/start", d.body);
        ASSERT_TRUE(res);
        // These bodies give no email, so one that is read may still be turned down for that. Only
        // whether the error is invalid_json tells if the bound refused it.
        EXPECT_EQ(errorOf(res) == "invalid_json", d.refused) << d.body.substr(0, 80) << " → " << res->body;
    }
    EXPECT_EQ(send("POST", "/api/v1/auth/email/start", R"({"email": "still@example.com", "app": "drelk"})")->status, 200);
}

// All the operations go in one push, so the test also shows that a refused one does not keep those
// after it from being applied.
TEST_F(BadInputTest, EveryPushedOperationGetsOneVerdict)
{
    // An empty id leaves client_operation_id out altogether instead of sending an empty text.
    const auto record = [](const std::string& id, const std::string& uuid, const std::string& parent, Json attributes) {
        Json operation { { "subject_type", "geo_subsurface_samples" }, { "operation", "create" }, { "uuid", uuid },
            { "parent_uuid", parent }, { "attributes", std::move(attributes) } };
        if (!id.empty())
            operation["client_operation_id"] = id;
        return operation;
    };
    struct Case {
        const char* what;
        Json operation;
        const char* status;
        const char* field; // named in the verdict's errors
    };
    // Made without an id first, then given a number where a text belongs.
    Json numbered = record("", "s-numbered", inputHole, Json::object());
    numbered["client_operation_id"] = 5;
    // The version as a text would skip the check and lose another device's change.
    Json lostUpdate = record("op-text-version", "s-sound", inputHole, { { "sample_number", "2" } });
    // Aimed at "s-sound", which an earlier operation of the same push creates, so the row exists
    // by then and the base version is what is left to refuse.
    lostUpdate["operation"] = "update";
    lostUpdate["base_version"] = "1";
    Json unknownKind = record("op-unknown", "s-unknown", inputHole, Json::object());
    unknownKind["subject_type"] = "geo_subsurface_anything";
    // The order counts: the verdicts are matched to the cases by index, the update of "s-sound"
    // must follow its creation, and the third case is looked up by its index below. The two nested
    // attribute maps are one level past the bound and exactly at it.
    const std::vector<Case> cases {
        { "not an object", 7, "rejected_validation", "client_operation_id" },
        { "no operation id", record("", "s-no-id", inputHole, Json::object()), "rejected_validation", "client_operation_id" },
        { "an operation id that is not text", numbered, "rejected_validation", "client_operation_id" },
        { "a hole the server does not hold", record("op-orphan", "s-orphan", "no-such-hole", Json::object()),
            "rejected_validation", "parent_uuid" },
        { "a parent that is not a hole", record("op-under-log", "s-under-log", inputHole + "-i", Json::object()),
            "rejected_validation", "parent_uuid" },
        { "attributes nested past the bound",
            record("op-deep", "s-deep", inputHole, nestedObjects(server::maxAttributeDepth + 1)), "rejected_validation",
            "attributes" },
        { "attributes nested to the bound",
            record("op-bound", "s-bound", inputHole, nestedObjects(server::maxAttributeDepth)), "applied", nullptr },
        { "a sound record", record("op-sound", "s-sound", inputHole, { { "sample_number", "1" } }), "applied", nullptr },
        { "a base version that is not a whole number", lostUpdate, "rejected_validation", "base_version" },
        { "a kind of row the server does not know", unknownKind, "rejected_validation", "subject_type" },
    };
    Json operations = Json::array();
    for (const Case& c : cases)
        operations.push_back(c.operation);
    const Json results = pushAll(operations);
    // Must be fatal, as the loop below indexes the results by the number of cases.
    ASSERT_EQ(results.size(), cases.size()) << results.dump();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(results[i].value("status", ""), cases[i].status) << results[i].dump();
        // Applied cases name no field, and their verdicts are not asked for errors or a message.
        if (cases[i].field) {
            EXPECT_TRUE(results[i]["errors"].contains(cases[i].field)) << results[i].dump();
            EXPECT_FALSE(results[i].value("message", "").empty());
        }
    }
    EXPECT_EQ(results[2]["client_operation_id"], 5) << "the verdict carries the id as it came";

    const Json hole = pulledHole();
    ASSERT_TRUE(hole.is_object());
    std::set<std::string> stored;
    for (const Json& sample : hole["records"].value("samples", Json::array())) {
        stored.insert(sample.value("uuid", ""));
        // Still "1": the refused update carried "2".
        if (sample.value("uuid", "") == "s-sound") {
            EXPECT_EQ(sample.value("sample_number", ""), "1");
        }
    }
    // Compares the whole set, so a sample stored from any refused operation would show up here by
    // its uuid.
    EXPECT_EQ(stored, (std::set<std::string> { "s-bound", "s-sound" }));
    EXPECT_EQ(hole["records"].size(), 1u) << "no list of an unknown kind";
}

// A hole's attributes named as the lists a pull adds to it: the pulled hole has each list
// once, the server's, with the records and photos stored under it.
TEST_F(BadInputTest, AHoleWhoseAttributesNameThePulledListsIsPulledWithTheServersListsOnce)
{
    // The three names are given a text, a number and an object, so none has the type of the
    // server's own member. The sample pushed after them shows that the pulled "records" is the
    // server's.
    const Json operations = Json::array({
        Json { { "client_operation_id", "op-lists" }, { "subject_type", "geo_subsurface_locations" }, { "operation", "update" },
            { "uuid", inputHole },
            { "attributes", { { "records", "mine" }, { "photos", 5 }, { "references", { { "a", 1 } } } } } },
        Json { { "client_operation_id", "op-sample" }, { "subject_type", "geo_subsurface_samples" }, { "operation", "create" },
            { "uuid", "s-listed" }, { "parent_uuid", inputHole }, { "attributes", { { "sample_number", "1" } } } },
    });
    const Json results = pushAll(operations);
    ASSERT_EQ(results.size(), 2u);
    for (const Json& result : results)
        ASSERT_EQ(result.value("status", ""), "applied") << result.dump();

    const auto res = send("GET", "/api/v1/sync/pull", "", admin);
    ASSERT_TRUE(res && res->status == 200);
    // Counted in the raw body, because a parsed document keeps only one of two members with the
    // same name and would hide a doubled one. A count of one also relies on this hole being the
    // only one pulled.
    for (const char* list : { "\"records\":", "\"photos\":", "\"references\":" }) {
        size_t count = 0;
        for (size_t at = res->body.find(list); at != std::string::npos; at = res->body.find(list, at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << list << " in " << res->body;
    }
    const Json hole = pulledHole();
    ASSERT_TRUE(hole.is_object());
    ASSERT_TRUE(hole["records"].is_object()) << hole.dump();
    ASSERT_EQ(hole["records"].value("samples", Json::array()).size(), 1u) << hole.dump();
    EXPECT_EQ(hole["records"]["samples"][0].value("uuid", ""), "s-listed");
    // Empty lists, and not the 5 and the object that were pushed under these names.
    EXPECT_EQ(hole["photos"], Json::array());
    EXPECT_EQ(hole["references"], Json::array());
}

TEST_F(BadInputTest, MembersOfTheWrongTypeAreNamed)
{
    // A stored upload to commit.
    const auto announced = send("POST", "/api/v1/media/uploads",
        Json { { "subject_type", "geo_subsurface_locations" }, { "subject_uuid", inputHole }, { "mime_type", "image/jpeg" },
            { "size", 4 } }
            .dump(),
        admin);
    ASSERT_EQ(announced->status, 200) << announced->body;
    const Json upload = Json::parse(announced->body);
    const std::string url = upload["upload_url"];
    // The address in the answer is cut down to its path from "/storage/" on, as the client already
    // has the host. The four bytes match the announced size, and the type matches the announced
    // one.
    ASSERT_EQ(clientOf(server)->Put(url.substr(url.find("/storage/")).c_str(), "\xff\xd8\xff\xd9", "image/jpeg")->status, 200);
    const std::string commit = "/api/v1/media/uploads/" + upload["upload_uuid"].get<std::string>() + "/commit";

    struct Case {
        const char* method;
        std::string path;
        Json body;
        const char* field;
    };
    // The commits cover a number, an array, an object, a text far too long, a short text that is
    // no uuid, and one of the right shape whose last character, g, is no hexadecimal digit. The
    // last settings case pairs a sound footnote with a wrong template, to show that the sound half
    // is not stored either.
    const std::vector<Case> cases {
        { "POST", commit, { { "photo_uuid", 5 } }, "photo_uuid" },
        { "POST", commit, { { "photo_uuid", Json::array({ "p" }) } }, "photo_uuid" },
        { "POST", commit, { { "kind", "field_sheet" }, { "reference_uuid", Json::object() } }, "reference_uuid" },
        { "POST", commit, { { "photo_uuid", std::string(100'000, 'a') } }, "photo_uuid" },
        { "POST", commit, { { "photo_uuid", "p-1" } }, "photo_uuid" },
        { "POST", commit, { { "kind", "field_sheet" }, { "reference_uuid", "7e3a9b21-0000-4000-8000-00000000d00g" } }, "reference_uuid" },
        { "PUT", "/api/v1/log-sheet-settings", { { "footnote", nullptr } }, "footnote" },
        { "PUT", "/api/v1/log-sheet-settings", { { "template", nullptr } }, "template" },
        { "PUT", "/api/v1/log-sheet-settings", { { "footnote", "Logged by" }, { "template", 3 } }, "template" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body.dump());
        expectFieldError(send(c.method, c.path, c.body.dump(), admin), c.field);
    }
    // Nothing was stored: the photo row is still to be made, the settings are the defaults.
    const auto settings = send("GET", "/api/v1/log-sheet-settings", "", admin);
    EXPECT_EQ(Json::parse(settings->body)["footnote"], "");
    // The same upload can still be committed once the uuid is sound, so the refused commits did
    // not use it up.
    EXPECT_EQ(send("POST", commit, Json { { "photo_uuid", "7e3a9b21-0000-4000-8000-00000000f001" } }.dump(), admin)->status, 200);
}

TEST_F(BadInputTest, AdministratorRoutesCheckTheTokenBeforeTheBodyAndBoundTheirTexts)
{
    // No step here makes a template or a symbol with these ids; the expected 401 and 403 do not
    // depend on their existence.
    const std::string someTemplate = "/api/v1/log-templates/00000000-0000-4000-8000-000000000000";
    const std::string someSymbol = "/api/v1/material-symbols/00000000-0000-4000-8000-000000000000";
    struct Route {
        const char* method;
        std::string path;
    };
    const std::vector<Route> routes {
        { "POST", "/api/v1/log-templates" }, { "PUT", someTemplate }, { "DELETE", someTemplate },
        { "PUT", "/api/v1/log-sheet-settings" }, { "POST", "/api/v1/material-symbols" }, { "PUT", someSymbol },
        { "PUT", "/api/v1/ground-log/project-types" },
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(std::string(route.method) + " " + route.path);
        // The body is broken on purpose: a route that read it before the token would answer about
        // the JSON. The three requests go from no token through an unknown one to a valid one
        // without administrator rights.
        EXPECT_EQ(send(route.method, route.path, "{not json")->status, 401);
        EXPECT_EQ(send(route.method, route.path, "{not json", "no-such-token")->status, 401);
        EXPECT_EQ(send(route.method, route.path, "{not json", field)->status, 403);
    }

    const Json document { { "pages", Json::array() } };
    const auto named = [&](const std::string& name) { return Json { { "name", name }, { "document", document } }; };
    const std::string longest(server::maxAdminNameLength, 'n');
    // Twice as many bytes as the bound but exactly as many characters, so a limit counted in bytes
    // would refuse it.
    std::string wide;
    for (size_t i = 0; i < server::maxAdminNameLength; ++i)
        wide += "é"; // two bytes, one character
    struct Text {
        const char* what;
        const char* method;
        std::string path;
        Json body;
        const char* field; // none: accepted
    };
    // Texts inside a document or a header field are bounded as well, and the error then names the
    // top-level member that holds them. Each accepted case sits exactly at its bound and its
    // refused counterpart is one character longer.
    const std::vector<Text> texts {
        { "a name at the bound", "POST", "/api/v1/log-templates", named(longest), nullptr },
        { "a name at the bound in two-byte characters", "POST", "/api/v1/log-templates", named(wide), nullptr },
        { "a name past the bound", "POST", "/api/v1/log-templates", named(longest + "n"), "name" },
        { "a 900,000-character name", "POST", "/api/v1/log-templates", named(std::string(900'000, 'n')), "name" },
        { "a document text past the bound", "POST", "/api/v1/log-templates",
            Json { { "name", "T" }, { "document", { { "title", std::string(server::maxAdminTextLength + 1, 't') } } } },
            "document" },
        { "a symbol name past the bound", "POST", "/api/v1/material-symbols",
            Json { { "code", "clay-x" }, { "name", longest + "n" } }, "name" },
        { "a footnote at the bound", "PUT", "/api/v1/log-sheet-settings",
            Json { { "footnote", std::string(server::maxAdminTextLength, 'f') } }, nullptr },
        { "a footnote past the bound", "PUT", "/api/v1/log-sheet-settings",
            Json { { "footnote", std::string(server::maxAdminTextLength + 1, 'f') } }, "footnote" },
        { "a header label past the bound", "PUT", "/api/v1/log-sheet-settings",
            Json { { "header_fields", { { { "label", std::string(server::maxAdminTextLength + 1, 'h') } } } } },
            "header_fields" },
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.what);
        const auto res = send(t.method, t.path, t.body.dump(), admin);
        ASSERT_TRUE(res);
        if (t.field) {
            expectFieldError(res, t.field);
        } else {
            EXPECT_LT(res->status, 300) << res->body;
        }
    }
    const auto listed = send("GET", "/api/v1/log-templates", "", admin);
    // The two are the names at the bound, in one-byte and in two-byte characters; a server just
    // started is expected to list none of its own.
    EXPECT_EQ(Json::parse(listed->body)["templates"].size(), 2u) << "only the templates within the bounds were made";
}

// A form's parts are bounded: one part past the bound is refused before it is parsed,
// with nothing stored; a form at the bound is read (and then judged by its route).
TEST_F(BadInputTest, AFormOfMorePartsThanTheBoundIsRefused)
{
    const std::string base = "/api/v1/investigations/" + inputHole + "-i/survey-imports";
    // Sends the given number of note parts and one image after them, so the form has parts + 1 in
    // all.
    const auto upload = [&](size_t parts) {
        httplib::MultipartFormDataItems items;
        for (size_t i = 0; i < parts; ++i)
            items.push_back({ "note", "x", "", "" });
        items.push_back({ "images[]", "not a photo", "BH01.jpg", "image/jpeg" });
        return clientOf(server)->Post(base.c_str(), { { "Authorization", "Bearer " + field } }, items);
    };
    // With the image this is one part more than the bound; the call further down, with one note
    // fewer, lands exactly on it.
    const auto over = upload(server::maxMultipartParts);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->status, 413) << over->body;
    EXPECT_EQ(Json::parse(over->body).value("error", ""), "payload_too_large");
    // Has to be read before the form at the bound is sent, as that one does store an import.
    EXPECT_EQ(storedRows("survey_imports"), 0);
    const auto atBound = upload(server::maxMultipartParts - 1);
    ASSERT_TRUE(atBound);
    EXPECT_EQ(atBound->status, 201) << atBound->body;
}

TEST_F(BadInputTest, ASurveyPageNamedWithBytesThatAreNotUtf8IsRefusedAndNothingIsStored)
{
    const std::string base = "/api/v1/investigations/" + inputHole + "-i/survey-imports";
    const auto upload = [&](const std::string& name) {
        httplib::MultipartFormDataItems items { { "images[]", "not a photo", name, "image/jpeg" } };
        return clientOf(server)->Post(base.c_str(), { { "Authorization", "Bearer " + field } }, items);
    };
    // Each name is broken in its own way: a byte that UTF-8 does not use, a lead byte without its
    // continuation, an encoded surrogate, an overlong form, and a three-byte sequence cut after
    // two.
    for (const std::string name : { "BH01\xff.jpg", "\xc3\x28.jpg", "\xed\xa0\x80.jpg", "\xc0\xaf.jpg", "BH01\xe2\x82.jpg" }) {
        const auto res = upload(name);
        ASSERT_TRUE(res);
        // The error goes by "images", without the brackets of the form part's name.
        expectFieldError(res, "images");
    }
    EXPECT_EQ(storedRows("survey_imports"), 0);
    EXPECT_EQ(storedRows("survey_items"), 0);

    // Characters beyond ASCII are accepted when they are well formed, so the refusals above are
    // about the encoding alone. The import is then read back by its uuid.
    const auto sound = upload("BH01 – été.jpg");
    ASSERT_EQ(sound->status, 201) << sound->body;
    const std::string survey = Json::parse(sound->body)["survey_import"]["uuid"];
    EXPECT_EQ(send("GET", base + "/" + survey, "", field)->status, 200);
}

} // namespace

// The refusals of the sync push that leave the server's rows as they were: a new hole
// whose identifier its investigation already has, a change to a hole locked in the
// office or to a row below it, a change to a hole another device holds or to a row below
// it, and a lock or unlock by anyone but an administrator.
#include "tests/server/fixture/api_client.h"
#include "tests/server/fixture/local_server.h"

#include <functional>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

using testing_support::LocalServer;
using Json = nlohmann::json;

namespace {

// Drives the sync push of a LocalServer over HTTP and checks each refusal twice: by the verdict
// that comes back and, where rows matter, by what a later pull shows. SetUp leaves one
// administrator signed in and one hole, "bh", identified as BH01, under investigation "bh-i" of
// project "bh-p". Tests build operations as Json and send them one at a time through push();
// hole() and pull() read the server's state back with the administrator's token. GoogleTest makes
// a new fixture for each test, so no rows carry over between tests, but within a test each step
// builds on the rows, locks and claims left by the steps before it.
class SyncRefusalsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps GoogleTest from running the test body, so the tests can count on
    // a token and on the hole "bh" without checking them again.
    void SetUp() override
    {
        // The office locks and unlocks holes: this user is a workspace administrator.
        ASSERT_TRUE(server.grantAdmin("rig@example.com"));
        token = testing_support::signInDevice(server, "rig@example.com", "0b5d1f6e-2a3b-4c5d-8e9f-1a2b3c4d5e6f", "Rig");
        ASSERT_FALSE(token.empty());
        // Project "bh-p", investigation "bh-i" and the hole "bh" under it.
        ASSERT_TRUE(testing_support::pushHole(server, token, "bh"));
        // The identifier tests compare against this BH01. It is set by an update after the hole is
        // made, so the tests start from a hole that has already been changed once.
        ASSERT_TRUE(testing_support::pushUpdate(server, token, "geo_subsurface_locations", "bh",
                                                R"({"identifier":"BH01"})"));
    }

    // The verdict of one pushed operation, by the fixture's user unless `caller` names another.
    Json push(Json operation, const std::string& caller = {})
    {
        // The operation is taken by value, so the id goes into a copy and the caller's Json stays
        // as it was. Pushing the same Json twice therefore sends two ids, say op-3 and op-4, and
        // the second push is a new operation, not a repeat of the first.
        operation["client_operation_id"] = "op-" + std::to_string(++operations);
        // Json::array is spelled out to make a list of exactly one operation. The outer braces
        // hold a single pair of a string and a value, which nlohmann::json reads as an object with
        // the key "operations".
        const auto res = testing_support::clientOf(server)->Post("/api/v1/sync/push",
            {{"Authorization", "Bearer " + (caller.empty() ? token : caller)}}, Json{{"operations", Json::array({operation})}}.dump(),
            "application/json");
        // A refused operation still comes in an HTTP 200 answer; the refusal is in the verdict.
        // EXPECT is used because ASSERT macros need a function that returns void. With no answer
        // the result is a null Json, and calling value() on it throws, which ends the test.
        EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
        return res ? Json::parse(res->body).at("results").at(0) : Json();
    }

    // Reads as the fixture's administrator whoever pushed last, so a test with several devices
    // looks at the rows through one user's eyes.
    Json pull()
    {
        const auto res = testing_support::clientOf(server)->Get("/api/v1/sync/pull", {{"Authorization", "Bearer " + token}});
        EXPECT_TRUE(res && res->status == 200);
        return res ? Json::parse(res->body) : Json();
    }

    // Pulls anew at each call, so the result is the state after the latest push. The hole's rows
    // come inside it, grouped under "records" by kind.
    Json hole(const std::string& uuid)
    {
        const Json answer = pull();
        for (const Json& location : answer.at("locations"))
            if (location.value("uuid", "") == uuid)
                return location;
        // Null stands for a hole the pull does not list; tests use is_null() to show that a
        // refused create made nothing.
        return Json();
    }

    // Only builds the create operation; nothing is sent until it is given to push(). The
    // investigation is the scope in which the identifier must be free, so a test for another scope
    // passes its own.
    static Json newHole(const std::string& uuid, const std::string& identifier, const std::string& investigation = "bh-i")
    {
        return Json{{"subject_type", "geo_subsurface_locations"}, {"operation", "create"}, {"uuid", uuid},
                    {"parent_uuid", investigation}, {"attributes", {{"identifier", identifier}}}};
    }

    // Constructed with the fixture, before SetUp runs, so each test talks to its own server
    // instance.
    LocalServer server;
    // Bearer token of the administrator's device "Rig"; push() falls back to it when no caller is
    // named.
    std::string token;
    int operations = 0;
};

// Runs in three stages that depend on their order: spellings of an identifier in use, then the
// same identifier in another investigation, then its reuse in "bh-i" after "bh" is deleted.
TEST_F(SyncRefusalsTest, ANewHoleTakingAnIdentifierOfItsInvestigationIsRefused)
{
    struct Case {
        std::string identifier;
        bool refused;
    };
    // The match ignores case and outer spaces: " bh01 " and "Bh01" both collide with the stored
    // BH01. BH02 shows that the refusal is for the identifier and not for any second hole in the
    // investigation.
    const std::vector<Case> cases = {{"BH01", true}, {" bh01 ", true}, {"Bh01", true}, {"BH02", false}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string uuid = "new-" + std::to_string(++n);
        const Json verdict = push(newHole(uuid, c.identifier));
        if (c.refused) {
            EXPECT_EQ(verdict.value("status", ""), "conflict") << c.identifier;
            EXPECT_EQ(verdict.value("reason", ""), "identifier_taken") << c.identifier;
            EXPECT_FALSE(verdict.contains("server_record")) << "the server holds no copy of this hole";
            EXPECT_FALSE(verdict.contains("server_version"));
            EXPECT_FALSE(verdict.value("message", "").empty());
            EXPECT_TRUE(hole(uuid).is_null()) << "a refused hole is not made: " << c.identifier;
        } else {
            EXPECT_EQ(verdict.value("status", ""), "applied") << c.identifier;
        }
    }
    // The message quotes the identifier as this push spelled it, "bh01", not as the stored hole
    // has it, "BH01".
    EXPECT_EQ(push(newHole("bh01-refused", "bh01")).value("message", ""), "bh01 is already used in this investigation.");

    // Another investigation may use it, and so may a new hole once the old one is deleted.
    ASSERT_EQ(push(Json{{"subject_type", "geo_subsurface_investigations"}, {"operation", "create"}, {"uuid", "other-i"},
                        {"parent_uuid", "bh-p"}, {"attributes", Json::object()}})
                  .value("status", ""),
              "applied");
    EXPECT_EQ(push(newHole("elsewhere", "BH01", "other-i")).value("status", ""), "applied");
    ASSERT_EQ(push(Json{{"subject_type", "geo_subsurface_locations"}, {"operation", "delete"}, {"uuid", "bh"}})
                  .value("status", ""),
              "applied");
    // The same text in the same investigation was refused a few steps above as "bh01-refused"; the
    // deletion of "bh" in between is what frees it.
    EXPECT_EQ(push(newHole("again", "bh01")).value("status", ""), "applied");
}

TEST_F(SyncRefusalsTest, ChangesToALockedHoleAndItsRowsAreRefusedUnlessTheySetTheLock)
{
    // The stratum has to be stored before the lock is set: a new row under a locked hole is itself
    // refused, and the change and deletion of "s-1" below need a stored row to aim at.
    ASSERT_EQ(push(Json{{"subject_type", "geo_subsurface_strata"}, {"operation", "create"}, {"uuid", "s-1"},
                        {"parent_uuid", "bh"}, {"attributes", {{"top_depth", 0}, {"bottom_depth", 1}}}})
                  .value("status", ""),
              "applied");
    ASSERT_TRUE(testing_support::pushUpdate(server, token, "geo_subsurface_locations", "bh", R"({"is_locked":true})"));

    struct Case {
        const char* what;
        Json operation;
    };
    // The operations reach the hole by different routes: its own uuid, a parent_uuid of "bh", a
    // location_uuid among the attributes, or only the uuid of a stored row. "s-1" is sent without
    // naming its hole, so the lock must be found through the stored stratum.
    const std::vector<Case> refused = {
        {"the hole's own change",
         {{"subject_type", "geo_subsurface_locations"}, {"operation", "update"}, {"uuid", "bh"},
          {"attributes", {{"final_depth", 9.5}}}}},
        {"the hole's deletion", {{"subject_type", "geo_subsurface_locations"}, {"operation", "delete"}, {"uuid", "bh"}}},
        {"a new record", {{"subject_type", "geo_subsurface_samples"}, {"operation", "create"}, {"uuid", "sa-1"},
                          {"parent_uuid", "bh"}, {"attributes", {{"top_depth", 0.5}}}}},
        {"a stored record's change, its hole read from the server",
         {{"subject_type", "geo_subsurface_strata"}, {"operation", "update"}, {"uuid", "s-1"},
          {"attributes", {{"bottom_depth", 2}}}}},
        {"a stored record's deletion", {{"subject_type", "geo_subsurface_strata"}, {"operation", "delete"}, {"uuid", "s-1"}}},
        {"a DCP test linked by its attributes",
         {{"subject_type", "geo_subsurface_dcp_tests"}, {"operation", "create"}, {"uuid", "dcp-1"},
          {"attributes", {{"location_uuid", "bh"}}}}},
    };
    for (const Case& c : refused) {
        const Json verdict = push(c.operation);
        EXPECT_EQ(verdict.value("status", ""), "rejected_locked") << c.what;
        EXPECT_EQ(verdict.value("message", ""), "This hole is locked in the office.") << c.what;
    }
    const Json stored = hole("bh");
    // contains() on a null Json is false, so without this check the absence of final_depth below
    // would also pass if the hole itself had been deleted.
    ASSERT_TRUE(stored.is_object()) << "the locked hole is still there";
    EXPECT_FALSE(stored.contains("final_depth"));
    ASSERT_TRUE(stored["records"].contains("strata"));
    // One stratum left means that the deletion of "s-1" did not happen; its bottom_depth of 1, not
    // 2, means that the change did not either.
    EXPECT_EQ(stored["records"]["strata"].size(), 1u);
    EXPECT_EQ(stored["records"]["strata"][0].value("bottom_depth", 0), 1);
    EXPECT_FALSE(stored["records"].contains("samples"));

    // The office unlocks it (with other changes in the same operation); then changes go in.
    const Json unlock = push(Json{{"subject_type", "geo_subsurface_locations"}, {"operation", "update"}, {"uuid", "bh"},
                                  {"attributes", {{"is_locked", false}, {"status", "complete"}}}});
    // The hole is still locked when this arrives. Setting is_locked to false lets the whole
    // operation in, the new status included, as the last check of this test confirms.
    EXPECT_EQ(unlock.value("status", ""), "applied");
    // Sends the third refused operation again, the creation of sample "sa-1". The index depends on
    // the order of the list above, so inserting a case before it changes what is tested here.
    EXPECT_EQ(push(refused[2].operation).value("status", ""), "applied");
    EXPECT_EQ(hole("bh").value("status", ""), "complete");
}

// Another device's live claim holds the hole: this device's changes to it and its rows
// wait (with the holder's name) until the claim is given back; the holder's own changes
// and the office's locking and unlocking go in.
TEST_F(SyncRefusalsTest, ChangesToAHoleAnotherDeviceHoldsWaitUntilItIsGivenBack)
{
    // The last argument is the device name that the refusals below give back in held_by_device and
    // in the message.
    const std::string crew = testing_support::signInDevice(server, "crew@example.com", "0b5d1f6e-2a3b-4c5d-8e9f-00000000c4e3", "Crew");
    ASSERT_FALSE(crew.empty());
    const httplib::Headers asCrew{{"Authorization", "Bearer " + crew}};
    const auto claimed = testing_support::clientOf(server)->Post("/api/v1/locations/bh/claim", asCrew, "", "application/json");
    ASSERT_TRUE(claimed && claimed->status == 200);
    // The hole is not locked, so is_locked false changes nothing here and final_depth is the real
    // change. Carrying the flag at its present value does not earn the exemption given to an
    // actual lock or unlock, even for an administrator.
    const Json holeChange{{"subject_type", "geo_subsurface_locations"}, {"operation", "update"}, {"uuid", "bh"},
                          {"attributes", {{"final_depth", 9.5}, {"is_locked", false}}}};
    const Json newRecord{{"subject_type", "geo_subsurface_samples"}, {"operation", "create"}, {"uuid", "sa-1"},
                         {"parent_uuid", "bh"}, {"attributes", {{"top_depth", 0.5}}}};
    for (const Json& operation : {holeChange, newRecord}) {
        const Json verdict = push(operation);
        // A claim gives the same status as an office lock; the reason "held_elsewhere" is what
        // tells the two apart.
        EXPECT_EQ(verdict.value("status", ""), "rejected_locked") << verdict.dump();
        EXPECT_EQ(verdict.value("reason", ""), "held_elsewhere");
        EXPECT_EQ(verdict.value("held_by_device", ""), "Crew");
        EXPECT_EQ(verdict.value("message", ""), "This hole is held by Crew.");
    }
    EXPECT_FALSE(hole("bh").contains("final_depth"));
    EXPECT_EQ(push(Json{{"subject_type", "geo_subsurface_locations"}, {"operation", "update"}, {"uuid", "bh"},
                        {"attributes", {{"method", "auger"}}}},
                   crew)
                  .value("status", ""),
              "applied")
        << "the holder's own change";
    // Locks first and unlocks second, so each push really changes the flag and the hole ends
    // unlocked. Otherwise the pushes after the claim is given back would run into the lock.
    for (const bool locked : {true, false})
        EXPECT_EQ(push(Json{{"subject_type", "geo_subsurface_locations"}, {"operation", "update"}, {"uuid", "bh"},
                            {"attributes", {{"is_locked", locked}}}})
                      .value("status", ""),
                  "applied")
            << "the office locks and unlocks a held hole";

    const auto givenBack = testing_support::clientOf(server)->Delete("/api/v1/locations/bh/claim", asCrew);
    ASSERT_TRUE(givenBack && givenBack->status == 200);
    // The very operations refused above are sent again, so the only difference between refusal and
    // acceptance is the claim.
    for (const Json& operation : {holeChange, newRecord})
        EXPECT_EQ(push(operation).value("status", ""), "applied") << operation.dump();
    EXPECT_EQ(hole("bh").value("final_depth", 0.0), 9.5);
}

// A change that moves a row to another hole touches both: it is refused when either is
// locked or another device holds either.
TEST_F(SyncRefusalsTest, ARowMovedFromOrToALockedOrHeldHoleIsRefused)
{
    ASSERT_EQ(push(newHole("bh2", "BH02")).value("status", ""), "applied");
    // Builds a stratum operation without sending it. With "update", a hole other than the stored
    // one makes it a move; the depths equal those it was created with, so the move is the only
    // change.
    const auto stratum = [](const std::string& uuid, const std::string& hole, const char* kind) {
        return Json{{"subject_type", "geo_subsurface_strata"}, {"operation", kind}, {"uuid", uuid}, {"parent_uuid", hole},
                    {"attributes", {{"top_depth", 0}, {"bottom_depth", 1}}}};
    };
    ASSERT_EQ(push(stratum("s-bh", "bh", "create")).value("status", ""), "applied");
    ASSERT_EQ(push(stratum("s-bh2", "bh2", "create")).value("status", ""), "applied");
    const std::string crew = testing_support::signInDevice(server, "crew@example.com", "0b5d1f6e-2a3b-4c5d-8e9f-00000000c4e3", "Crew");
    ASSERT_FALSE(crew.empty());
    const httplib::Headers asCrew{{"Authorization", "Bearer " + crew}};
    // Locks or unlocks "bh" alone, as the administrator, and returns the status for the caller to
    // assert on.
    const auto lock = [this](bool locked) {
        return push(Json{{"subject_type", "geo_subsurface_locations"}, {"operation", "update"}, {"uuid", "bh"},
                         {"attributes", {{"is_locked", locked}}}})
            .value("status", "");
    };

    // The reason does two jobs: it is the value expected in the verdict and it selects how "bh" is
    // blocked. An empty one stands for the office lock, whose verdict gives no reason text.
    struct Case {
        const char* what;
        Json move;
        const char* reason;
    };
    // "bh" is the blocked hole in all four cases and "bh2" stays free, so each kind of hold is
    // tried once with the blocked hole as the source and once as the destination.
    const std::vector<Case> cases = {
        {"out of the locked hole", stratum("s-bh", "bh2", "update"), ""},
        {"into the locked hole", stratum("s-bh2", "bh", "update"), ""},
        {"out of the held hole", stratum("s-bh", "bh2", "update"), "held_elsewhere"},
        {"into the held hole", stratum("s-bh2", "bh", "update"), "held_elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool held = std::string(c.reason) == "held_elsewhere";
        if (held) {
            const auto claimed = testing_support::clientOf(server)->Post("/api/v1/locations/bh/claim", asCrew, "", "application/json");
            ASSERT_TRUE(claimed && claimed->status == 200);
        } else {
            ASSERT_EQ(lock(true), "applied");
        }
        const Json verdict = push(c.move);
        EXPECT_EQ(verdict.value("status", ""), "rejected_locked") << verdict.dump();
        EXPECT_EQ(verdict.value("reason", ""), c.reason);
        // Each round lifts its own hold, so the next case meets one kind of hold only and the
        // final move meets none.
        if (held) {
            ASSERT_EQ(testing_support::clientOf(server)->Delete("/api/v1/locations/bh/claim", asCrew)->status, 200);
        } else {
            ASSERT_EQ(lock(false), "applied");
        }
        // Each stratum is still under its own hole.
        const Json records = hole("bh")["records"];
        // Covers both directions: a move out would leave no stratum here and a move in would leave
        // two. The empty array stands in when the pull has no "strata" key, and the size is
        // asserted before the first element is read.
        ASSERT_EQ(records.value("strata", Json::array()).size(), 1u);
        EXPECT_EQ(records["strata"][0].value("uuid", ""), "s-bh");
    }
    // Free and unlocked, the holes take the move.
    EXPECT_EQ(push(cases[0].move).value("status", ""), "applied");
    // "s-bh" joins "s-bh2", which was there from the start.
    EXPECT_EQ(hole("bh2")["records"]["strata"].size(), 2u);
}

// What holds a locked hole, or one another device holds, is not deleted nor its
// investigation moved to another project (by the crew nor by the office) until the hole is
// unlocked or given back; deleting or moving what holds no such hole goes through.
TEST_F(SyncRefusalsTest, TheInvestigationAndProjectOfALockedOrHeldHoleAreNotDeletedNorMoved)
{
    const std::string crew = testing_support::signInDevice(server, "crew@example.com", "0b5d1f6e-2a3b-4c5d-8e9f-00000000c4e3", "Crew");
    // A third device does the holding, so neither the crew nor the administrator is the holder and
    // both can be refused in the loop below.
    const std::string rig2 = testing_support::signInDevice(server, "rig2@example.com", "0b5d1f6e-2a3b-4c5d-8e9f-00000000d1a2", "Rig 2");
    ASSERT_FALSE(crew.empty());
    ASSERT_FALSE(rig2.empty());
    ASSERT_EQ(push(Json{{"subject_type", "projects"}, {"operation", "create"}, {"uuid", "bh-p2"}, {"attributes", {{"name", "Other"}}}})
                  .value("status", ""),
              "applied");
    const Json deleteInvestigation{{"subject_type", "geo_subsurface_investigations"}, {"operation", "delete"}, {"uuid", "bh-i"}};
    const Json deleteProject{{"subject_type", "projects"}, {"operation", "delete"}, {"uuid", "bh-p"}};
    // The new project is named both as the parent and in the project_uuid attribute; the pull
    // later reports the investigation's place through project_uuid.
    const Json moveInvestigation{{"subject_type", "geo_subsurface_investigations"}, {"operation", "update"}, {"uuid", "bh-i"},
                                 {"parent_uuid", "bh-p2"}, {"attributes", {{"project_uuid", "bh-p2"}}}};
    const httplib::Headers asRig2{{"Authorization", "Bearer " + rig2}};
    const struct {
        const char* what;
        // An ASSERT that fails inside one of these lambdas leaves only the lambda: the failure is
        // recorded, but the test goes on to the pushes.
        std::function<void()> take, giveBack;
        const char* reason;
    } holds[] = {
        {"locked", [&] { ASSERT_TRUE(testing_support::pushUpdate(server, token, "geo_subsurface_locations", "bh", R"({"is_locked":true})")); },
         [&] { ASSERT_TRUE(testing_support::pushUpdate(server, token, "geo_subsurface_locations", "bh", R"({"is_locked":false})")); }, ""},
        {"held", [&] { ASSERT_EQ(testing_support::clientOf(server)->Post("/api/v1/locations/bh/claim", asRig2, "", "application/json")->status, 200); },
         [&] { ASSERT_EQ(testing_support::clientOf(server)->Delete("/api/v1/locations/bh/claim", asRig2)->status, 200); }, "held_elsewhere"},
    };
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.what);
        hold.take();
        // Three operations from two callers under each of two holds make twelve refusals. All can
        // run in a row because a refused one leaves the rows for the next.
        for (const Json& operation : {deleteInvestigation, deleteProject, moveInvestigation})
            for (const std::string& caller : {crew, token}) {
                const Json verdict = push(operation, caller);
                EXPECT_EQ(verdict.value("status", ""), "rejected_locked") << operation.dump();
                EXPECT_EQ(verdict.value("reason", ""), hold.reason) << operation.dump();
                EXPECT_FALSE(verdict.value("message", "").empty());
            }
        const Json rows = pull();
        // The investigation is still there and still in "bh-p", so neither its deletion nor its
        // move took effect; two projects, "bh-p" and "bh-p2", show that the project was not
        // deleted.
        ASSERT_EQ(rows["investigations"].size(), 1u);
        EXPECT_EQ(rows["investigations"][0].value("project_uuid", ""), "bh-p");
        EXPECT_EQ(rows["projects"].size(), 2u);
        hold.giveBack();
    }
    // The holder's own changes, and a change that leaves the investigation where it is, go through.
    ASSERT_EQ(testing_support::clientOf(server)->Post("/api/v1/locations/bh/claim", asRig2, "", "application/json")->status, 200);
    // Sent by the crew while "Rig 2" holds the hole: without a parent or project_uuid it does not
    // move the investigation, so the claim below it does not stand in the way.
    EXPECT_EQ(push(Json{{"subject_type", "geo_subsurface_investigations"}, {"operation", "update"}, {"uuid", "bh-i"},
                        {"attributes", {{"name", "Renamed"}}}}, crew)
                  .value("status", ""),
              "applied");
    // The same move that was refused for the other callers is accepted from the holder, and leaves
    // "bh-i" under "bh-p2" for the deletions that follow.
    EXPECT_EQ(push(moveInvestigation, rig2).value("status", ""), "applied");
    ASSERT_EQ(testing_support::clientOf(server)->Delete("/api/v1/locations/bh/claim", asRig2)->status, 200);
    EXPECT_EQ(push(deleteInvestigation, crew).value("status", ""), "applied");
    EXPECT_EQ(push(deleteProject, crew).value("status", ""), "applied");
}

// A change queued without the row's version (made before the device heard of its create)
// does not bring back a row another device deleted: it conflicts, with the deleted copy.
// Keeping one's own names the deletion's version, and then the row comes back.
TEST_F(SyncRefusalsTest, AChangeWithoutAVersionDoesNotBringBackADeletedRow)
{
    const Json sample{{"subject_type", "geo_subsurface_samples"}, {"operation", "create"}, {"uuid", "sa-1"},
                      {"parent_uuid", "bh"}, {"attributes", {{"top_depth", 0.5}}}};
    ASSERT_EQ(push(sample).value("status", ""), "applied");
    // Names version 1, that of the row just created, so the deletion is an informed one and is
    // applied. One device plays both parts in this test.
    const Json deleted = push(Json{{"subject_type", "geo_subsurface_samples"}, {"operation", "delete"}, {"uuid", "sa-1"},
                                   {"base_version", 1}});
    ASSERT_EQ(deleted.value("status", ""), "applied");
    // Not const, since the version is added later. The first push goes without base_version, which
    // is the case under test.
    Json change{{"subject_type", "geo_subsurface_samples"}, {"operation", "update"}, {"uuid", "sa-1"},
                {"attributes", {{"top_depth", 0.75}}}};
    const Json verdict = push(change);
    EXPECT_EQ(verdict.value("status", ""), "conflict") << verdict.dump();
    ASSERT_TRUE(verdict.contains("server_record"));
    // A missing deleted_at falls back to null and fails the check just as a null one does, so the
    // copy must really be marked as deleted.
    EXPECT_FALSE(verdict["server_record"].value("deleted_at", Json()).is_null());
    EXPECT_FALSE(hole("bh")["records"].contains("samples"));

    // Takes the version from the conflict itself. With it the same change, otherwise untouched, is
    // accepted and the sample returns with the new top_depth of 0.75.
    change["base_version"] = verdict.value("server_version", 0);
    EXPECT_EQ(push(change).value("status", ""), "applied");
    EXPECT_EQ(hole("bh")["records"]["samples"].at(0).value("top_depth", 0.0), 0.75);
}

} // namespace

// One hole goes through the whole table, so the cases form a sequence: unlocked for the first
// three, locked by the fourth, still locked through the next three and unlocked by the last.
TEST_F(SyncRefusalsTest, LockingIsTheAdministratorsAndALockedHoleTakesOnlyItsUnlocking)
{
    const std::string crew = testing_support::signInDevice(server, "crew@example.com", "0b5d1f6e-2a3b-4c5d-8e9f-00000000c4e3", "Crew");
    ASSERT_FALSE(crew.empty());
    const auto change = [&](const std::string& caller, const Json& attributes) {
        return push(Json{{"subject_type", "geo_subsurface_locations"}, {"operation", "update"}, {"uuid", "bh"},
                         {"attributes", attributes}},
                    caller);
    };
    struct Case {
        const char* what;
        bool byAdministrator;
        Json attributes;
        const char* status;
        // What the pull must show after the case, and so also the state in which the next case
        // starts.
        bool lockedAfter;
    };
    // For the crew the verdict depends on whether the flag would change. Trying to change it gives
    // "rejected_validation"; sending it at its present value makes an ordinary change, applied
    // with "auger" while the hole is unlocked and "rejected_locked" with final_depth 4 while it is
    // locked. The administrator's own change that keeps the lock is refused too.
    const std::vector<Case> cases = {
        {"the crew cannot lock", false, {{"is_locked", true}}, "rejected_validation", false},
        {"nor with a text for a flag", false, {{"is_locked", "yes"}}, "rejected_validation", false},
        {"the crew's change saying the hole is unlocked, as it is", false, {{"is_locked", false}, {"method", "auger"}},
         "applied", false},
        {"the office locks with a change", true, {{"is_locked", true}, {"status", "logged"}}, "applied", true},
        {"a change that keeps the lock", true, {{"is_locked", true}, {"final_depth", 3}}, "rejected_locked", true},
        {"the crew's change carrying the lock as it is", false, {{"is_locked", true}, {"final_depth", 4}}, "rejected_locked",
         true},
        {"the crew cannot unlock", false, {{"is_locked", false}}, "rejected_validation", true},
        {"the office unlocks", true, {{"is_locked", false}}, "applied", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json verdict = change(c.byAdministrator ? token : crew, c.attributes);
        EXPECT_EQ(verdict.value("status", ""), c.status) << verdict.dump();
        // The errors are looked up only for this status: verdict is const, and operator[] on a
        // const Json needs the key to exist.
        if (std::string(c.status) == "rejected_validation") {
            EXPECT_TRUE(verdict["errors"].contains("is_locked")) << verdict.dump();
        }
        // A hole without the flag counts as unlocked, so the check also holds for cases that run
        // before any lock was set.
        EXPECT_EQ(hole("bh").value("is_locked", false), c.lockedAfter);
    }
    const Json stored = hole("bh");
    // "logged" came in with the locking operation and "auger" with the crew's change before it,
    // while final_depth was sent only in the two changes refused under the lock.
    EXPECT_EQ(stored.value("status", ""), "logged");
    EXPECT_EQ(stored.value("method", ""), "auger");
    EXPECT_FALSE(stored.contains("final_depth")) << "no change went into the locked hole";
}

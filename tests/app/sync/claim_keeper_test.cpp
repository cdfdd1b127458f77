// Hole claims: one claim per burst of edits, the 409 placeholder, and the release after
// a sync run that leaves none of the hole's changes pending.

#include "app/sync/claim_keeper.h"
#include "tests/app/data/repository_fixture.h"
#include "tests/app/sync/claim_fakes.h"

#include "core/src/api_exception.h"

namespace drelk_testing {
namespace {

using namespace std::chrono_literals;

class Claims : public RepositoryTest {
protected:
    FakeEngine engine;
    FakeServer server;
    drelk::ClaimKeeper keeper{db, server.request(), engine, "Desk", "device-1", clock};

    void SetUp() override
    {
        RepositoryTest::SetUp();
        keeper.idleRelease = 600s;
        repo.onEdited = [this](const QString& hole) { awaitTask(keeper.edited(hole)); };
        addHole("h1", "i1", {{"identifier", "BH1"}}, 41);
    }
    std::vector<drelk::Claim> claims()
    {
        return awaitTask(db.call([this](kit::Connection& c) { return db.claims().select(c); }));
    }
};

TEST_F(Claims, TenEditsSendOnePostAndStoreThisDevicesClaim)
{
    for (int i = 0; i < 10; ++i)
        awaitTask(repo.saveRecord({{"top_depth", i}}, "h1", "strata"));
    EXPECT_EQ(server.count("POST"), 1);
    EXPECT_EQ(server.requests.at(0).second, "/locations/h1/claim");
    const auto stored = claims();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].uuid, "claim-1");
    EXPECT_EQ(stored[0].locationId, 41);
    EXPECT_EQ(stored[0].deviceUuid, "device-1");
    EXPECT_EQ(stored[0].deviceName, "Desk");
    EXPECT_EQ(stored[0].expiresAt->toSecsSinceEpoch(), clock.now().addSecs(600).toSecsSinceEpoch());
    EXPECT_TRUE(keeper.editing("h1"));

    // 601 s after the last edit the hole was released; the next edit claims anew.
    clock.advance(601s);
    settlePasses();
    EXPECT_FALSE(keeper.editing("h1"));
    EXPECT_EQ(keeper.releaseAfterSync(), QStringList{"h1"});
    EXPECT_EQ(engine.scheduled, std::vector<std::chrono::milliseconds>{500ms});
    awaitTask(repo.saveRecord({{"top_depth", 11}}, "h1", "strata"));
    EXPECT_EQ(server.count("POST"), 2);
    EXPECT_TRUE(keeper.releaseAfterSync().isEmpty());
}

TEST_F(Claims, RefusalMarksTheHoleHeldElsewhere)
{
    struct Case {
        Json body;
        QString name;
    };
    for (const Case& c : {Case{{{"held_by_device", "Field tablet"}, {"expires_at", "2026-01-01T01:00:00Z"}}, "Field tablet"},
                          Case{Json::object(), "another device"}}) {
        addClaim("old", 41, "device-1", std::nullopt);
        server.failure = [body = c.body] {
            throw kit::ApiException("Held", 409, QString("claim_held"), std::nullopt, std::make_shared<const Json>(body));
        };
        awaitTask(keeper.take(*row(db.locations(), "h1")));
        const auto stored = claims();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].uuid, "held-h1");
        EXPECT_EQ(stored[0].deviceUuid, "another-device");
        EXPECT_EQ(stored[0].deviceName, c.name);
        EXPECT_EQ(stored[0].expiresAt.has_value(), c.body.contains("expires_at"));
        const drelk::LocationOnDevice hole(*row(db.locations(), "h1"), stored[0], "device-1", clock.now());
        EXPECT_TRUE(hole.heldElsewhere());
        exec("DELETE FROM claims");
    }
    // No connection and other refusals leave nothing.
    for (auto failure : std::vector<std::function<void()>>{[] { throw kit::OfflineException("offline"); },
                                                          [] { throw kit::ApiException("no", 500); }}) {
        server.failure = failure;
        awaitTask(keeper.take(*row(db.locations(), "h1")));
        EXPECT_TRUE(claims().empty());
    }
}

// An edit whose claim is refused: the hole is held elsewhere at once, this device is not
// editing it (nothing to offer to release), and edits while the hold is known ask the server
// nothing (it would refuse each). Once a pull shows the hold ended, the next edit's claim
// replaces it.
TEST_F(Claims, RefusedClaimEndsTheEditingAtOnce)
{
    int told = 0;
    QObject::connect(&keeper, &drelk::ClaimKeeper::changed, [&] { ++told; });
    server.failure = [] {
        throw kit::ApiException("Held", 409, QString("claim_held"), std::nullopt,
            std::make_shared<const Json>(Json{{"held_by_device", "Field tablet"}}));
    };
    awaitTask(repo.saveRecord({{"top_depth", 0}}, "h1", "strata"));
    EXPECT_FALSE(keeper.editing("h1"));
    EXPECT_EQ(told, 2) << "editing began, then ended with the refusal";
    ASSERT_EQ(claims().size(), 1u);
    EXPECT_EQ(claims()[0].deviceName, "Field tablet");
    EXPECT_TRUE(drelk::LocationOnDevice(*row(db.locations(), "h1"), claims()[0], "device-1", clock.now()).heldElsewhere());
    awaitTask(repo.saveRecord({{"top_depth", 0.5}}, "h1", "strata"));
    EXPECT_EQ(server.count("POST"), 1);
    EXPECT_FALSE(keeper.editing("h1"));

    server.failure = nullptr;
    exec("DELETE FROM claims");
    awaitTask(repo.saveRecord({{"top_depth", 1}}, "h1", "strata"));
    EXPECT_EQ(server.count("POST"), 2);
    ASSERT_EQ(claims().size(), 1u);
    EXPECT_EQ(claims()[0].uuid, "claim-1");
    EXPECT_TRUE(keeper.editing("h1"));
}

// Changes of a hole that another device holds are held back, not sent: those saved before
// the refusal came, and every later edit while the hold is known, idle time or not. They
// wait in the review naming the holder; a claim this device then takes sends them. Another
// hole's change is left alone.
TEST_F(Claims, ChangesUnderAnotherDevicesHoldAreHeldBackUntilThisDeviceHoldsTheHole)
{
    addHole("h2", "i1", {{"identifier", "BH2"}}, 42);
    keeper.idleRelease.reset();
    awaitTask(repo.updateLocation("h2", {{"remarks", "free"}}));
    keeper.idleRelease = 600s;
    server.failure = [] {
        throw kit::ApiException("Held", 409, QString("claim_held"), std::nullopt,
            std::make_shared<const Json>(Json{{"held_by_device", "Field tablet"}}));
    };
    const QString before = awaitTask(repo.saveRecord({{"top_depth", 0}}, "h1", "strata"));
    keeper.idleRelease.reset();
    awaitTask(repo.updateLocation("h1", {{"remarks", "while held"}}));
    const auto heldBack = [this](const QString& uuid) {
        const auto queued = mutationsOf(uuid);
        if (queued.size() != 1 || queued[0].status != "rejected_locked" || !queued[0].result)
            return false;
        const Json verdict = kit::parseJson(kit::toStdString(*queued[0].result));
        return verdict == Json{{"client_operation_id", kit::toStdString(queued[0].clientOperationId)},
                               {"status", "rejected_locked"}, {"reason", "held_elsewhere"},
                               {"held_by_device", "Field tablet"}, {"message", "This hole is held by Field tablet."}};
    };
    EXPECT_TRUE(heldBack(before)) << "saved before the refusal";
    EXPECT_TRUE(heldBack("h1")) << "saved while the hold was known";
    ASSERT_EQ(mutationsOf("h2").size(), 1u);
    EXPECT_EQ(mutationsOf("h2")[0].status, "pending");

    server.failure = nullptr;
    exec("DELETE FROM claims");
    keeper.idleRelease = 600s;
    const QString after = awaitTask(repo.saveRecord({{"top_depth", 1}}, "h1", "strata"));
    for (const QString& uuid : {before, after, QString("h1")}) {
        SCOPED_TRACE(uuid.toStdString());
        ASSERT_EQ(mutationsOf(uuid).size(), 1u);
        EXPECT_EQ(mutationsOf(uuid)[0].status, "pending");
        EXPECT_FALSE(mutationsOf(uuid)[0].result);
    }
}

// Signing out gives back, without waiting for a sync, the claims of the holes being edited,
// of those waiting for release and of this device's claim rows from earlier runs; a hold
// of another device is left alone, and a failed request does not stop the rest.
TEST_F(Claims, ReleaseEverythingGivesEveryOwnClaimBackNow)
{
    addHole("h2", "i1", {{"identifier", "BH2"}}, 42);
    addHole("h3", "i1", {{"identifier", "BH3"}}, 43);
    addHole("h4", "i1", {{"identifier", "BH4"}}, 44);
    awaitTask(keeper.edited("h1"));
    awaitTask(keeper.edited("h2"));
    awaitTask(keeper.release("h2"));
    awaitTask(queue.enqueue("update", "geo_subsurface_strata", "r-pending", {{"remarks", "x"}}, {QStringLiteral("h2"), std::nullopt}));
    addClaim("earlier", 43, "device-1", std::nullopt);
    addClaim("held-h4", 44, "another-device", std::nullopt);
    server.requests.clear();
    server.failure = [this] {
        if (server.requests.size() == 1)
            throw kit::OfflineException("offline");
    };
    awaitTask(keeper.releaseEverything());
    QStringList deleted;
    for (const auto& [method, path] : server.requests)
        if (method == "DELETE")
            deleted << path;
    deleted.sort();
    EXPECT_EQ(deleted, (QStringList{"/locations/h1/claim", "/locations/h2/claim", "/locations/h3/claim"}));
    EXPECT_FALSE(keeper.editing("h1"));
    EXPECT_TRUE(keeper.releaseAfterSync().isEmpty());
    ASSERT_EQ(claims().size(), 1u);
    EXPECT_EQ(claims()[0].uuid, "held-h4");
}

TEST_F(Claims, ReleaseSendsDeleteOnlyAfterASyncThatLeavesNothingPending)
{
    awaitTask(repo.saveRecord({{"top_depth", 0}}, "h1", "strata"));
    clock.advance(600s);
    settlePasses();
    ASSERT_EQ(keeper.releaseAfterSync(), QStringList{"h1"});

    // A run still under way, or offline, or a record change still pending: no DELETE.
    engine.isSyncing = true;
    engine.notify();
    settlePasses();
    engine.isSyncing = false;
    engine.isOffline = true;
    exec("DELETE FROM mutations");
    engine.notify();
    settlePasses();
    EXPECT_EQ(server.count("DELETE"), 0);
    engine.isOffline = false;
    awaitTask(queue.enqueue("update", "geo_subsurface_strata", "r-pending", {{"remarks", "x"}}, {QStringLiteral("h1"), std::nullopt}));
    engine.notify();
    settlePasses();
    EXPECT_EQ(server.count("DELETE"), 0);
    EXPECT_EQ(keeper.releaseAfterSync(), QStringList{"h1"});

    // The run sent the change: the claim goes back and its row is removed.
    exec("DELETE FROM mutations");
    engine.notify();
    settlePasses();
    EXPECT_EQ(server.count("DELETE"), 1);
    EXPECT_EQ(server.requests.back().second, "/locations/h1/claim");
    EXPECT_TRUE(claims().empty());
    EXPECT_TRUE(keeper.releaseAfterSync().isEmpty());
}

TEST_F(Claims, HeldElsewhereOrFailedDeleteAndHolesWithoutServerId)
{
    addClaim("held-h1", 41, "another-device", std::nullopt);
    keeper.releaseWhenSynced(*row(db.locations(), "h1"));
    engine.notify();
    settlePasses();
    EXPECT_EQ(server.count("DELETE"), 0);
    EXPECT_TRUE(keeper.releaseAfterSync().isEmpty());

    exec("DELETE FROM claims");
    server.failure = [] { throw kit::OfflineException("offline"); };
    keeper.releaseWhenSynced(*row(db.locations(), "h1"));
    engine.notify();
    settlePasses();
    EXPECT_EQ(server.count("DELETE"), 1);
    EXPECT_EQ(keeper.releaseAfterSync(), QStringList{"h1"});
    // No claim row at all: the DELETE is still sent, and its success ends the waiting.
    server.failure = nullptr;
    engine.notify();
    settlePasses();
    EXPECT_EQ(server.count("DELETE"), 2);
    EXPECT_TRUE(keeper.releaseAfterSync().isEmpty());

    addHole("new", "i1", {{"identifier", "BH2"}});
    engine.scheduled.clear();
    awaitTask(keeper.edited("new"));
    EXPECT_TRUE(keeper.editing("new"));
    awaitTask(keeper.release("new"));
    EXPECT_FALSE(keeper.releaseAfterSync().contains("new"));
    EXPECT_TRUE(engine.scheduled.empty());
    EXPECT_EQ(server.count("POST"), 0);
}

TEST_F(Claims, NoIdleTimeNoClaims)
{
    keeper.idleRelease.reset();
    awaitTask(keeper.edited("h1"));
    EXPECT_FALSE(keeper.editing("h1"));
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(Claims, ReleaseAllEditingSchedulesForEachSyncedHole)
{
    addHole("h2", "i1", {{"identifier", "BH2"}}, 42);
    awaitTask(keeper.edited("h1"));
    awaitTask(keeper.edited("h2"));
    keeper.releaseAllEditing();
    settlePasses();
    EXPECT_FALSE(keeper.editing("h1"));
    EXPECT_FALSE(keeper.editing("h2"));
    EXPECT_EQ(keeper.releaseAfterSync(), (QStringList{"h1", "h2"}));
    EXPECT_EQ(engine.scheduled.size(), 2u);
}

} // namespace
} // namespace drelk_testing

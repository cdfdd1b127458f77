// While a hole here is held by another device a run is asked for every 30 s, until the
// hold is gone; no run is asked for otherwise.

#include "app/sync/held_elsewhere_watch.h"
#include "tests/app/data/repository_fixture.h"
#include "tests/app/sync/claim_fakes.h"

#include "core/src/api_exception.h"

namespace drelk_testing {
namespace {

using namespace std::chrono_literals;

class HeldElsewhere : public RepositoryTest {
protected:
    FakeEngine engine;
    FakeServer server;
    drelk::ClaimKeeper keeper{db, server.request(), engine, "Desk", "device-1", clock};
    std::optional<drelk::HeldElsewhereWatch> watch;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        addHole("h1", "i1", {{"identifier", "BH1"}}, 41);
        watch.emplace(db, engine, keeper, clock);
    }
    // A run that ends, with what its pull brought.
    void runEnds()
    {
        engine.isSyncing = true;
        engine.notify();
        engine.isSyncing = false;
        engine.notify();
        settlePasses();
    }
    // The runs asked for while `seconds` pass (no run ends meanwhile, so at most one).
    size_t runsDuring(int seconds)
    {
        const size_t before = engine.scheduled.size();
        clock.advance(std::chrono::seconds(seconds));
        settlePasses();
        return engine.scheduled.size() - before;
    }
};

TEST_F(HeldElsewhere, NoRunIsAskedForWithoutALiveHoldOfAnotherDeviceOnAHoleHere)
{
    struct Case {
        const char* name;
        const char* device;
        long long hole;
        int expiresIn; // seconds from now
    };
    for (const Case& c : {Case{"this device's claim", "device-1", 41, 600},
                          Case{"another device's claim that has expired", "device-2", 41, -1},
                          Case{"another device's claim on a hole not here", "device-2", 99, 600}}) {
        SCOPED_TRACE(c.name);
        addClaim("c", c.hole, c.device, clock.now().addSecs(c.expiresIn));
        runEnds();
        EXPECT_FALSE(watch->waiting());
        EXPECT_EQ(runsDuring(70), 0u);
        exec("DELETE FROM claims");
    }
    runEnds();
    EXPECT_EQ(runsDuring(70), 0u) << "no claims at all";
}

TEST_F(HeldElsewhere, ARunEveryThirtySecondsWhileHeldStoppingWhenThePullShowsTheHoldEnded)
{
    // A refused claim stores the placeholder: the wait starts without a run having ended.
    server.failure = [] {
        throw kit::ApiException("Held", 409, QString("claim_held"), std::nullopt,
                                std::make_shared<const Json>(Json{{"held_by_device", "Field tablet"}}));
    };
    awaitTask(keeper.take(*row(db.locations(), "h1")));
    settlePasses();
    ASSERT_TRUE(watch->waiting());
    EXPECT_EQ(runsDuring(29), 0u);
    EXPECT_EQ(runsDuring(1), 1u);
    EXPECT_EQ(engine.scheduled.back(), 0ms);
    EXPECT_FALSE(watch->waiting()) << "the next wait starts when the run ends";
    EXPECT_EQ(runsDuring(40), 0u);
    runEnds();
    EXPECT_EQ(runsDuring(30), 1u);

    // A run under way when the time comes: none more, and its end starts the next wait.
    runEnds();
    engine.isSyncing = true;
    EXPECT_EQ(runsDuring(30), 0u);
    engine.isSyncing = false;
    engine.notify();
    settlePasses();
    EXPECT_TRUE(watch->waiting());
    // Out of reach of the server: no wait; the server's return brings a run of its own.
    engine.isOffline = true;
    runEnds();
    EXPECT_FALSE(watch->waiting());
    EXPECT_EQ(runsDuring(70), 0u);
    engine.isOffline = false;

    // A pull replaced the hole's claims with none: the time comes without a run, and no
    // wait follows.
    runEnds();
    exec("DELETE FROM claims");
    EXPECT_EQ(runsDuring(100), 0u);
    EXPECT_FALSE(watch->waiting());
}

} // namespace
} // namespace drelk_testing

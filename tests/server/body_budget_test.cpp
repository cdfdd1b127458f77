// The memory of request bodies: each kind of body has a pool of its own and each client a
// share of it, so that bodies without a token, or one client's, cannot take what a push,
// a sign-in or another client needs.
#include "server/http_service.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr std::size_t MB = 1024 * 1024;

TEST(BodyBudgetTest, BodiesOfOneKindOrOneClientCannotStarveAnother)
{
    const server::HttpLimits limits;
    server::BodyBudget budget(limits);
    // Large bodies without a token: one address gets its share and no more, and three fill
    // their pool.
    std::array<server::BodyShare, 4> large;
    for (size_t i = 0; i < large.size(); ++i)
        large[i].start(budget.poolFor(false, true), "10.0.0." + std::to_string(i));
    EXPECT_TRUE(large[0].hold(limits.openLargePerClient));
    EXPECT_FALSE(large[0].hold(limits.openLargePerClient + 1));
    EXPECT_TRUE(large[1].hold(limits.openLargePerClient));
    EXPECT_TRUE(large[2].hold(limits.openLargePerClient));
    EXPECT_FALSE(large[3].hold(1));
    // Small sign-in bodies, pushes and signed-in uploads each still have their own.
    server::BodyShare signIn, push, upload;
    signIn.start(budget.poolFor(false, false), "10.0.0.3");
    push.start(budget.poolFor(true, false), "user-a");
    upload.start(budget.poolFor(true, true), "user-a");
    EXPECT_TRUE(signIn.hold(limits.smallBody));
    EXPECT_TRUE(push.hold(MB));
    EXPECT_TRUE(upload.hold(limits.largePerClient));
    // One user's uploads take their share only; another user's still fit.
    server::BodyShare second, other;
    second.start(budget.poolFor(true, true), "user-a");
    other.start(budget.poolFor(true, true), "user-b");
    EXPECT_FALSE(second.hold(1));
    EXPECT_TRUE(other.hold(limits.largePerClient));
    // A body that ends gives its share back.
    large[0].release();
    EXPECT_TRUE(large[3].hold(limits.openLargePerClient));
}

} // namespace

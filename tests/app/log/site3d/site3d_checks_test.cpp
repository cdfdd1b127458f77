// The findings each open 3D view shares: who is told, what is kept, and fly-to.

#include "app/log/site3d/site3d_checks.h"

#include <gtest/gtest.h>

using namespace drelk;

TEST(Site3dChecksTest, NotifiesOnChangedMessagesAndFliesToTheCurrentHoles)
{
    Site3dChecks& checks = Site3dChecks::instance();
    int told = 0;
    const auto connection = QObject::connect(&checks, &Site3dChecks::changed, [&] { ++told; });
    EXPECT_FALSE(checks.of("p1"));
    QStringList flown;
    const auto fly = [&](const QString& hole) { flown << hole; };

    checks.publish("p1", {}, fly);
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(checks.of("p1"));
    EXPECT_TRUE(checks.of("p1")->empty());

    const ModelCheck bh1{.kind = ModelCheckKind::noLevel, .message = "BH01 has no RL.", .hole = "h1"};
    checks.publish("p1", {bh1}, fly);
    EXPECT_EQ(told, 2);
    // The same messages again tell nobody, yet the new holes are kept.
    ModelCheck moved = bh1;
    moved.hole = "h1-new";
    checks.publish("p1", {moved}, fly);
    EXPECT_EQ(told, 2);
    EXPECT_EQ(checks.of("p1")->front().hole, QString("h1-new"));
    // One more finding, or another message, tells once.
    checks.publish("p1", {moved, {.kind = ModelCheckKind::unkeyed, .message = "2 strata have no key.", .hole = {}}}, fly);
    EXPECT_EQ(told, 3);
    checks.publish("p1", {{.kind = ModelCheckKind::noLevel, .message = "BH02 has no RL.", .hole = "h2"}}, fly);
    EXPECT_EQ(told, 4);

    checks.flyTo("p1", "h2");
    checks.flyTo("p2", "h9");
    EXPECT_EQ(flown, QStringList{"h2"});
    checks.forget("p1");
    EXPECT_EQ(told, 5);
    EXPECT_FALSE(checks.of("p1"));
    checks.flyTo("p1", "h2");
    EXPECT_EQ(flown, QStringList{"h2"});
    QObject::disconnect(connection);
}

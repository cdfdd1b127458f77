#include "core/src/clock.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/sign_in_page.h"
#include "core/src/ui/sync_status_pill.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

void expectChannels(const QColor& c, double r, double g, double b)
{
    EXPECT_NEAR(c.redF() * 255, r, 0.2);
    EXPECT_NEAR(c.greenF() * 255, g, 0.2);
    EXPECT_NEAR(c.blueF() * 255, b, 0.2);
}

TEST(DesignColours, AccentSelectedAndSoftByTheme)
{
    QWidget light, dark;
    kit::applyTheme(&dark, kit::appTheme(kit::Brightness::dark));
    QWidget child(&dark);
    expectChannels(kit::themeAccent(&light), 174.6, 58.5, 10.8);
    EXPECT_EQ(kit::themeAccent(&child).rgba(), 0xFFFB923Cu);
    expectChannels(kit::themeSelected(&light), 240.5, 219.6, 211.0);
    expectChannels(kit::themeSelected(&child), 77.1, 54.0, 37.4);
    expectChannels(kit::themeSoft(&light), 250.73, 241.70, 237.99);
    expectChannels(kit::themeSoft(&child), 64.52, 36.14, 26.82);
}

TEST(DesignColours, ReadableAccentAndFallbacks)
{
    const QColor dim = QColor::fromRgba(0xFF202020);
    EXPECT_EQ(kit::readableAccent(dim).rgba(), dim.rgba());
    expectChannels(kit::readableAccent(Qt::white), 98.8, 98.8, 98.8);
    QWidget w;
    kit::AppTheme theme = kit::appTheme();
    theme.scheme.outlineVariant.reset();
    theme.scheme.onSurfaceVariant.reset();
    theme.scheme.primaryContainer.reset();
    kit::applyTheme(&w, theme);
    EXPECT_EQ(kit::themeLine(&w), theme.scheme.onBackground);
    EXPECT_EQ(kit::themeMuted(&w), theme.scheme.onSurface);
    EXPECT_EQ(kit::themeSoft(&w), theme.scheme.primary);
}

TEST(SignIn, EmailLooksValid)
{
    for (const char* good : {"a@b.co", " x.y@mail.example.com "})
        EXPECT_TRUE(kit::emailLooksValid(QString::fromUtf8(good))) << good;
    for (const char* bad : {"a@b", "@b.co", "a@.co", "a@co.", "a b@c.de", "a@@b.co", "a@b@c.de"})
        EXPECT_FALSE(kit::emailLooksValid(QString::fromUtf8(bad))) << bad;
}

TEST(SyncStatusPill, StatusTable)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    struct Case {
        kit::SyncPillState state;
        QString text;
        bool warning;
        kit::PillTap tap;
    };
    const Case cases[] = {
        {{.syncing = true, .pending = 3}, QStringLiteral("Sending 3…"), false, kit::PillTap::none},
        {{.syncing = true}, QStringLiteral("Syncing…"), false, kit::PillTap::none},
        {{.offline = true, .unresolved = 1}, QStringLiteral("1 change needs review"), true, kit::PillTap::review},
        {{.unresolved = 2}, QStringLiteral("2 changes need review"), true, kit::PillTap::review},
        {{.offline = true}, QStringLiteral("Offline · everything is saved here"), true, kit::PillTap::sync},
        {{.offline = true, .pending = 2}, QStringLiteral("Offline · 2 saved on this device"), true, kit::PillTap::sync},
        {{}, QStringLiteral("Not synced yet"), false, kit::PillTap::sync},
        {{.lastSyncedAt = now.addSecs(-90)}, QStringLiteral("Up to date · 1 min ago"), false, kit::PillTap::sync},
        {{.lastSyncedAt = now.addSecs(-25 * 3600)}, QStringLiteral("Up to date · 1 d ago"), false, kit::PillTap::sync},
        {{.lastSyncedAt = now.addSecs(-59)}, QStringLiteral("Up to date · just now"), false, kit::PillTap::sync},
        {{.pending = 4}, QStringLiteral("4 to send · tap to sync"), false, kit::PillTap::sync},
        {{.lastError = QStringLiteral("refused")}, QStringLiteral("Sync problem · tap to retry"), true, kit::PillTap::sync},
    };
    for (const Case& c : cases) {
        const kit::PillStatus status = kit::pillStatus(c.state, now);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.warning, c.warning) << c.text.toStdString();
        EXPECT_EQ(status.tap, c.tap) << c.text.toStdString();
    }
}

// The pill's age of the last run moves on as time passes, without any change of the engine.
TEST(SyncStatusPill, AgeOfTheLastRunMovesOn)
{
    kit::FakeClock clock;
    kit::SyncStatusPill pill;
    pill.display({.lastSyncedAt = clock.now()}, clock);
    struct Step {
        int seconds; // since the last run
        const char* text;
    };
    const Step steps[] = {{59, "Up to date · just now"}, {60, "Up to date · 1 min ago"},
        {120, "Up to date · 2 min ago"}, {3599, "Up to date · 59 min ago"}, {3600, "Up to date · 1 h ago"},
        {90000, "Up to date · 1 d ago"}};
    int passed = 0;
    for (const Step& step : steps) {
        clock.advance(std::chrono::seconds(step.seconds - passed));
        passed = step.seconds;
        QCoreApplication::processEvents();
        EXPECT_EQ(pill.text(), QString::fromUtf8(step.text)) << step.seconds;
    }
}

} // namespace

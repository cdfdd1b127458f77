// A change of theme in the app root's shown window fades from the old look to the new over
// 200 ms: the window has the new theme at once and the mouse reaches it through the fade;
// half-way the picture is between the two; at the end the fade has gone and the window
// shows the new theme's colours. A window not shown switches without a fade. Screenshots
// light and dark go to artefacts/ui.
#include "core/src/api.h"
#include "core/src/device_store.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/kelvorand_app.h"
#include "core/src/ui/theme_fade.h"
#include "tests/core/src/await_task.h"
#include "tests/support/screenshot.h"
#include "tests/support/settle.h"

#include <QLabel>
#include <QPointer>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

// The app root over a signed-out session, its page a label on the window's background.
struct FadingRoot {
    kit::MemoryDeviceStore store;
    kit::Api api{QStringLiteral("https://logging.example.com")};
    kit::Session session{api, store};
    kit::Preferences preferences{store};
    kit::KelvorandApp root{QStringLiteral("Kelvorand Borehole Logging"), session, preferences, nullptr,
        [](QWidget* parent) -> QWidget* {
            auto* page = new QLabel(QStringLiteral("Borehole logging"), parent);
            page->setAlignment(Qt::AlignCenter);
            return page;
        }};

    FadingRoot()
    {
        root.resize(600, 400);
        testing_support::awaitTask(session.restore());
    }
    void setMode(kit::ThemeMode mode) { kit::runDetached(preferences.setThemeMode(mode), "Theme"); }
    // The colour the window shows near its corner, fade included.
    QColor seen() { return root.grab().toImage().pixelColor(8, 8); }
};

double luminance(const QColor& colour) { return kit::relativeLuminance(colour); }

TEST(ThemeFade, FadesFromTheOldLookToTheNewThemeOver200Ms)
{
    FadingRoot app;
    app.root.show();
    ASSERT_TRUE(testing_support::settle([&] { return app.root.shown() == kit::KelvorandApp::Shown::signedOut; }));
    const QColor light = kit::appTheme(kit::Brightness::light).pageBackground;
    const QColor dark = kit::appTheme(kit::Brightness::dark).pageBackground;
    ASSERT_EQ(app.seen(), light);
    drelk::test::screenshot(app.root, QStringLiteral("ui"), QStringLiteral("theme_fade"));

    app.setMode(kit::ThemeMode::dark);
    ASSERT_TRUE(testing_support::settle([&] { return app.root.themeFade() != nullptr; }));
    QPointer<kit::ThemeFade> fade = app.root.themeFade();
    QVariantAnimation* animation = fade->animation();
    EXPECT_EQ(animation->duration(), 200);
    animation->pause();

    // The window under the fade is already dark, and takes the mouse.
    EXPECT_TRUE(kit::themeIsDark(&app.root));
    EXPECT_EQ(app.root.palette().color(QPalette::Window), dark);
    EXPECT_EQ(app.root.childAt(app.root.rect().center()), app.root.page());
    EXPECT_EQ(fade->geometry(), app.root.rect());

    animation->setCurrentTime(0);
    EXPECT_EQ(app.seen(), light) << "it starts from the old look";
    animation->setCurrentTime(100);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.5);
    const double halfway = luminance(app.seen());
    EXPECT_LT(halfway, luminance(light));
    EXPECT_GT(halfway, luminance(dark));

    animation->setCurrentTime(200);
    ASSERT_TRUE(testing_support::settle([&] { return !app.root.themeFade(); })) << "the fade ends";
    EXPECT_TRUE(!fade || !fade->isVisible());
    EXPECT_EQ(app.seen(), dark);
    drelk::test::screenshot(app.root, QStringLiteral("ui"), QStringLiteral("theme_fade_dark"));

    // Back to light, left to run by itself.
    app.setMode(kit::ThemeMode::light);
    ASSERT_TRUE(testing_support::settle([&] { return app.root.themeFade() != nullptr; }));
    ASSERT_TRUE(testing_support::settle([&] { return !app.root.themeFade(); }));
    EXPECT_EQ(app.seen(), light);
}

TEST(ThemeFade, ASwitchDuringAFadeStartsAgainFromWhatShows)
{
    FadingRoot app;
    app.root.show();
    ASSERT_TRUE(testing_support::settle([&] { return app.root.shown() == kit::KelvorandApp::Shown::signedOut; }));
    app.setMode(kit::ThemeMode::dark);
    ASSERT_TRUE(testing_support::settle([&] { return app.root.themeFade() != nullptr; }));
    QPointer<kit::ThemeFade> first = app.root.themeFade();
    first->animation()->pause();
    first->animation()->setCurrentTime(100);
    const QColor between = app.seen();

    app.setMode(kit::ThemeMode::light);
    ASSERT_TRUE(testing_support::settle([&] { return !first; })) << "one fade at a time";
    kit::ThemeFade* second = app.root.themeFade();
    ASSERT_NE(second, nullptr);
    second->animation()->pause();
    second->animation()->setCurrentTime(0);
    EXPECT_EQ(app.seen(), between);
    EXPECT_EQ(app.root.palette().color(QPalette::Window), kit::appTheme(kit::Brightness::light).pageBackground);
}

TEST(ThemeFade, AWindowNotShownSwitchesWithoutAFade)
{
    FadingRoot app;
    app.setMode(kit::ThemeMode::dark);
    ASSERT_TRUE(testing_support::settle([&] { return kit::themeIsDark(&app.root); }));
    EXPECT_EQ(app.root.themeFade(), nullptr);
    EXPECT_EQ(app.root.findChild<kit::ThemeFade*>(), nullptr);
}

} // namespace

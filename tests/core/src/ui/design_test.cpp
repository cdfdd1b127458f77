/*
 * Checks the theme's colours and numbers, the widgets painted from them, the email check and the
 * sync pill's wording. Expected values are written out here, so a changed design number must be
 * changed in these tests too. Colour helpers are asked through a widget, which finds the theme
 * applied to it or to a parent. Painted results are read back by grabbing a widget into an image
 * and comparing pixels, after the widget has been given a size and pending events have run.
 */
#include "core/src/clock.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/filled_button.h"
#include "core/src/ui/input_field.h"
#include "core/src/ui/platform_contrast.h"
#include "core/src/ui/theme_switch.h"
#include "core/src/ui/sign_in_page.h"
#include "core/src/ui/sync_status_pill.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <vector>
#include <gtest/gtest.h>

namespace {

// Compares on the 0 to 255 scale but keeps fractions, as QColor stores 16 bits a channel. The
// tolerance of 0.2 tells 174.6 from a value rounded to 175, which is 0.4 away. Alpha is not
// compared.
void expectChannels(const QColor& c, double r, double g, double b)
{
    EXPECT_NEAR(c.redF() * 255, r, 0.2);
    EXPECT_NEAR(c.greenF() * 255, g, 0.2);
    EXPECT_NEAR(c.blueF() * 255, b, 0.2);
}

TEST(DesignColours, AccentSelectedAndSoftByTheme)
{
    // No theme is applied to `light`, so its values are the defaults. The dark theme is set on the
    // parent only and read through `child`, which shows that the lookup climbs to the parent.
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
    // A colour that is dark enough comes back unchanged, while white is darkened to a grey with
    // three equal channels.
    const QColor dim = QColor::fromRgba(0xFF202020);
    EXPECT_EQ(kit::readableAccent(dim).rgba(), dim.rgba());
    expectChannels(kit::readableAccent(Qt::white), 98.8, 98.8, 98.8);
    QWidget w;
    kit::AppTheme theme = kit::appTheme();
    // These roles are optional. With them cleared before the theme is applied, the line colour
    // falls back to onBackground, the muted one to onSurface and the soft one to primary.
    theme.scheme.outlineVariant.reset();
    theme.scheme.onSurfaceVariant.reset();
    theme.scheme.primaryContainer.reset();
    kit::applyTheme(&w, theme);
    EXPECT_EQ(kit::themeLine(&w), theme.scheme.onBackground);
    EXPECT_EQ(kit::themeMuted(&w), theme.scheme.onSurface);
    EXPECT_EQ(kit::themeSoft(&w), theme.scheme.primary);
}

// The theme carries the five text styles, the filled button and the input field, in
// both brightnesses, in the colours of its roles.
TEST(AppTheme, TextStylesFilledButtonAndInputField)
{
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        const kit::AppTheme theme = kit::appTheme(brightness);
        QWidget w;
        kit::applyTheme(&w, theme);
        const kit::TextTheme& t = theme.text;
        struct Style {
            const char* name;
            // A reference into `theme.text`, so the theme must outlive the table; both live within
            // one pass of the brightness loop.
            const kit::TextStyle& style;
            double size;
            int weight;
            double spacing;
            double lineHeight;
        };
        for (const Style& c : {Style{"headline large", t.headlineLarge, 34, 700, -1.2, 0},
                 Style{"headline small", t.headlineSmall, 23, 600, 0, 0}, Style{"title medium", t.titleMedium, 18, 600, 0, 0},
                 Style{"body large", t.bodyLarge, 16, 400, 0, 1.5}, Style{"body medium", t.bodyMedium, 14, 400, 0, 1.45}}) {
            // Sizes and spacings are compared exactly, so a theme value that picked up a rounding
            // error would fail.
            EXPECT_EQ(c.style.size, c.size) << c.name;
            EXPECT_EQ(c.style.weight, c.weight) << c.name;
            EXPECT_EQ(c.style.letterSpacing, c.spacing) << c.name;
            EXPECT_EQ(c.style.lineHeight, c.lineHeight) << c.name;
            EXPECT_EQ(c.style.colour, kit::themeInk(&w)) << c.name;
        }

        const kit::FilledButtonTheme& b = theme.filledButton;
        EXPECT_EQ(b.minimumHeight, 52);
        EXPECT_EQ(b.horizontalPadding, 28);
        EXPECT_EQ(b.verticalPadding, 15);
        EXPECT_EQ(b.label.size, 16);
        EXPECT_EQ(b.label.weight, 600);
        EXPECT_EQ(b.label.letterSpacing, -0.2);
        EXPECT_EQ(b.background, kit::themeAccent(&w));
        EXPECT_EQ(b.foreground, kit::themeOnAccent(&w));
        EXPECT_EQ(b.disabledBackground, kit::themeLine(&w));
        // rgb() leaves the alpha out, so colour and opacity are checked apart. The opacity gets a
        // tolerance because a stored channel is rounded: 0.5 held in 8 bits is 128/255, about
        // 0.502.
        EXPECT_EQ(b.disabledForeground.rgb(), kit::themeMuted(&w).rgb());
        EXPECT_NEAR(b.disabledForeground.alphaF(), 0.5, 0.01);
        expectChannels(b.shadow, 174.6, 58.5, 10.8); // the light accent in both modes
        EXPECT_NEAR(b.shadow.alphaF(), 0.3, 0.01);
        // Comparing the four as one list, in the order disabled, pressed, hovered, at rest, prints
        // them all together on a failure.
        EXPECT_EQ((std::vector<double>{b.disabledElevation, b.pressedElevation, b.hoveredElevation, b.elevation}),
            (std::vector<double>{0, 0, 5, 3}));
        // The mask drops the alpha, leaving black for the pressed overlay and white for the
        // hovered one; each is laid on at 12 percent.
        EXPECT_EQ(b.pressedOverlay.rgb() & RGB_MASK, 0u);
        EXPECT_NEAR(b.pressedOverlay.alphaF(), 0.12, 0.01);
        EXPECT_EQ(b.hoveredOverlay.rgb() & RGB_MASK, 0xFFFFFFu);
        EXPECT_NEAR(b.hoveredOverlay.alphaF(), 0.12, 0.01);

        const kit::InputFieldTheme& f = theme.inputField;
        EXPECT_EQ(f.fill, kit::themeSurface(&w));
        EXPECT_EQ(f.padding, 16);
        EXPECT_EQ(f.radius, 10);
        EXPECT_EQ(f.borderWidth, 1);
        EXPECT_EQ(f.border, kit::themeLine(&w));
    }
}

// The filled button is drawn from the theme: a stadium 52 high in the accent, the line
// colour when disabled, raised 3 at rest and not at all while pressed or disabled.
TEST(AppTheme, FilledButtonDrawsTheThemesNumbers)
{
    QWidget window;
    kit::applyTheme(&window, kit::appTheme());
    auto* button = new kit::FilledButton(QStringLiteral("Continue"), [] {}, &window);
    // No layout manages the button, so it is sized by hand. Its height comes from its own hint,
    // which lets the pixel counts below check the theme's 52.
    button->resize(300, button->sizeHint().height());
    window.resize(320, 120);
    window.show();
    QCoreApplication::processEvents();
    // The pointer away from the button and the focus elsewhere: at rest.
    button->clearFocus();
    // The button covers x 0 to 299, so a pointer at x 310 is inside the window but off the button.
    // Without this move a pointer already there could raise it to 5.
    QTest::mouseMove(window.windowHandle(), QPoint(310, 110));
    QCoreApplication::processEvents();
    // Counts the pixels of exactly this colour down the column at x 40. A stadium 52 high has ends
    // of radius 26, so the column is past the curve and runs the full height. The image is in
    // device pixels, so the limits below assume a device pixel ratio of 1.
    const auto columnOf = [&](const QColor& colour) {
        const QImage image = button->grab().toImage();
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += (image.pixel(40, y) & RGB_MASK) == (colour.rgb() & RGB_MASK);
        return rows;
    };
    // Between 50 and 52 rows may match, which leaves room for a blended row at the top and at the
    // bottom edge.
    EXPECT_GE(columnOf(kit::themeAccent(&window)), 50);
    EXPECT_LE(columnOf(kit::themeAccent(&window)), 52);
    EXPECT_EQ(button->elevation(), 3);
    QTest::mouseMove(window.windowHandle(), QPoint(40, 30));
    QCoreApplication::processEvents();
    // The hover elevation means nothing unless the pointer has really arrived, so the test stops
    // here if it has not.
    ASSERT_TRUE(button->underMouse());
    EXPECT_EQ(button->elevation(), 5) << "raised under the pointer";
    // The pointer is still over the button, so this also shows that pressed takes precedence over
    // hovered.
    button->setDown(true);
    EXPECT_EQ(button->elevation(), 0);
    button->setDown(false);
    // A button without a callback is disabled; there is no separate call to disable it.
    button->setOnPressed(nullptr);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->elevation(), 0);
    EXPECT_GE(columnOf(kit::themeLine(&window)), 50);

    // The input field: filled with the surface, a hairline border in the line colour.
    auto* field = new kit::InputField(&window);
    field->resize(200, field->sizeHint().height());
    QCoreApplication::processEvents();
    const QImage image = field->grab().toImage();
    // Halfway along the top edge, clear of the corners of radius 10, the pixel belongs to the
    // border.
    EXPECT_EQ(image.pixel(100, 0) & RGB_MASK, kit::themeLine(&window).rgb() & RGB_MASK);
    EXPECT_EQ(image.pixel(100, image.height() / 2) & RGB_MASK, kit::themeSurface(&window).rgb() & RGB_MASK);
    // The sum is 50: two paddings of 16, two borders of 1 and at least 16 for the line of text.
    EXPECT_GE(field->sizeHint().height(), 16 * 2 + 2 + 16) << "16 of inner space above and below the text";
}

TEST(SignIn, EmailLooksValid)
{
    for (const char* good : {"a@b.co", " x.y@mail.example.com "})
        EXPECT_TRUE(kit::emailLooksValid(QString::fromUtf8(good))) << good;
    // Each entry breaks one rule: the domain needs a dot that is neither first nor last, something
    // must stand before the @, there is exactly one @, and no space may be inside. Spaces around
    // the address are accepted, as the second good one shows.
    for (const char* bad : {"a@b", "@b.co", "a@.co", "a@co.", "a b@c.de", "a@@b.co", "a@b@c.de"})
        EXPECT_FALSE(kit::emailLooksValid(QString::fromUtf8(bad))) << bad;
}

TEST(SyncStatusPill, StatusTable)
{
    // A fixed time makes the ages exact: 90 seconds back is one whole minute, 25 hours back is one
    // whole day.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    struct Case {
        kit::SyncPillState state;
        QString text;
        bool warning;
        kit::PillTap tap;
    };
    // Rows with several fields set fix the precedence: unresolved changes win over being offline,
    // and an untrusted server wins over both the error text and the pending count. Designated
    // initialisers must follow the order in which the state declares its fields.
    const Case cases[] = {
        {{.syncing = true, .pending = 3}, QStringLiteral("Sending 3…"), false, kit::PillTap::none},
        {{.syncing = true}, QStringLiteral("Syncing…"), false, kit::PillTap::none},
        {{.offline = true, .unresolved = 1}, QStringLiteral("1 change need review"), true, kit::PillTap::review},
        {{.unresolved = 2}, QStringLiteral("2 changes need review"), true, kit::PillTap::review},
        {{.offline = true}, QStringLiteral("Offline · everything is saved here"), true, kit::PillTap::sync},
        {{.offline = true, .pending = 2}, QStringLiteral("Offline · 2 saved on this device"), true, kit::PillTap::sync},
        {{}, QStringLiteral("Not synced yet"), false, kit::PillTap::sync},
        {{.lastSyncedAt = now.addSecs(-90)}, QStringLiteral("Up to date · 1 min ago"), false, kit::PillTap::sync},
        {{.lastSyncedAt = now.addSecs(-25 * 3600)}, QStringLiteral("Up to date · 1 d ago"), false, kit::PillTap::sync},
        {{.lastSyncedAt = now.addSecs(-59)}, QStringLiteral("Up to date · just now"), false, kit::PillTap::sync},
        {{.pending = 4}, QStringLiteral("4 to send · tap to sync"), false, kit::PillTap::sync},
        {{.lastError = QStringLiteral("refused")}, QStringLiteral("Sync problem · tap to retry"), true, kit::PillTap::sync},
        {{.untrusted = true, .lastError = QStringLiteral("Could not make a secure connection"), .pending = 2},
            QStringLiteral("Server not trusted · tap to retry"), true, kit::PillTap::sync},
    };
    for (const Case& c : cases) {
        const kit::PillStatus status = kit::pillStatus(c.state, now);
        EXPECT_EQ(status.text, c.text);
        // The expected text is streamed to name the failing row.
        EXPECT_EQ(status.warning, c.warning) << c.text.toStdString();
        EXPECT_EQ(status.tap, c.tap) << c.text.toStdString();
    }
}

// The pill's age of the last run moves on as time passes, without any change of the engine.
TEST(SyncStatusPill, AgeOfTheLastRunMovesOn)
{
    // Declared before the pill so that it is destroyed after it, as the pill goes on following the
    // clock once display() has returned.
    kit::FakeClock clock;
    kit::SyncStatusPill pill;
    pill.display({.lastSyncedAt = clock.now()}, clock);
    struct Step {
        int seconds; // since the last run
        const char* text;
    };
    // The steps sit on both sides of each change of unit: 59 and 60 seconds, 3599 and 3600. The
    // last, 90000 seconds, is 25 hours and reads as one day.
    const Step steps[] = {{59, "Up to date · just now"}, {60, "Up to date · 1 min ago"},
        {120, "Up to date · 2 min ago"}, {3599, "Up to date · 59 min ago"}, {3600, "Up to date · 1 h ago"},
        {90000, "Up to date · 1 d ago"}};
    int passed = 0;
    for (const Step& step : steps) {
        // The steps count from the last run but advance() takes a difference, so going from 120 to
        // 3599 moves the clock by 3479. Only the events run afterwards, with no second display(),
        // refresh the text.
        clock.advance(std::chrono::seconds(step.seconds - passed));
        passed = step.seconds;
        QCoreApplication::processEvents();
        EXPECT_EQ(pill.text(), QString::fromUtf8(step.text)) << step.seconds;
    }
}

// The warning orange of the platform, and its high-contrast variants when the platform
// (through the environment) asks for high contrast.
TEST(SyncStatusPill, WarningOrangeFollowsThePlatformsContrast)
{
    // The second argument selects the high-contrast variant.
    EXPECT_EQ(kit::systemOrange(false, false).rgb(), 0xFFFF9500u);
    EXPECT_EQ(kit::systemOrange(true, false).rgb(), 0xFFFF9F0Au);
    EXPECT_EQ(kit::systemOrange(false, true).rgb(), 0xFFC93400u);
    EXPECT_EQ(kit::systemOrange(true, true).rgb(), 0xFFFFB340u);

    // The environment belongs to the whole process, so the old values are kept and put back at the
    // end. The checks in between are all EXPECT, which do not leave the test early and skip that.
    const QByteArray ownBefore = qgetenv("DRELK_HIGH_CONTRAST"), gtkBefore = qgetenv("GTK_THEME");
    struct Case {
        const char* own; // DRELK_HIGH_CONTRAST, null when unset
        const char* gtk; // GTK_THEME, null when unset
        bool high;
    };
    // The program's own variable decides when it is set, so "0" overrules a high-contrast GTK
    // theme. Otherwise the theme's name decides, also with "Inverse" or a ":dark" suffix.
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"1", nullptr, true},
        {"0", "HighContrast", false},
        {nullptr, "HighContrast", true},
        {nullptr, "HighContrastInverse:dark", true},
        {nullptr, "Adwaita:dark", false},
    };
    for (const Case& c : cases) {
        // Both variables are set or cleared for each row, so nothing carries over from the row
        // before.
        c.own ? qputenv("DRELK_HIGH_CONTRAST", c.own) : qunsetenv("DRELK_HIGH_CONTRAST");
        c.gtk ? qputenv("GTK_THEME", c.gtk) : qunsetenv("GTK_THEME");
        EXPECT_EQ(kit::platformHighContrast(), c.high) << (c.own ? c.own : "-") << " " << (c.gtk ? c.gtk : "-");
    }

    // The pill paints its warning in the high-contrast orange while the platform asks for it.
    qputenv("DRELK_HIGH_CONTRAST", "1");
    kit::SyncStatusPill pill;
    pill.display({.lastError = QStringLiteral("refused")});
    pill.adjustSize();
    const QImage image = pill.grab().toImage();
    // Only exact matches count, so blended pixels at the edges of shapes are ignored. The second
    // counter shows that the ordinary orange is not mixed in.
    int high = 0, plain = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb rgb = image.pixel(x, y) & RGB_MASK;
            high += rgb == 0xC93400u;
            plain += rgb == 0xFF9500u;
        }
    EXPECT_GT(high, 0);
    EXPECT_EQ(plain, 0);
    // A null array means the variable was unset, and it is then unset again rather than left as an
    // empty string.
    ownBefore.isNull() ? qunsetenv("DRELK_HIGH_CONTRAST") : qputenv("DRELK_HIGH_CONTRAST", ownBefore);
    gtkBefore.isNull() ? qunsetenv("GTK_THEME") : qputenv("GTK_THEME", gtkBefore);
}

// The activity indicator of a run under way is a ring of radius 7 about the icon's centre.
TEST(SyncStatusPill, SpinnerOfRadiusSeven)
{
    kit::SyncStatusPill pill;
    pill.display({.syncing = true});
    pill.adjustSize();
    const QImage image = pill.grab().toImage();
    // The icon box is 14 wide from x 8, centred in the 28 high pill: its centre is (15, 14).
    // The ring reaches x 7.25 on its left, where a ring of radius 6 would leave the column
    // of x 7 bare.
    const QColor background = image.pixelColor(2, 2);
    // Column 7 must be touched and column 5 bare. A ring of radius 9 would reach x 5.25 and colour
    // column 5, so the pair bounds the radius from both sides.
    EXPECT_NE(image.pixelColor(7, 14), background);
    EXPECT_EQ(image.pixelColor(5, 14), background);
}

} // namespace

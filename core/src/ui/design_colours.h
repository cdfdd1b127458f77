#pragma once
// The program's colours by role. A theme is attached to a widget (usually the window);
// every colour function looks up the theme in effect at the widget it is given, walking
// up its parents, so a page never names a colour.

#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

class QWidget;

namespace kit {

enum class Brightness { light, dark };

// The roles of a colour scheme; roles a scheme may lack are optional.
struct ColourScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary;
    std::optional<QColor> primaryContainer;
    QColor onPrimaryContainer;
    QColor surface, onSurface;
    std::optional<QColor> onSurfaceVariant;
    QColor outline;
    std::optional<QColor> outlineVariant;
    QColor onBackground;
    QColor error, onError;
    std::optional<QColor> errorContainer, onErrorContainer;
};

// A text style of the theme: size in logical pixels, weight, letter spacing in pixels and
// line height as a multiple of the size (0: the font's own).
struct TextStyle {
    double size = 14;
    int weight = 400;
    double letterSpacing = 0;
    double lineHeight = 0;
    QColor colour;
};

// The five text styles the theme sets, all in ink.
struct TextTheme {
    TextStyle headlineLarge, headlineSmall, titleMedium, bodyLarge, bodyMedium;
};

// The theme's filled button: a stadium without a border line.
struct FilledButtonTheme {
    int minimumHeight = 52;
    int horizontalPadding = 28;
    int verticalPadding = 15;
    TextStyle label;
    QColor background, foreground;
    QColor disabledBackground, disabledForeground;
    QColor shadow;
    // Elevation by state, the first that holds: disabled, pressed, hovered, otherwise.
    double disabledElevation = 0, pressedElevation = 0, hoveredElevation = 5, elevation = 3;
    // Overlay by state, the first that holds: pressed, hovered or focused, otherwise none.
    QColor pressedOverlay, hoveredOverlay;
};

// The theme's input fields: filled, an outline of a hairline in the line colour.
struct InputFieldTheme {
    QColor fill;
    int padding = 16;
    int radius = 10;
    int borderWidth = 1;
    QColor border;
};

struct AppTheme {
    ColourScheme scheme;
    QColor pageBackground;
    QColor divider;
    QFont font; // body font; the text styles below scale it
    TextTheme text;
    FilledButtonTheme filledButton;
    InputFieldTheme inputField;
};

// Mixes a towards b by t on the real channels, alpha included, clamped to 0..1.
QColor mixColour(const QColor& a, const QColor& b, double t);
double relativeLuminance(const QColor& colour);
// Darkens the colour by steps of 10 % towards black until white text on it reads well.
QColor readableAccent(const QColor& colour);

AppTheme appTheme(Brightness brightness = Brightness::light);

// The theme's font at the style's size, weight and letter spacing.
QFont styledFont(const AppTheme& theme, const TextStyle& style);
// A style sheet of the style's colour (or the colour given), size, weight and letter
// spacing, without a background.
QString textStyleSheet(const TextStyle& style, std::optional<QColor> colour = std::nullopt);

// Styling of its own that a widget with an attached theme takes again whenever a theme is
// applied to it (the office window's style sheet), given that theme.
using ThemeStyling = std::function<void(QWidget* widget, const AppTheme& theme)>;

// What attaching a theme to a widget found and left there.
struct AttachedTheme {
    std::optional<AppTheme> replaced; // the widget's theme before, if it had one
    const ThemeStyling& styling; // the styling now kept with the widget's theme
};
// Attaches the theme to the widget in place of the one it had, with the styling given, or
// with the old theme's styling when none is given. Only records it: applyTheme
// (theme_switch.h) is what sets the widget's palette and font from it.
AttachedTheme attachTheme(QWidget* widget, const AppTheme& theme, ThemeStyling styling);
// The theme in effect at the widget: the nearest attached one, else the light theme.
const AppTheme& themeAt(const QWidget* widget);
// The theme attached to the widget itself, or null.
const AppTheme* ownTheme(const QWidget* widget);
// The brightness of the system's own colours: on Linux, of the palette that the platform
// theme gave the application before the program set its own. Read at the first call, so
// it is called before the program's first theme replaces that palette.
Brightness systemBrightness();

QColor themeInk(const QWidget* widget);
QColor themePaper(const QWidget* widget);
QColor themeLine(const QWidget* widget);
QColor themeMuted(const QWidget* widget);
QColor themeSurface(const QWidget* widget);
QColor themeAccent(const QWidget* widget);
QColor themeOnAccent(const QWidget* widget);
QColor themeSoft(const QWidget* widget);
QColor themeSelected(const QWidget* widget);
bool themeIsDark(const QWidget* widget);

// "#rrggbb" or "rgba(r,g,b,a)" for style sheets.
QString cssColour(const QColor& colour);
// A style sheet that sets only the text colour.
QString colourStyle(const QColor& colour);

} // namespace kit

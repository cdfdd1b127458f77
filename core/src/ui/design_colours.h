#pragma once
// The program's colours by role. A theme is attached to a widget (usually the window);
// every colour function looks up the theme in effect at the widget it is given, walking
// up its parents, so a page never names a colour.

#include <QColor>
#include <QFont>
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

struct AppTheme {
    ColourScheme scheme;
    QColor pageBackground;
    QColor divider;
    QFont font; // body font; the text styles below scale it
};

// Mixes a towards b by t on the real channels, alpha included, clamped to 0..1.
QColor mixColour(const QColor& a, const QColor& b, double t);
double relativeLuminance(const QColor& colour);
// Darkens the colour by steps of 10 % towards black until white text on it reads well.
QColor readableAccent(const QColor& colour);

AppTheme appTheme(Brightness brightness = Brightness::light);

// Attaches the theme to the widget (and sets its palette and style sheet basics).
void applyTheme(QWidget* widget, const AppTheme& theme);
// The theme in effect at the widget: the nearest attached one, else the light theme.
const AppTheme& themeAt(const QWidget* widget);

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

/*
 * Builds the light and dark themes, keeps a theme on a widget as a hidden child object, and
 * answers colour queries from it. A query climbs from the given widget through its parents to the
 * first holder and falls back on a shared light theme, then reads one role from what it found.
 * Attaching replaces the holder, so references into the old one end there. The remaining functions
 * turn colours and text styles into fonts and style sheet text.
 */
#include "core/src/ui/design_colours.h"

#include "core/src/ui/ui_fonts.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kit {

namespace {

const QColor seed = QColor::fromRgba(0xFFC2410C);

// Holds the theme attached to a widget, as a direct child object of it.
class ThemeHolder : public QObject {
public:
    ThemeHolder(QWidget* owner, AppTheme theme, ThemeStyling styling)
        : QObject(owner)
        , theme(std::move(theme))
        , styling(std::move(styling))
    {
        // This name is the key by which holderOf finds the holder, so no other direct child of a
        // widget may use it.
        setObjectName(QStringLiteral("drelk-theme"));
    }
    AppTheme theme;
    ThemeStyling styling;
};

ThemeHolder* holderOf(const QWidget* widget)
{
    // Searching direct children only keeps a theme attached to some inner widget from being taken
    // for this widget's own.
    return widget->findChild<ThemeHolder*>(QStringLiteral("drelk-theme"), Qt::FindDirectChildrenOnly);
}

double linear(double c)
{
    // Undoes the sRGB transfer curve, since luminance is a sum over linear light: a channel of 0.5
    // gives about 0.214. Near black the curve is a straight line.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor argb(unsigned value)
{
    return QColor::fromRgba(value);
}

} // namespace

QColor mixColour(const QColor& a, const QColor& b, double t)
{
    // The clamp keeps the channels valid for fromRgbF even when t lies outside 0..1.
    auto mix = [t](float x, float y) { return std::clamp(x * (1 - t) + y * t, 0.0, 1.0); };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
        float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

double relativeLuminance(const QColor& colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

QColor readableAccent(const QColor& colour)
{
    QColor c = colour;
    // A step keeps 90 % of each channel and leaves alpha alone, so the luminance sinks towards 0
    // and the loop ends. At 0.14 the contrast with white is 1.05 / 0.19, about 5.5. The seed
    // starts near 0.153 and needs one step, which brings it to about 0.122.
    while (relativeLuminance(c) > 0.14)
        c = mixColour(c, QColor::fromRgbF(0, 0, 0, c.alphaF()), 0.1);
    return c;
}

// The order of assignments matters: later roles are derived from earlier ones, such as
// primaryContainer from surface, and the divider and button colours dereference optionals that
// must have been set by then.
AppTheme appTheme(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    AppTheme theme;
    ColourScheme& s = theme.scheme;
    s.brightness = brightness;
    s.surface = argb(dark ? 0xFF1C1C1F : 0xFFFFFFFF);
    theme.pageBackground = argb(dark ? 0xFF121214 : 0xFFFAFAFA);
    s.onSurface = argb(dark ? 0xFFF4F4F5 : 0xFF27272A);
    s.onBackground = s.onSurface;
    s.onSurfaceVariant = argb(dark ? 0xFFA1A1AA : 0xFF71717A);
    s.outlineVariant = argb(dark ? 0xFF3F3F46 : 0xFFE4E4E7);
    s.outline = argb(dark ? 0xFF71717A : 0xFFA1A1AA);
    s.primary = dark ? argb(0xFFFB923C) : readableAccent(seed);
    s.onPrimary = argb(dark ? 0xFF18181B : 0xFFFFFFFF);
    // The factor is the share of the surface: 0.93 leaves 7 % of the seed in light mode, 0.78
    // leaves 22 % in dark mode.
    s.primaryContainer = mixColour(seed, s.surface, dark ? 0.78 : 0.93);
    s.onPrimaryContainer = s.primary;
    // Error roles as the tonal-spot scheme gives them.
    s.error = argb(dark ? 0xFFFFB4AB : 0xFFBA1A1A);
    s.onError = argb(dark ? 0xFF690005 : 0xFFFFFFFF);
    s.errorContainer = argb(dark ? 0xFF93000A : 0xFFFFDAD6);
    s.onErrorContainer = argb(dark ? 0xFFFFDAD6 : 0xFF410002);
    theme.divider = *s.outlineVariant;
    registerUiFonts();
    theme.font = QFont(QStringLiteral("Funnel Sans"));
    // The families are tried in this order for characters that the first one lacks.
    theme.font.setFamilies({QStringLiteral("Funnel Sans"), QStringLiteral("Noto Sans"),
        QStringLiteral("Kelvorand Greek"), QStringLiteral("Kelvorand Symbols")});
    theme.font.setPixelSize(14);

    const QColor ink = s.onSurface;
    theme.text = {
        .headlineLarge = {.size = 34, .weight = 700, .letterSpacing = -1.2, .colour = ink},
        .headlineSmall = {.size = 23, .weight = 600, .colour = ink},
        .titleMedium = {.size = 18, .weight = 600, .colour = ink},
        .bodyLarge = {.size = 16, .lineHeight = 1.5, .colour = ink},
        .bodyMedium = {.size = 14, .lineHeight = 1.45, .colour = ink},
    };

    FilledButtonTheme& button = theme.filledButton;
    button.label = {.size = 16, .weight = 600, .letterSpacing = -0.2, .colour = s.onPrimary};
    button.background = s.primary;
    button.foreground = s.onPrimary;
    button.disabledBackground = *s.outlineVariant;
    button.disabledForeground = *s.onSurfaceVariant;
    // Fades the button's own copy of the colour; the scheme's role stays opaque.
    button.disabledForeground.setAlphaF(0.5);
    // The light accent in both modes.
    button.shadow = readableAccent(seed);
    button.shadow.setAlphaF(0.3);
    button.pressedOverlay = QColor::fromRgbF(0, 0, 0, 0.12f);
    button.hoveredOverlay = QColor::fromRgbF(1, 1, 1, 0.12f);

    theme.inputField = {.fill = s.surface, .padding = 16, .radius = 10, .borderWidth = 1, .border = *s.outlineVariant};
    return theme;
}

QFont styledFont(const AppTheme& theme, const TextStyle& style)
{
    // Starting from the theme's font keeps its family list. A QFont has no line height, so
    // style.lineHeight is not carried over.
    QFont font = theme.font;
    font.setPixelSize(int(std::lround(style.size)));
    font.setWeight(QFont::Weight(style.weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return font;
}

QString textStyleSheet(const TextStyle& style, std::optional<QColor> colour)
{
    QString sheet = QStringLiteral("color:%1;font-size:%2px;font-weight:%3;background:transparent;")
                        .arg(cssColour(colour.value_or(style.colour))).arg(style.size).arg(style.weight);
    if (style.letterSpacing != 0)
        sheet += QStringLiteral("letter-spacing:%1px;").arg(style.letterSpacing);
    return sheet;
}

AttachedTheme attachTheme(QWidget* widget, const AppTheme& theme, ThemeStyling styling)
{
    std::optional<AppTheme> replaced;
    if (ThemeHolder* old = holderOf(widget)) {
        // The old theme is copied and its styling moved out before the delete, as both live inside
        // the old holder. Deleting it before the new one is made leaves at most one holder for
        // holderOf to find.
        replaced = old->theme;
        if (!styling)
            styling = std::move(old->styling);
        delete old;
    }
    const auto* holder = new ThemeHolder(widget, theme, std::move(styling));
    // The styling is returned as a reference into the new holder, so it is valid until the widget
    // gets another theme or is destroyed.
    return {std::move(replaced), holder->styling};
}

const AppTheme& themeAt(const QWidget* widget)
{
    // parentWidget also leads from a dialog to the window that owns it, so a dialog without a
    // theme takes its owner's. A null widget skips the loop and gets the light theme.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (const ThemeHolder* holder = holderOf(w))
            return holder->theme;
    }
    static const AppTheme light = appTheme();
    return light;
}

const AppTheme* ownTheme(const QWidget* widget)
{
    const ThemeHolder* holder = holderOf(widget);
    return holder ? &holder->theme : nullptr;
}

Brightness systemBrightness()
{
    // A static is set once, so later palette changes do not alter the answer. Lightness runs from
    // 0 to 255, and a window colour in the lower half counts as dark.
    static const Brightness brightness = QGuiApplication::palette().color(QPalette::Window).lightness() < 128
        ? Brightness::dark
        : Brightness::light;
    return brightness;
}

QColor themeInk(const QWidget* widget) { return themeAt(widget).scheme.onSurface; }
QColor themePaper(const QWidget* widget) { return themeAt(widget).pageBackground; }
QColor themeLine(const QWidget* widget)
{
    const ColourScheme& s = themeAt(widget).scheme;
    return s.outlineVariant.value_or(s.onBackground);
}
QColor themeMuted(const QWidget* widget)
{
    const ColourScheme& s = themeAt(widget).scheme;
    return s.onSurfaceVariant.value_or(s.onSurface);
}
QColor themeSurface(const QWidget* widget) { return themeAt(widget).scheme.surface; }
QColor themeAccent(const QWidget* widget) { return themeAt(widget).scheme.primary; }
QColor themeOnAccent(const QWidget* widget) { return themeAt(widget).scheme.onPrimary; }
QColor themeSoft(const QWidget* widget)
{
    const ColourScheme& s = themeAt(widget).scheme;
    return s.primaryContainer.value_or(s.primary);
}
QColor themeSelected(const QWidget* widget)
{
    // Leaves 22 % of the accent on a dark surface and 18 % on a light one.
    return mixColour(themeAccent(widget), themeSurface(widget), themeIsDark(widget) ? 0.78 : 0.82);
}
bool themeIsDark(const QWidget* widget) { return themeAt(widget).scheme.brightness == Brightness::dark; }

QString cssColour(const QColor& colour)
{
    // Opaque colours take this form too: the seed becomes rgba(194,65,12,1.000). The fixed format
    // keeps a tiny alpha from being written with an exponent.
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

QString colourStyle(const QColor& colour) { return QStringLiteral("color: %1;").arg(cssColour(colour)); }

} // namespace kit

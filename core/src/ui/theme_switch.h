#pragma once
// A switch of theme in place. A window that takes the theme of the other brightness keeps
// every view it holds (a ribbon's tab, a tree's filter and scroll, the open pages) and
// recolours them: the style sheets and palettes that views were given change each colour
// of a role of the old theme to that role's colour in the new one, views with a theme of
// their own (the office window's inside) take it again with their styling, and then every
// view is told, so that those that hold colours of their own (icons, pictures, a painter's
// colours) make them again. Views that read the colour functions when they paint need
// nothing: they are painted again.

#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QEvent>
#include <QString>
#include <functional>

namespace kit {

// Attaches the theme to the widget and sets its palette and font from it (a window's are
// the application's too).
void applyTheme(QWidget* widget, const AppTheme& theme);
// applyTheme with styling that is run now and kept for the widget's later themes. Either
// way, a widget that had a theme of the other brightness switches everything inside it in
// place (switchThemeInside).
void applyStyledTheme(QWidget* widget, const AppTheme& theme, ThemeStyling styling);

// The event that every view inside a window receives, parents before children, once the
// window's new theme is in effect at it.
QEvent::Type themeChangeEvent();

// Calls `restyle` on the view's every switch of theme (after the switch is in effect);
// the hook lives as long as the view.
void onThemeChange(QWidget* view, std::function<void()> restyle);

// Recolours the inside of `root`, which now has the theme `to`, from the theme `from`
// (applyTheme calls it when the brightness changes).
void switchThemeInside(QWidget* root, const AppTheme& from, const AppTheme& to);

// The style sheet with every colour of a role of `from` changed to that role's colour in
// `to`, its opacity kept; colours of no role stay as they are.
QString recolouredStyleSheet(const QString& sheet, const AppTheme& from, const AppTheme& to);

} // namespace kit

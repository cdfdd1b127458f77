#pragma once
// The office window's look: its three chrome colours and the compact office theme that
// the window and its dialogs put over their content.

#include "core/src/ui/design_colours.h"

#include <QColor>
#include <QFont>

class QWidget;

namespace kit {

// The chrome of the window: title bar, ribbon, the background behind the panes.
QColor officeChrome(const QWidget* context);
// The hover highlight of ribbon and quick buttons.
QColor officeHover(const QWidget* context);
// The fill of the ribbon's panel.
QColor officeRibbonPanel(const QWidget* context);

// The base font's families at a size in logical pixels (fractions kept) and a weight.
QFont sizedFont(const QFont& base, double size, int weight = 400);
// The theme font in effect at the widget, at a size and weight.
QFont themeFont(const QWidget* context, double size, int weight = 400);

struct OfficeTextStyle {
    double size;
    int weight = 400;
};

// The base theme made denser and quieter. Sizes are logical pixels.
struct OfficeTheme {
    AppTheme base;
    OfficeTextStyle bodyLarge{13}, bodyMedium{13}, bodySmall{11.5}, labelLarge{13}, labelMedium{11.5},
        titleMedium{13.5}, titleSmall{13, 600};
    OfficeTextStyle dialogTitle{17, 600}, dialogContent{13};
    OfficeTextStyle buttonLabel{13, 600};
    int buttonHeight = 32;
    int buttonPadding = 14; // left and right; text buttons use textButtonPadding
    int textButtonPadding = 10;
    int buttonRadius = 4;
    int inputPadding = 10;
    int inputRadius = 4;
    double focusedBorderWidth = 1.5;
    int dialogRadius = 8;
    int scrollBarThickness = 8;
    int tooltipWaitMs = 500;
};

OfficeTheme officeTheme(const AppTheme& base);

// Attaches the base theme to the widget and styles it and its children compactly:
// text, input fields, buttons (a default button is filled, a flat one is a text
// button, any other is outlined), dividers, scroll bars. A label whose "officeRole"
// property is "dialogTitle" takes the dialog title style.
void applyOfficeTheme(QWidget* widget, const OfficeTheme& theme);

// The style sheet of applyOfficeTheme.
QString officeStyleSheet(const OfficeTheme& theme);

} // namespace kit

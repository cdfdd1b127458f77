/*
 * Turns the theme in effect at a widget into the office look: mixed or faded colours for painted
 * chrome, fonts measured in logical pixels, and one style sheet for standard Qt widgets. The sheet
 * is a single string in which later rules refine earlier ones, so the order of appending matters.
 * Applying the theme registers a callback that builds the font and the sheet from the base theme
 * it is given.
 */
#include "core/src/office/office_theme.h"

#include "core/src/ui/theme_switch.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kit {

QColor officeChrome(const QWidget* context)
{
    return mixColour(themePaper(context), themeLine(context), 0.45);
}

QColor officeHover(const QWidget* context)
{
    QColor ink = themeInk(context);
    // At 6 % opacity the ink tints whatever is painted beneath it, so the one rule darkens under
    // dark ink and lightens under light ink.
    ink.setAlphaF(0.06f);
    return ink;
}

QColor officeRibbonPanel(const QWidget* context)
{
    return mixColour(themeSurface(context), officeChrome(context), 0.25);
}

QFont sizedFont(const QFont& base, double size, int weight)
{
    // Sizes are logical pixels; Qt takes fractional sizes only in points.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    QFont font = base;
    // With 72 points to the inch, 13 pixels at 96 dpi become 9.75 points; 96 also serves when
    // there is no screen.
    font.setPointSizeF(size * 72.0 / dpi);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont themeFont(const QWidget* context, double size, int weight)
{
    return sizedFont(themeAt(context).font, size, weight);
}

OfficeTheme officeTheme(const AppTheme& base)
{
    // Only the base is set here; sizes, paddings and radii keep the defaults of the struct.
    OfficeTheme theme{.base = base};
    return theme;
}

namespace {

QString px(double value)
{
    // Four significant digits without trailing zeros: 11.5 gives "11.5px" and 13.0 gives "13px".
    return QString::number(value, 'g', 4) + QStringLiteral("px");
}

QString font(const OfficeTextStyle& style)
{
    return QStringLiteral("font-size: %1; font-weight: %2;").arg(px(style.size)).arg(style.weight);
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

QString officeStyleSheet(const OfficeTheme& t)
{
    const ColourScheme& s = t.base.scheme;
    const QString line = cssColour(s.outlineVariant.value_or(s.onBackground));
    const QString label = cssColour(s.onSurfaceVariant.value_or(s.onSurface));
    const QString surface = cssColour(s.surface);
    const QString primary = cssColour(s.primary);
    // Qt draws borders in whole pixels: the focused border is 2 wide, its padding one less.
    const int focusWidth = int(std::ceil(t.focusedBorderWidth));
    QString css;
    // A style sheet resets the inherited text colours of the widgets it styles: they are
    // given here.
    css += QStringLiteral("QLabel, QCheckBox, QRadioButton, QGroupBox { color: %1; }\n").arg(cssColour(s.onSurface));
    css += QStringLiteral("QCheckBox:disabled, QRadioButton:disabled { color: %1; }\n")
               .arg(cssColour(withAlpha(s.onSurface, 0.38)));
    css += QStringLiteral("QLabel[officeRole=\"dialogTitle\"] { %1 }\n").arg(font(t.dialogTitle));
    css += QStringLiteral("QLabel[officeRole=\"fieldLabel\"] { color: %1; font-size: 13px; }\n").arg(label);
    css += QStringLiteral("QLabel[officeRole=\"helper\"] { color: %1; font-size: 11.5px; }\n").arg(label);
    const QString inputs = QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit");
    // The first arg fills %1 to %3 together and each later one the lowest number left, so the text
    // colour, %6, is passed last although it stands early in the rule.
    css += QStringLiteral("%1 { background: %2; color: %6; border: 1px solid %3; border-radius: %4px; padding: %5px; }\n")
               .arg(inputs, surface, line)
               .arg(t.inputRadius)
               .arg(t.inputPadding - 1)
               .arg(cssColour(s.onSurface));
    // Inputs that cannot be edited (a locked hole's) read as such: muted text on a faint
    // wash, as disabled buttons have.
    QString disabled = inputs;
    // A state applies to one selector of a list, not to the whole list. The replacement adds it to
    // each name before a comma, and the ":disabled" after %1 below covers the last name.
    disabled.replace(QStringLiteral(","), QStringLiteral(":disabled,"));
    css += QStringLiteral("%1:disabled { color: %2; background: %3; }\n")
               .arg(disabled, cssColour(withAlpha(s.onSurface, 0.38)), cssColour(withAlpha(s.onSurface, 0.04)));
    QString focused = inputs;
    focused.replace(QStringLiteral(","), QStringLiteral(":focus,"));
    // Border and padding add up to the same 10 pixels as without focus (2 + 8 against 1 + 9), so
    // the text does not shift when the field gains focus.
    css += QStringLiteral("%1:focus { border: %2px solid %3; padding: %4px; }\n")
               .arg(focused)
               .arg(focusWidth)
               .arg(primary)
               .arg(t.inputPadding - focusWidth);
    // Style sheet heights exclude the border: 30 plus a 1 pixel border above and below makes the
    // 32 of buttonHeight. The padding gives up 1 for the border in the same way.
    css += QStringLiteral("QPushButton { min-height: %1px; max-height: %1px; min-width: 0; padding: 0 %2px; "
                          "border-radius: %3px; border: 1px solid %4; background: transparent; color: %5; %6 }\n")
               .arg(t.buttonHeight - 2)
               .arg(t.buttonPadding - 1)
               .arg(t.buttonRadius)
               .arg(cssColour(s.outline), primary, font(t.buttonLabel));
    css += QStringLiteral("QPushButton:default { background: %1; color: %2; border: 1px solid %1; }\n")
               .arg(primary, cssColour(s.onPrimary));
    css += QStringLiteral("QPushButton:flat { border: 1px solid transparent; padding: 0 %1px; }\n").arg(t.textButtonPadding - 1);
    css += QStringLiteral("QPushButton:hover { background: %1; }\n").arg(cssColour(withAlpha(s.primary, 0.08)));
    // Two states outrank one, so a filled button takes this mix instead of the faint wash above,
    // on which its onPrimary text would be hard to read.
    css += QStringLiteral("QPushButton:default:hover { background: %1; }\n")
               .arg(cssColour(mixColour(s.primary, s.onPrimary, 0.12)));
    // Equal in weight to the :default rule and placed after it, so its text and border colours win
    // for a filled button too; the next rule then replaces just the fill.
    css += QStringLiteral("QPushButton:disabled { color: %1; border-color: %2; }\n")
               .arg(cssColour(withAlpha(s.onSurface, 0.38)), line);
    css += QStringLiteral("QPushButton:default:disabled { background: %1; }\n").arg(cssColour(withAlpha(s.onSurface, 0.12)));
    // Qt numbers a horizontal line frame 4 and a vertical one 5. Both are first made 1 high, and
    // the rule after this lifts that limit for vertical lines and limits their width instead.
    css += QStringLiteral("QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { color: %1; background: %1; border: none; "
                          "min-height: 1px; max-height: 1px; }\n")
               .arg(line);
    css += QStringLiteral("QFrame[frameShape=\"5\"] { min-height: 0; max-height: 16777215px; min-width: 1px; max-width: 1px; }\n");
    const QString thumb = cssColour(withAlpha(s.onSurface, 0.22));
    // Half the thickness as radius rounds the ends of the handle fully, 4 for a bar of 8. The
    // zero-sized line parts remove the arrow buttons.
    css += QStringLiteral("QScrollBar:vertical { width: %1px; background: transparent; margin: 0; }\n"
                          "QScrollBar:horizontal { height: %1px; background: transparent; margin: 0; }\n"
                          "QScrollBar::handle { background: %2; border-radius: %3px; min-height: 24px; min-width: 24px; }\n"
                          "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
                          "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n")
               .arg(t.scrollBarThickness)
               .arg(thumb)
               .arg(t.scrollBarThickness / 2);
    return css;
}

void applyOfficeTheme(QWidget* widget, const OfficeTheme& theme)
{
    // Kept with the theme, so that a switch of theme styles the widget again in the new one.
    applyStyledTheme(widget, theme.base, [](QWidget* styled, const AppTheme& base) {
        QFont font = base.font;
        // Widgets whose rules set no font size, such as the input fields, inherit this one.
        font.setPixelSize(13);
        styled->setFont(font);
        styled->setStyleSheet(officeStyleSheet(officeTheme(base)));
    });
}

} // namespace kit

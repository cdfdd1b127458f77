/*
 * Turns the theme in effect into a style sheet for a line input and sets it again when the field
 * is polished, moved to another parent or told of a theme change.
 */
#include "core/src/ui/input_field.h"

#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QEvent>

namespace kit {

QString inputFieldStyleSheet(const AppTheme& theme)
{
    const InputFieldTheme& f = theme.inputField;
    const ColourScheme& s = theme.scheme;
    const int focused = 2;
    // The thicker focus border is taken out of the padding so that the text stays put: with a
    // border of 1 and a padding of 12, focus gives 2 and 11.
    return QStringLiteral("QLineEdit{background:%1;color:%2;border:%3px solid %4;border-radius:%5px;padding:%6px;"
                          "font-size:%7px;}"
                          "QLineEdit:focus{border:%8px solid %9;padding:%10px;}")
        .arg(cssColour(f.fill), cssColour(s.onSurface))
        .arg(f.borderWidth)
        .arg(cssColour(f.border))
        .arg(f.radius)
        .arg(f.padding)
        .arg(theme.text.bodyLarge.size)
        .arg(focused)
        .arg(cssColour(s.primary))
        .arg(f.padding - (focused - f.borderWidth));
}

InputField::InputField(QWidget* parent)
    : QLineEdit(parent)
{
    restyle();
}

bool InputField::event(QEvent* event)
{
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || event->type() == themeChangeEvent())
        restyle();
    return QLineEdit::event(event);
}

void InputField::restyle()
{
    const QString sheet = inputFieldStyleSheet(themeAt(this));
    // Setting a sheet makes Qt style the widget again, so an equal one is skipped.
    if (sheet != styleSheet())
        setStyleSheet(sheet);
}

} // namespace kit

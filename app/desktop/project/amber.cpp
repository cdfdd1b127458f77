/*
 * Mixes the two box colours afresh on each call from the theme at the context, while the text
 * colour is the same in light and dark themes.
 */
#include "app/desktop/project/amber.h"

#include "core/src/ui/design_colours.h"

namespace drelk {

QColor amberText()
{
    return QColor(0xFF, 0x8F, 0x00);
}

QColor amberTint(const QWidget* context)
{
    return kit::mixColour(amberText(), kit::themeSurface(context), kit::themeIsDark(context) ? 0.82 : 0.88);
}

QColor amberLine(const QWidget* context)
{
    return kit::mixColour(amberText(), kit::themeSurface(context), 0.55);
}

} // namespace drelk

/*
 * Picks a translucent colour from the cell's role and the theme, a little more opaque in the dark
 * theme.
 */
#include "app/desktop/grid/view/cell_tint.h"

#include "core/src/ui/design_colours.h"

namespace drelk {

QColor cellTint(const QWidget* context, CellRole role)
{
    const bool dark = kit::themeIsDark(context);
    switch (role) {
    case CellRole::required:
        return QColor::fromRgba(dark ? 0x33C9962Bu : 0x26E0A526u);
    case CellRole::calculated:
        return QColor::fromRgba(dark ? 0x2E4FA36Bu : 0x1F3E9A5Cu);
    case CellRole::override:
        return QColor::fromRgba(dark ? 0x334C86C9u : 0x1F2F76C8u);
    }
    // A value outside the listed roles gives an invalid colour.
    return {};
}

} // namespace drelk

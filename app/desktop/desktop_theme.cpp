/*
 * Both colours are fetched from the office kit at each call; nothing is cached here.
 */
#include "app/desktop/desktop_theme.h"

#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

namespace drelk {

QColor desktopChrome(const QWidget* context) { return kit::officeChrome(context); }

QColor desktopDocument(const QWidget* context) { return kit::themeSurface(context); }

} // namespace drelk

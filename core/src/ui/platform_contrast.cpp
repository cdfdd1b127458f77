/*
 * Reads two environment variables, the first deciding alone whenever it is set, even to an empty
 * value.
 */
#include "core/src/ui/platform_contrast.h"

#include <QtGlobal>

namespace kit {

bool platformHighContrast()
{
    if (qEnvironmentVariableIsSet("DRELK_HIGH_CONTRAST"))
        return qEnvironmentVariable("DRELK_HIGH_CONTRAST").trimmed() == QLatin1String("1");
    // GTK_THEME is "name" or "name:variant".
    const QString theme = qEnvironmentVariable("GTK_THEME").section(QLatin1Char(':'), 0, 0);
    // "HighContrast:dark" is compared as "HighContrast"; an unset variable gives an empty name,
    // which matches neither.
    return theme.compare(QLatin1String("HighContrast"), Qt::CaseInsensitive) == 0
        || theme.compare(QLatin1String("HighContrastInverse"), Qt::CaseInsensitive) == 0;
}

} // namespace kit

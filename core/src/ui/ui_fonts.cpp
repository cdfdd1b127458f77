/*
 * Registers the .ttf files of the program's embedded font folder with Qt, once per process however
 * often it is called; a font that fails is logged and skipped.
 */
#include "core/src/ui/ui_fonts.h"

#include <QDir>
#include <QFontDatabase>
#include <QtGlobal>

namespace kit {

void registerUiFonts()
{
    static const bool registered = [] {
        const QDir fonts(QStringLiteral(":/assets/fonts"));
        for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
            if (QFontDatabase::addApplicationFont(fonts.filePath(file)) < 0)
                qWarning("The font %s could not be registered", qUtf8Printable(file));
        }
        return true;
    }();
    (void)registered;
}

} // namespace kit

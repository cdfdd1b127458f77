/*
 * Holds the theme mode in memory and mirrors it in the device store as a word. restore() reads
 * back the words that setThemeMode() writes through themeModeName(), so both must agree on them.
 */
#include "core/src/preferences.h"

#include "core/src/device_store.h"
#include "core/src/session.h"

namespace kit {

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::system: break;
    }
    return QStringLiteral("system");
}

Preferences::Preferences(DeviceStore& store, QObject* parent)
    : QObject(parent)
    , store_(store)
{
}

QString Preferences::key()
{
    return Session::appKey + QStringLiteral(".theme_mode");
}

QCoro::Task<> Preferences::restore()
{
    auto step0 = store_.read(key());
    const auto stored = co_await std::move(step0);
    if (stored == QLatin1String("light"))
        themeMode_ = ThemeMode::light;
    else if (stored == QLatin1String("dark"))
        themeMode_ = ThemeMode::dark;
    else
        themeMode_ = ThemeMode::system;
    // A missing or unknown stored word has become the system mode by now, and listeners are told
    // in that case too.
    emit changed();
}

QCoro::Task<> Preferences::setThemeMode(ThemeMode mode)
{
    themeMode_ = mode;
    // Listeners hear of the new mode before the write is awaited.
    emit changed();
    auto step1 = store_.write(key(), themeModeName(mode));
    co_await std::move(step1);
}

} // namespace kit

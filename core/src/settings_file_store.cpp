/*
 * Keeps text values in an INI file, opening a new QSettings for each read or write, so the object
 * holds nothing but the path.
 */
#include "core/src/settings_file_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kit {

SettingsFileStore::SettingsFileStore(QString path) : path_(std::move(path)) {}

QString SettingsFileStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

QCoro::Task<std::optional<QString>> SettingsFileStore::read(QString key)
{
    const QSettings settings(path_, QSettings::IniFormat);
    // A missing key gives an invalid variant and so nothing, whereas a stored empty text comes
    // back as a value.
    const QVariant value = settings.value(key);
    co_return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

QCoro::Task<> SettingsFileStore::write(QString key, std::optional<QString> value)
{
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSettings settings(path_, QSettings::IniFormat);
    if (value)
        settings.setValue(key, *value);
    else
        settings.remove(key);
    settings.sync();
    co_return;
}

} // namespace kit

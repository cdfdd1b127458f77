/*
 * Provides a folder for downloaded builds, checks a file against its SHA-256 and tells the user
 * where the file is, leaving the installing to them.
 */
#include "app/desktop/updater/linux_installer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace drelk {

LinuxInstaller::LinuxInstaller(QString folder)
    : folder_(folder.isEmpty()
            ? QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).filePath(QStringLiteral("drelk-updates"))
            : std::move(folder))
{
}

QString LinuxInstaller::downloadFolder()
{
    QDir().mkpath(folder_);
    // Set at each call, so a folder that already existed is narrowed to its owner too.
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder_;
}

bool LinuxInstaller::verify(const QString& file, const QString& sha256)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes from the open device, so the build need not be held in memory as a whole.
    hash.addData(&in);
    // toHex writes lower-case digits, so the expected sum is lowered to match in either case.
    return QString::fromLatin1(hash.result().toHex()) == sha256.toLower();
}

bool LinuxInstaller::install(const QString&)
{
    return false;
}

QString LinuxInstaller::installNote(const QString& file) const
{
    return QStringLiteral("On Linux the app does not install updates itself. The checked build is in ") + file
           + QStringLiteral("; install it as you installed this one.");
}

UpdateInstaller& platformInstaller()
{
    // Made on the first call and shared by all callers, with the default folder.
    static LinuxInstaller installer;
    return installer;
}

} // namespace drelk

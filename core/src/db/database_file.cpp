/*
 * Turns a server's origin into a database name, and a name into a path; only the second step
 * touches the disk.
 */
#include "core/src/db/database_file.h"

#include "core/src/db/connection.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace kit {

namespace {

int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    // No valid port equals -1, so an explicit port of another scheme goes into the name.
    return -1;
}

} // namespace

QString databaseNameFor(const QUrl& origin)
{
    QString name = QStringLiteral("drelk-");
    for (const QChar c : origin.host().toLower())
        name += (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    ? c
                    : QLatin1Char('-');
    const int port = origin.port();
    // Host My.Host over https with port 8443 gives "drelk-my-host_8443"; port 443 adds no suffix.
    if (port != -1 && port != defaultPort(origin.scheme().toLower()))
        name += QLatin1Char('_') + QString::number(port);
    return name;
}

QString databaseFilePath(const QString& name)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath also succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw DatabaseError("Unable to get application documents directory");
    return QDir(folder).filePath(name + QStringLiteral(".sqlite"));
}

} // namespace kit

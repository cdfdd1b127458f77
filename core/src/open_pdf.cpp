/*
 * Writes PDF bytes to a file in a per-run temporary folder and hands it to the system opener.
 * openPdf() takes the folder and the cleaned name, checks that they combine to a path directly in
 * the folder, then writes, flushes and opens. Failures are thrown and reach the caller through the
 * task.
 */
#include "core/src/open_pdf.h"

#include "core/src/system_opener.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kit {

QString safePdfName(const QString& name)
{
    QString safe;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            safe.append(QLatin1Char('_'));
        else
            safe.append(c);
    }
    // One pass is not enough: "..." becomes ".." first and "." on the next round.
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("."));
    while (safe.startsWith(QLatin1Char('.')) || safe.startsWith(QLatin1Char(' ')))
        safe.remove(0, 1);
    safe = safe.trimmed();
    if (!safe.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        safe.append(QLatin1String(".pdf"));
    // 116 characters plus the 4 of the ending make 120.
    if (safe.size() > 120)
        safe = safe.left(116) + QLatin1String(".pdf");
    // The ending is there by now, so a size of 4 means that nothing stood before it.
    if (safe.size() <= 4)
        safe = QStringLiteral("document.pdf");
    return safe;
}

QString privateTemporaryFolder()
{
    // Made once and shared by later calls; its destructor removes the folder with its files at
    // normal program exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/drelk-XXXXXX"));
    if (!folder.isValid())
        throw std::runtime_error("Could not make a private temporary folder.");
    return folder.path();
}

QCoro::Task<QString> openPdf(QByteArray bytes, QString name)
{
    const QString folder = privateTemporaryFolder();
    const QString path = QDir(folder).filePath(safePdfName(name));
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        throw std::runtime_error("The file name of the PDF is not valid.");

    const QByteArray local = QFile::encodeName(path);
    // Replace whatever is there (unlink removes a link itself, not its target), then
    // make the file anew without following links.
    if (::unlink(local.constData()) != 0 && errno != ENOENT)
        throw std::runtime_error(std::string("Could not replace the PDF file: ") + std::strerror(errno));
    // O_EXCL makes this fail if something has taken the name since the unlink.
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(std::string("Could not write the PDF file: ") + std::strerror(errno));
    qint64 written = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped and retries
    // after an interrupting signal.
    while (written < bytes.size()) {
        const ssize_t step = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            break;
        written += step;
    }
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    // Kept before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (!ok)
        throw std::runtime_error(std::string("Could not write the PDF file: ") + std::strerror(error));

    if (!openWithSystem(QUrl::fromLocalFile(path)))
        throw std::runtime_error("No program could open the PDF file.");
    co_return path;
}

} // namespace kit

#include "app/desktop/save_bytes.h"

#include "app/desktop/message_bar_host.h"
#include "app/desktop/save_dialog.h"

#include <QCoroFuture>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtConcurrentRun>

namespace drelk {

namespace {

// Writes the whole file, replacing one that is there; the error's text on failure.
std::optional<QString> writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

// The last piece of a path split at every slash and backslash.
QString fileNameOf(const QString& path)
{
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return path.split(separators).last();
}

} // namespace

QCoro::Task<bool> saveBytes(QWidget* context, QByteArray bytes, QString extension, QString label, QString mimeType,
    QString suggestedName)
{
    QPointer<MessageBarHost> bar = MessageBarHost::of(context);
    auto choosing = currentSaveDialog().choose(context,
        SaveRequest{.extension = extension, .label = label, .mimeType = mimeType, .suggestedName = suggestedName});
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path)
        co_return false;
    auto writing = QtConcurrent::run([file = *path, bytes] { return writeFile(file, bytes); });
    const std::optional<QString> error = co_await std::move(writing);
    if (error) {
        if (bar)
            bar->showBar({.text = suggestedName + QStringLiteral(" could not be saved: ") + *error});
        co_return false;
    }
    if (bar)
        bar->showBar({.text = QStringLiteral("Saved ") + fileNameOf(*path)});
    co_return true;
}

} // namespace drelk

/*
 * Turns a file the user picks into stored alignment documents. importAlignments asks for the file,
 * hands readFile to a worker thread and waits; there alignmentsOfFile chooses a reader by the
 * extension. What comes back is either the alignments or a message, so a failed read ends before
 * the repository is touched. The alignments are then stored one after another, and one sync is
 * asked for after the last.
 */
#include "app/desktop/sitemap/alignment_import.h"

#include "app/data/repository.h"
#include "app/desktop/commands/command_targets.h"
#include "app/widgets/open_file.h"
#include "app/log/geometry/alignment_readers.h"
#include "app/services.h"
#include "core/src/sync/sync_engine.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrentRun>
#include <nlohmann/json.hpp>
#include <variant>

namespace drelk {

namespace {

// The alignments read, or the message of why none could be.
using Reading = std::variant<std::vector<SiteAlignment>, QString>;

// Runs on the worker, so it takes plain strings and touches no widget. Exceptions become the
// message alternative here, so the waiting coroutine handles a failed open and a failed parse
// alike.
Reading readFile(const QString& path, const QString& name)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    try {
        return alignmentsOfFile(file.readAll(), name);
    } catch (const AlignmentFileException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

std::vector<SiteAlignment> alignmentsOfFile(const QByteArray& bytes, const QString& fileName)
{
    // "road.v2.CSV" gives the base "road.v2" and the extension "csv". A name without a dot is its
    // own base and has an empty extension, so it is read as delimited text.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot < 0 ? fileName : fileName.left(dot);
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    if (extension == QLatin1String("xml") || extension == QLatin1String("landxml"))
        return alignmentsFromLandXml(QString::fromUtf8(bytes));
    if (extension == QLatin1String("xlsx"))
        return {alignmentFromRows(xlsxRows(bytes), base)};
    return {alignmentFromRows(delimitedRows(QString::fromUtf8(bytes)), base)};
}

QCoro::Task<int> importAlignments(QWidget* context, QString projectUuid, AppServices& services)
{
    // The widget may be destroyed while the coroutine waits; the guard then turns null and the
    // message is skipped.
    QPointer<QWidget> guard(context);
    const std::optional<QString> path
        = chooseFileToOpen(context, QStringLiteral("Alignment (LandXML, CSV, text or Excel)"),
                           {QStringLiteral("xml"), QStringLiteral("landxml"), QStringLiteral("csv"),
                            QStringLiteral("txt"), QStringLiteral("xlsx")});
    if (!path)
        co_return 0;
    const QString name = QFileInfo(*path).fileName();
    QFuture<Reading> reading = QtConcurrent::run([path = *path, name] { return readFile(path, name); });
    const Reading read = co_await std::move(reading);
    if (const QString* problem = std::get_if<QString>(&read)) {
        if (guard)
            showCommandMessage(guard, QStringLiteral("Could not read ") + name + QStringLiteral(": ") + *problem);
        co_return 0;
    }
    // A reference into the reading, which stays in the coroutine's frame across the waits below.
    const std::vector<SiteAlignment>& alignments = std::get<std::vector<SiteAlignment>>(read);
    Repository& repository = services.repository();
    for (const SiteAlignment& alignment : alignments) {
        auto creating = repository.createSection(projectUuid, alignment.toDocument(), alignment.name,
                                                 QStringLiteral("alignment"));
        co_await std::move(creating);
    }
    services.sync().scheduleSync();
    co_return int(alignments.size());
}

} // namespace drelk
